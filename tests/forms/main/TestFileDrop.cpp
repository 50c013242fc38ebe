/*
 * Sends made-up drag and drop events to the text area and the key field of the main window, and
 * checks which drops are taken and what they change. Before each test row init() writes a fixed
 * set of files and opens the window; cleanup() closes it. A test names files, dropFiles() turns
 * the names into the data a file manager would offer, and dragAndDrop() delivers that data in two
 * events. A file may be opened only after the drop has returned, so its content is awaited, and
 * the tests of refused drops wait a moment before they look.
 */
#include "forms/main/Crypt.h"
#include "tests/support/MainWindow.h"
#include "textarea/TextArea.h"
#include "widgets/KeyField.h"

#include <QDropEvent>
#include <QFile>
#include <QLabel>
#include <QMimeData>
#include <QTemporaryDir>
#include <QTest>

namespace {

// The CRLF, the control byte and 0xFF, which never occurs in UTF-8, would reveal a reading that
// translates line ends or decodes characters.
const Text Letter("Dear Ann,\r\nthe gate at noon.\x01\xff");
// The leading blanks and the bytes 0x7F and 0x90 would reveal a reading that trims or decodes the
// key.
const Key SavedKey("  Ann & Bo \x7f\x90");

void writeFile(const QString& path, const QByteArray& bytes)
{
    // Opened without QIODevice::Text, so that the bytes reach the disk untranslated. A check that
    // fails here leaves only this function: the failure is recorded, but the caller goes on.
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    QCOMPARE(file.write(bytes), bytes.size());
}

} // namespace

// Files dragged from a file manager onto the text area and the key field.
class TestFileDrop : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();

    void oneTextFileOntoTheTextAreaOpensIt_data();
    void oneTextFileOntoTheTextAreaOpensIt();
    void otherDropsOntoTheTextAreaDoNothing_data();
    void otherDropsOntoTheTextAreaDoNothing();
    void anEmptyTextFileIsRefusedAsOpenTextRefusesIt();
    void oneFileOntoTheKeyFieldOpensItAsAKey();
    void otherDropsOntoTheKeyFieldDoNothing_data();
    void otherDropsOntoTheKeyFieldDoNothing();
    void plainTextStillDropsIntoTheKeyField();

private:
    QString path(const char* name) const { return m_dir.filePath(QLatin1String(name)); }
    QList<QUrl> urls(const QStringList& names) const;
    // Drops go to the viewport inside the text area, whereas the key field is itself the target of
    // its drops.
    QWidget* textTarget() const { return m_main.text->viewport(); }
    // Drags the data onto the widget and drops it there when the drag is taken;
    // true when it was taken.
    bool dragAndDrop(QWidget* target, QMimeData* data);
    bool dropFiles(QWidget* target, const QStringList& names);

    // One directory serves the whole run, and init() writes its files anew each time. Declared
    // before the window, it is removed after the window is destroyed.
    QTemporaryDir m_dir;
    MainWindow m_main;
};

void TestFileDrop::init()
{
    QVERIFY(m_dir.isValid());
    writeFile(path("letter.txt"), Letter);
    writeFile(path("SHOUT.TXT"), "LOUD");
    writeFile(path("second.txt"), "two");
    writeFile(path("empty.txt"), {});
    writeFile(path("notes.md"), "not a text file");
    writeFile(path("saved.key"), SavedKey);
    // A folder with the ending of a text file, which a check of the name alone would let through.
    // mkpath() also succeeds when the folder exists, as it does from the second init() on.
    QVERIFY(QDir(m_dir.path()).mkpath(QStringLiteral("folder.txt")));

    m_main.open();
}

void TestFileDrop::cleanup()
{
    m_main.close();
}

QList<QUrl> TestFileDrop::urls(const QStringList& names) const
{
    QList<QUrl> list;
    for (const QString& name : names) {
        // A name with a scheme is used as it stands. Any other is placed under m_dir whether or
        // not it exists there, so "gone.txt" becomes a local address that leads to no file.
        list.append(name.contains(QLatin1String("://")) ? QUrl(name) : QUrl::fromLocalFile(m_dir.filePath(name)));
    }
    return list;
}

bool TestFileDrop::dragAndDrop(QWidget* target, QMimeData* data)
{
    const QPoint centre = target->rect().center();
    QDragEnterEvent enter(centre, Qt::CopyAction, data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(target, &enter);
    // Qt creates these events ignored, so the drag counts as taken only if the widget accepted it.
    // A refused drag is never followed by a drop.
    if (!enter.isAccepted()) {
        return false;
    }
    QDropEvent drop(centre, Qt::CopyAction, data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(target, &drop);
    return drop.isAccepted();
}

bool TestFileDrop::dropFiles(QWidget* target, const QStringList& names)
{
    // As from a file manager, which offers the addresses as text too.
    QMimeData data;
    const QList<QUrl> list = urls(names);
    data.setUrls(list);
    QStringList addresses;
    for (const QUrl& url : list) {
        addresses.append(url.toString());
    }
    data.setText(addresses.join(QLatin1Char('\n')));
    // The data is destroyed when this function returns, so a file opened later has to be found
    // from what the widget kept during the drop.
    return dragAndDrop(target, &data);
}

void TestFileDrop::oneTextFileOntoTheTextAreaOpensIt_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<Text>("content");
    QTest::newRow("letter.txt") << "letter.txt" << Letter;
    // The ending counts as that of a text file in capitals too.
    QTest::newRow("capital letters") << "SHOUT.TXT" << Text("LOUD");
}

void TestFileDrop::oneTextFileOntoTheTextAreaOpensIt()
{
    QFETCH(QString, name);
    QFETCH(Text, content);
    m_main.text->setContent("earlier text");
    m_main.key->setContent("key");

    QVERIFY(dropFiles(textTarget(), {name}));
    QTRY_COMPARE(m_main.text->content(), content);
    QCOMPARE(m_main.window->windowTitle(), QStringLiteral("Scrivlock - ") + m_dir.filePath(name));
    // The label counts bytes, not characters: 30 for Letter, with CR, LF and the last two bytes
    // counted singly, and 4 for "LOUD".
    QCOMPARE(m_main.length->text(), QString::number(content.size()) + QStringLiteral(" bytes"));
    QCOMPARE(m_main.key->content(), Key("key"));
    QVERIFY(m_main.boxes->boxes().isEmpty());
}

void TestFileDrop::otherDropsOntoTheTextAreaDoNothing_data()
{
    QTest::addColumn<QStringList>("names");
    QTest::newRow("two text files") << QStringList{"letter.txt", "second.txt"};
    QTest::newRow("a folder") << QStringList{"folder.txt"};
    QTest::newRow("no text file") << QStringList{"notes.md"};
    // The key field takes this same file; the text area goes by the ending.
    QTest::newRow("a key file") << QStringList{"saved.key"};
    QTest::newRow("a missing file") << QStringList{"gone.txt"};
    QTest::newRow("a web address") << QStringList{"https://example.org/letter.txt"};
}

void TestFileDrop::otherDropsOntoTheTextAreaDoNothing()
{
    QFETCH(QStringList, names);
    m_main.text->setContent("earlier text");

    QVERIFY(!dropFiles(textTarget(), names));
    QTest::qWait(50); // a drop that was taken would open its file now
    QCOMPARE(m_main.text->content(), Text("earlier text"));
    QCOMPARE(m_main.window->windowTitle(), QStringLiteral("Scrivlock"));
    QVERIFY(m_main.boxes->boxes().isEmpty());
}

void TestFileDrop::anEmptyTextFileIsRefusedAsOpenTextRefusesIt()
{
    m_main.text->setContent("earlier text");

    // The drop itself is taken, since the refusal comes only when the file is opened. By then the
    // earlier text is gone, and the title names no file.
    QVERIFY(dropFiles(textTarget(), {"empty.txt"}));
    QTRY_COMPARE(m_main.boxes->texts(),
                 QStringList{"File was either empty, or was too large to open. (Maximum 32768 bytes.)"});
    QVERIFY(m_main.text->content().isEmpty());
    QCOMPARE(m_main.window->windowTitle(), QStringLiteral("Scrivlock"));
}

void TestFileDrop::oneFileOntoTheKeyFieldOpensItAsAKey()
{
    m_main.text->setContent("text");

    QVERIFY(dropFiles(m_main.key, {"saved.key"}));
    QTRY_COMPARE(m_main.key->content(), SavedKey);
    QCOMPARE(m_main.text->content(), Text("text"));
    QCOMPARE(m_main.window->windowTitle(), QStringLiteral("Scrivlock"));

    // Any one file is a key file; its name need not end in .key.
    QVERIFY(dropFiles(m_main.key, {"letter.txt"}));
    // The second file replaces the first key entirely; nothing of SavedKey stays in front of it.
    QTRY_COMPARE(m_main.key->content(), Letter);
    QVERIFY(m_main.boxes->boxes().isEmpty());
}

void TestFileDrop::otherDropsOntoTheKeyFieldDoNothing_data()
{
    QTest::addColumn<QStringList>("names");
    QTest::newRow("two files") << QStringList{"saved.key", "letter.txt"};
    QTest::newRow("a folder") << QStringList{"folder.txt"};
    QTest::newRow("a missing file") << QStringList{"gone.key"};
}

void TestFileDrop::otherDropsOntoTheKeyFieldDoNothing()
{
    QFETCH(QStringList, names);
    m_main.key->setContent("key");

    // Nor does the field take the files' addresses as text, as a line edit would.
    QVERIFY(!dropFiles(m_main.key, names));
    // There is no change to wait for, so a fixed pause gives a wrongly taken drop the time to open
    // its file before the field is compared.
    QTest::qWait(50);
    QCOMPARE(m_main.key->content(), Key("key"));
    QVERIFY(m_main.boxes->boxes().isEmpty());
}

void TestFileDrop::plainTextStillDropsIntoTheKeyField()
{
    QMimeData data;
    data.setText(QStringLiteral("typed elsewhere"));
    QVERIFY(dragAndDrop(m_main.key, &data));
    // Compared without waiting: text goes in during the drop event itself, unlike the content of a
    // file.
    QCOMPARE(m_main.key->content(), Key("typed elsewhere"));
}

QTEST_MAIN(TestFileDrop)
#include "TestFileDrop.moc"
