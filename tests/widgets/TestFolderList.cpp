/*
 * Checks a folder tree that shows the open folder, the chain of its ancestors from the root down,
 * and its visible sub-folders. init() gives each test the same small folder tree on disk and a
 * list already on screen, since the tests aim clicks at item rectangles. The tests open folders by
 * path, mouse or keyboard, then compare path(), the pathChanged signal, or the rows that shown()
 * flattens into text with those that chainTo() predicts.
 */
#include "tests/support/TestFiles.h"
#include "widgets/FolderList.h"

#include <QAccessible>
#include <QDir>
#include <QFile>
#include <QMouseEvent>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

class TestFolderList : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init();
    void showsAncestorsFolderAndSubFolders();
    void tellsWhenThePathChanges();
    void opensOnDoubleClickOrEnterOnly();
    void opensAnAncestor();
    void showsWhatItCanOfUnreadableFolders();
    void tellsAScreenReaderWhichFolderIsOpen();

private:
    // Each item as its indentation depth and caption, top to bottom.
    QStringList shown() const;
    QTreeWidgetItem* item(const QString& caption) const;
    QStringList chainTo(const QString& path) const;
    void doubleClick(const QTreeWidgetItem* target);

    std::unique_ptr<QTemporaryDir> m_root;
    std::unique_ptr<FolderList> m_list;
};

void TestFolderList::init()
{
    m_root = std::make_unique<QTemporaryDir>();
    QDir root(m_root->path());
    // The folder x.txt has a file's name and file.txt is a real file, so telling the two apart by
    // name would show.
    for (const char* folder : {"b", "A", "c/deep", ".hidden", "x.txt"}) {
        QVERIFY(root.mkpath(QLatin1String(folder)));
    }
    QFile file(root.filePath(QStringLiteral("file.txt")));
    QVERIFY(file.open(QIODevice::WriteOnly));
    m_list = std::make_unique<FolderList>();
    m_list->resize(300, 400);
    m_list->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_list.get()));
}

QStringList TestFolderList::shown() const
{
    QStringList rows;
    // The iterator goes through the tree with parents before their children, which is the order on
    // screen, and gives null after the last item.
    for (QTreeWidgetItemIterator it(m_list.get()); *it; ++it) {
        rows.append(QString::number(FolderList::depthOf(*it)) + QLatin1Char(' ') + (*it)->text(0));
    }
    return rows;
}

QTreeWidgetItem* TestFolderList::item(const QString& caption) const
{
    // Searches every level and takes the first match, so a caption should be one that no ancestor
    // of the temporary folder also has.
    const QList<QTreeWidgetItem*> found = m_list->findItems(caption, Qt::MatchExactly | Qt::MatchRecursive);
    return found.isEmpty() ? nullptr : found.constFirst();
}

QStringList TestFolderList::chainTo(const QString& path) const
{
    // The path /tmp/x gives "0 /", "1 tmp", "2 x": the root has depth 0 and each part lies one
    // deeper.
    QStringList rows = {QStringLiteral("0 /")};
    const QStringList parts = path.split(QLatin1Char('/'), Qt::SkipEmptyParts);
    for (qsizetype i = 0; i < parts.size(); ++i) {
        rows.append(QString::number(i + 1) + QLatin1Char(' ') + parts[i]);
    }
    return rows;
}

// Press, release, then the second press that the window system reports as a double click.
void TestFolderList::doubleClick(const QTreeWidgetItem* target)
{
    QWidget* viewport = m_list->viewport();
    // The rectangle is relative to the viewport, not to the list, so the mouse events must go to
    // the viewport too.
    const QPoint at = m_list->visualItemRect(target).center();
    QTest::mouseClick(viewport, Qt::LeftButton, {}, at);
    QMouseEvent second(QEvent::MouseButtonDblClick, at, viewport->mapToGlobal(at), Qt::LeftButton, Qt::LeftButton, {});
    QApplication::sendEvent(viewport, &second);
    QTest::mouseRelease(viewport, Qt::LeftButton, {}, at);
}

void TestFolderList::showsAncestorsFolderAndSubFolders()
{
    m_list->setPath(m_root->path());
    // The temporary path may run through a symbolic link, while the list reports the resolved one.
    const QString path = QDir(m_root->path()).canonicalPath();
    QCOMPARE(m_list->path(), path);
    // Sub-folders lie one below the open folder. For /tmp/x, with two slashes, the folder has
    // depth 2 and its sub-folders depth 3.
    const QString depth = QString::number(path.count(QLatin1Char('/')) + 1) + QLatin1Char(' ');
    // Sorted without regard to case; hidden folders and files are left out.
    const QStringList subFolders = {depth + "A", depth + "b", depth + "c", depth + "x.txt"};
    QCOMPARE(shown(), chainTo(path) + subFolders);
    QCOMPARE(m_list->currentItem()->text(0), QDir(path).dirName());

    m_list->setPath(QStringLiteral("/"));
    QCOMPARE(m_list->path(), QStringLiteral("/"));
    QCOMPARE(shown().constFirst(), QStringLiteral("0 /"));
    QVERIFY(shown().size() > 1);
}

void TestFolderList::tellsWhenThePathChanges()
{
    QSignalSpy changes(m_list.get(), &FolderList::pathChanged);
    m_list->setPath(m_root->path());
    // Resolves to the folder already open, so it must not signal; the two signals counted come
    // from the calls around it.
    m_list->setPath(m_root->path() + QStringLiteral("/./b/.."));
    m_list->setProperty("path", m_root->path() + QStringLiteral("/b"));
    QCOMPARE(changes.size(), 2);
    QCOMPARE(changes[1][0].toString(), m_root->path() + QStringLiteral("/b"));
}

void TestFolderList::opensOnDoubleClickOrEnterOnly()
{
    m_list->setPath(m_root->path());
    QSignalSpy changes(m_list.get(), &FolderList::pathChanged);
    // Highlighting a folder does not open it.
    QTreeWidgetItem* c = item(QStringLiteral("c"));
    QTest::mouseClick(m_list->viewport(), Qt::LeftButton, {}, m_list->visualItemRect(c).center());
    QCOMPARE(m_list->currentItem(), c);
    // Moves the highlight from c to x.txt, the next row, which must not open anything either.
    QTest::keyClick(m_list.get(), Qt::Key_Down);
    QVERIFY(changes.isEmpty());
    QCOMPARE(m_list->path(), m_root->path());

    doubleClick(item(QStringLiteral("b")));
    QCOMPARE(m_list->path(), m_root->path() + QStringLiteral("/b"));

    // Opening b replaced the rows, so the parent is opened again before c is looked up afresh.
    m_list->setPath(m_root->path());
    m_list->setCurrentItem(item(QStringLiteral("c")));
    QTest::keyClick(m_list.get(), Qt::Key_Return);
    QCOMPARE(m_list->path(), m_root->path() + QStringLiteral("/c"));
    QCOMPARE(m_list->currentItem()->text(0), QStringLiteral("c"));
    // The opened folder stays current, and its own sub-folder now follows directly below it.
    QCOMPARE(m_list->itemBelow(m_list->currentItem())->text(0), QStringLiteral("deep"));
}

void TestFolderList::opensAnAncestor()
{
    m_list->setPath(m_root->path() + QStringLiteral("/c/deep"));
    m_list->setCurrentItem(item(QDir(m_root->path()).dirName()));
    // Key_Enter is the key on the number pad and Key_Return the main one; both must open the
    // highlighted folder.
    QTest::keyClick(m_list.get(), Qt::Key_Enter);
    QCOMPARE(m_list->path(), m_root->path());
    m_list->setCurrentItem(m_list->topLevelItem(0));
    QTest::keyClick(m_list.get(), Qt::Key_Return);
    QCOMPARE(m_list->path(), QStringLiteral("/"));
}

void TestFolderList::showsWhatItCanOfUnreadableFolders()
{
    const QString locked = m_root->path() + QStringLiteral("/c");
    const auto open = QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ExeGroup | QFile::ExeOther;
    // QTemporaryDir makes a folder that only its owner may enter. Without this, another user could
    // not even reach c.
    QVERIFY(QFile::setPermissions(m_root->path(), open | QFile::ReadGroup | QFile::ReadOther));
    QVERIFY(QFile::setPermissions(locked, {}));
    {
        // Permission bits do not hold root back, so the locked folder is opened within this scope.
        // Its sub-folder deep cannot be listed, and the rows end at c.
        AsOrdinaryUser user;
        m_list->setPath(locked);
        QCOMPARE(shown(), chainTo(QDir(locked).canonicalPath()));
    }
    // With its permissions back, c can be emptied again when the temporary folder is deleted.
    QVERIFY(QFile::setPermissions(locked, open));
    // A folder that is gone shows as its path alone.
    m_list->setPath(m_root->path() + QStringLiteral("/gone"));
    QCOMPARE(shown(), chainTo(QDir(m_root->path()).canonicalPath() + QStringLiteral("/gone")));
}

void TestFolderList::tellsAScreenReaderWhichFolderIsOpen()
{
    m_list->setPath(m_root->path() + QStringLiteral("/c"));
    m_list->setFocus();
    // The highlight moves up to the folder above; the open one stays selected.
    QTest::keyClick(m_list.get(), Qt::Key_Up);
    QAccessibleInterface* tree = QAccessible::queryAccessibleInterface(m_list.get());
    QVERIFY(tree && tree->role() == QAccessible::Tree);
    QStringList told;
    for (int i = 0; i < tree->childCount(); ++i) {
        QAccessibleInterface* row = tree->child(i);
        // The tree may have accessible children that are not rows, such as header cells.
        if (row->role() != QAccessible::TreeItem) {
            continue;
        }
        const QAccessible::State state = row->state();
        // Folders are opened, never expanded or collapsed.
        QVERIFY2(!state.expanded && !state.expandable && !state.collapsed, qPrintable(row->text(QAccessible::Name)));
        QString line = row->text(QAccessible::Name);
        if (state.selected) {
            line += QStringLiteral(" selected");
        }
        if (state.focused) {
            line += QStringLiteral(" focused");
        }
        if (!row->text(QAccessible::Description).isEmpty()) {
            line += QStringLiteral(", ") + row->text(QAccessible::Description);
        }
        told.append(line);
    }
    // Only the last three rows are compared, as those above depend on where the temporary folder
    // lies. Focus and selection must be told apart: they are on different rows here.
    QCOMPARE(told.mid(told.size() - 3),
             (QStringList{QDir(m_root->path()).dirName() + " focused", "c selected, The open folder", "deep"}));
}

QTEST_MAIN(TestFolderList)
#include "TestFolderList.moc"
