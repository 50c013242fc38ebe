#include "widgets/FolderList.h"

#include "platform/Paths.h"

#include <QDir>
#include <QKeyEvent>
#include <QPainter>

namespace {

constexpr int PathRole = Qt::UserRole;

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

QTreeWidgetItem*
addFolder(QTreeWidget* list, QTreeWidgetItem* parent, const QString& caption, const QString& path, const QIcon& icon)
{
    auto* item = parent ? new QTreeWidgetItem(parent) : new QTreeWidgetItem(list);
    item->setText(0, caption);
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
    setIndentation(8);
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
    // Each ancestor is the parent item of the next, which indents them as a chain.
    // The open folder and its ancestors show open, its sub-folders closed.
    const QIcon open = openFolderIcon(style(), style()->pixelMetric(QStyle::PM_SmallIconSize, nullptr, this));
    const QIcon closed = style()->standardIcon(QStyle::SP_DirClosedIcon);
    QTreeWidgetItem* item = addFolder(this, nullptr, QStringLiteral("/"), QStringLiteral("/"), open);
    QString walked = QStringLiteral("/");
    for (const QString& part : m_path.split(QLatin1Char('/'), Qt::SkipEmptyParts)) {
        walked = FolderPrefix(walked) + part;
        item = addFolder(this, item, part, walked, open);
    }
    const QStringList subFolders
        = QDir(m_path).entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name | QDir::IgnoreCase);
    for (const QString& name : subFolders) {
        addFolder(this, item, name, FolderPrefix(m_path) + name, closed);
    }
    // The open folder, which the batch run converts, stands out from one that
    // is only highlighted.
    QFont bold = item->font(0);
    bold.setBold(true);
    item->setFont(0, bold);
    expandAll();
    setCurrentItem(item);
}

void FolderList::open(const QTreeWidgetItem* item)
{
    if (item) {
        setPath(item->data(0, PathRole).toString());
    }
}

void FolderList::drawBranches(QPainter*, const QRect&, const QModelIndex&) const
{
    // Folders are opened, never expanded or collapsed: no branch arrows.
}

void FolderList::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        open(currentItem());
        return;
    }
    QTreeWidget::keyPressEvent(event);
}
