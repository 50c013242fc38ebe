/*
 * Fills a temporary folder and checks which of its entries a FileList names. Each test gets an
 * empty folder from init(), adds entries to it, then sets the path, which is the moment the folder
 * is read.
 */
#include "tests/support/TestFiles.h"
#include "widgets/FileList.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

class TestFileList : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init();
    void listsRegularVisibleTextFiles();
    void isNotRefreshedByItself();
    void aMissingFolderListsNothing();

private:
    void touch(const QString& name);

    std::unique_ptr<QTemporaryDir> m_folder;
};

void TestFileList::init()
{
    m_folder = std::make_unique<QTemporaryDir>();
}

void TestFileList::touch(const QString& name)
{
    QFile file(m_folder->filePath(name));
    QVERIFY(file.open(QIODevice::WriteOnly));
}

void TestFileList::listsRegularVisibleTextFiles()
{
    // Only the first three are visible and match *.txt without regard to case; atxt lacks the dot
    // and f.txt.bak ends otherwise.
    for (const char* name : {"c.Txt", "a.txt", "B.TXT", "d.text", ".hidden.txt", "atxt", "f.txt.bak"}) {
        touch(QLatin1String(name));
    }
    // The folder and the FIFO match by name, so only their kind keeps them out.
    QVERIFY(QDir(m_folder->path()).mkdir(QStringLiteral("x.txt")));
    QVERIFY(TestFiles::makeFifo(m_folder->filePath("e.txt")));
    // A link to a text file is one; a link to nothing is not.
    QVERIFY(QFile::link(m_folder->filePath("a.txt"), m_folder->filePath("link.txt")));
    QVERIFY(QFile::link(m_folder->filePath("none"), m_folder->filePath("broken.txt")));

    FileList list;
    list.setPattern(QStringLiteral("*.txt"));
    list.setProperty("path", m_folder->path());
    // With case counted, B.TXT would sort before a.txt.
    QCOMPARE(list.entries(), (QStringList{"a.txt", "B.TXT", "c.Txt", "link.txt"}));
    QCOMPARE(list.count(), 4);
}

void TestFileList::isNotRefreshedByItself()
{
    touch(QStringLiteral("a.txt"));
    FileList list;
    list.setPattern(QStringLiteral("*.txt"));
    list.setPath(m_folder->path());
    touch(QStringLiteral("b.txt"));
    QVERIFY(QFile::remove(m_folder->filePath("a.txt")));
    // Runs the event loop, so that a file watcher would have its chance to change the list.
    QTest::qWait(50);
    QCOMPARE(list.entries(), QStringList{"a.txt"});
    // Setting the same path again must still read the folder anew.
    list.setPath(m_folder->path());
    QCOMPARE(list.entries(), QStringList{"b.txt"});
}

void TestFileList::aMissingFolderListsNothing()
{
    touch(QStringLiteral("a.txt"));
    FileList list;
    list.setPath(m_folder->path());
    QCOMPARE(list.count(), 1);
    list.setPath(m_folder->filePath("gone"));
    QCOMPARE(list.count(), 0);
}

QTEST_MAIN(TestFileList)
#include "TestFileList.moc"
