#include "widgets/FolderList.h"

#include "platform/Paths.h"

#include <QDir>
#include <QKeyEvent>

namespace {

constexpr int PathRole = Qt::UserRole;

QTreeWidgetItem* addFolder(QTreeWidget* list,
                           QTreeWidgetItem* parent,
                           const QString& caption,
                           const QString& path,
                           QStyle::StandardPixmap icon)
{
    auto* item = parent ? new QTreeWidgetItem(parent) : new QTreeWidgetItem(list);
    item->setText(0, caption);
    item->setData(0, PathRole, path);
    item->setIcon(0, list->style()->standardIcon(icon));
    return item;
}

} // namespace

FolderList::FolderList(QWidget* parent)
    : QTreeWidget(parent)
{
    setHeaderHidden(true);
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
    QTreeWidgetItem* item = addFolder(this, nullptr, QStringLiteral("/"), QStringLiteral("/"), QStyle::SP_DirOpenIcon);
    QString walked = QStringLiteral("/");
    for (const QString& part : m_path.split(QLatin1Char('/'), Qt::SkipEmptyParts)) {
        walked = FolderPrefix(walked) + part;
        item = addFolder(this, item, part, walked, QStyle::SP_DirOpenIcon);
    }
    const QStringList subFolders
        = QDir(m_path).entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name | QDir::IgnoreCase);
    for (const QString& name : subFolders) {
        addFolder(this, item, name, FolderPrefix(m_path) + name, QStyle::SP_DirClosedIcon);
    }
    // The open folder, which the batch run converts, stands out from one that
    // is only highlighted: bold, and with the open image as its ancestors.
    QFont open = item->font(0);
    open.setBold(true);
    item->setFont(0, open);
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
