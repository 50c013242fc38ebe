#include "widgets/FolderList.h"

#include "platform/Paths.h"

#include <QDir>
#include <QKeyEvent>
#include <QPainter>
#include <QStyledItemDelegate>

namespace {

constexpr int PathRole = Qt::UserRole;
constexpr int DepthRole = Qt::UserRole + 1;
constexpr int Indentation = 8;

// Indents each folder by its depth. The folders are one flat list, as none of
// them is ever expanded or collapsed: a screen reader would otherwise call
// every folder with another below it "expanded".
class IndentingDelegate : public QStyledItemDelegate
{
public:
    using QStyledItemDelegate::QStyledItemDelegate;

protected:
    void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override
    {
        QStyledItemDelegate::initStyleOption(option, index);
        option->rect.setLeft(option->rect.left() + index.data(DepthRole).toInt() * Indentation);
    }
};

// The open folder's image: the closed folder with its front flap tilted open,
// as the style has none that differs from the closed one.
QIcon openFolderIcon(const QStyle* style, int size)
{
    QImage image = style->standardIcon(QStyle::SP_DirClosedIcon).pixmap(size).toImage();
    const QColor body = image.pixelColor(image.width() / 2, image.height() * 2 / 3);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(body.darker(160), 1));
    painter.setBrush(body.lighter(125));
    const qreal s = image.width();
    painter.drawPolygon(QPolygonF{{s * 0.3, s * 0.42}, {s - 0.5, s * 0.42}, {s * 0.72, s * 0.88}, {0.5, s * 0.88}});
    painter.end();
    return QIcon(QPixmap::fromImage(image));
}

QTreeWidgetItem* addFolder(QTreeWidget* list, int depth, const QString& caption, const QString& path, const QIcon& icon)
{
    auto* item = new QTreeWidgetItem(list);
    item->setText(0, caption);
    item->setData(0, DepthRole, depth);
    item->setData(0, PathRole, path);
    item->setIcon(0, icon);
    return item;
}

} // namespace

FolderList::FolderList(QWidget* parent)
    : QTreeWidget(parent)
{
    setHeaderHidden(true);
    // Hidden, the header still names the column to a screen reader.
    setHeaderLabel(QStringLiteral("Folder"));
    setRootIsDecorated(false);
    setItemsExpandable(false);
    setExpandsOnDoubleClick(false);
    setItemDelegate(new IndentingDelegate(this));
    // The highlight moves with the keys; the open folder alone is selected.
    setSelectionMode(QAbstractItemView::NoSelection);
    connect(this, &QTreeWidget::itemDoubleClicked, this, [this](QTreeWidgetItem* item) { open(item); });
}

void FolderList::setPath(const QString& path)
{
    const QString cleaned = QDir::cleanPath(QDir(path).absolutePath());
    if (cleaned == m_path) {
        return;
    }
    m_path = cleaned;
    fill();
    Q_EMIT pathChanged(m_path);
}

void FolderList::fill()
{
    clear();
    // Each ancestor one step deeper than the one before it; the open folder and
    // its ancestors show open, its sub-folders closed.
    const QIcon open = openFolderIcon(style(), style()->pixelMetric(QStyle::PM_SmallIconSize, nullptr, this));
    const QIcon closed = style()->standardIcon(QStyle::SP_DirClosedIcon);
    QTreeWidgetItem* item = addFolder(this, 0, QStringLiteral("/"), QStringLiteral("/"), open);
    QString walked = QStringLiteral("/");
    int depth = 0;
    for (const QString& part : m_path.split(QLatin1Char('/'), Qt::SkipEmptyParts)) {
        walked = FolderPrefix(walked) + part;
        item = addFolder(this, ++depth, part, walked, open);
    }
    QTreeWidgetItem* const opened = item;
    const QStringList subFolders
        = QDir(m_path).entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name | QDir::IgnoreCase);
    for (const QString& name : subFolders) {
        addFolder(this, depth + 1, name, FolderPrefix(m_path) + name, closed);
    }
    // The open folder, which the batch run converts, stands out from one that
    // is only highlighted: drawn in bold and selected, and told as such.
    QFont bold = opened->font(0);
    bold.setBold(true);
    opened->setFont(0, bold);
    opened->setData(0, Qt::AccessibleDescriptionRole, QStringLiteral("The open folder"));
    setCurrentItem(opened);
    selectionModel()->select(indexFromItem(opened), QItemSelectionModel::ClearAndSelect);
}

void FolderList::open(const QTreeWidgetItem* item)
{
    if (item) {
        setPath(item->data(0, PathRole).toString());
    }
}

void FolderList::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        open(currentItem());
        return;
    }
    QTreeWidget::keyPressEvent(event);
}

int FolderList::depthOf(const QTreeWidgetItem* item)
{
    return item->data(0, DepthRole).toInt();
}
