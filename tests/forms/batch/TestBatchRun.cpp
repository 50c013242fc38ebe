/*
 * Runs BatchRun over real files in a temporary folder, with FakeView in the place of the window.
 * The table test gives file sizes, a change to make in mid-run and the expected outcome. The run
 * calls back into the view, whose hooks then delete files, empty the key or set the closed flag,
 * so a change lands at a known step of the run. Afterwards the returned reports, the held
 * messages, the count and the content left on disk are compared. A second test holds two runs
 * against the same folder.
 */
#include "cipher/Cipher.h"
#include "forms/batch/BatchRun.h"
#include "tests/support/TestFiles.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <functional>

namespace {

// What happens when a file's turn begins, or while a box holds the run.
enum class Change { Nothing, RemoveFromHere, RemoveAllButNext, EmptyKey, CloseWindow, CloseWhileHeld };

// The window, as a run sees it.
class FakeView : public BatchRunView
{
public:
    // The table rows depend on when the run calls this. A key emptied here leaves this very file
    // unconverted, so the key is read after the call. A window closed here still gets the file
    // finished, so the stop is asked about before it. The hook may be unset, and calling an empty
    // std::function would throw.
    void showFile(const QString& name) override
    {
        if (onFile) {
            onFile(name);
        }
    }
    void showSize(qsizetype size) override { sizes.append(size); }
    bool excludesLargeFiles() const override { return exclude; }
    Key currentKey() const override { return key; }
    // Returns at once, where a real box would wait for an answer. onHold therefore does whatever
    // is to happen while the box is up, before the run gets control back.
    void holdWithError(const QString& message) override
    {
        held.append(message);
        if (onHold) {
            onHold();
        }
    }
    bool stopRequested() const override { return closed; }

    std::function<void(const QString&)> onFile;
    std::function<void()> onHold;
    bool exclude = false;
    Key key = "policy key";
    bool closed = false;
    QStringList held;
    QList<qsizetype> sizes;
};

// Index 0 gives a.txt and index 2 gives c.txt. The rows name converted files by these letters
// alone, so the mapping has to stay one lower-case letter per index.
QString nameOf(qsizetype i)
{
    return QString(QLatin1Char(char('a' + i))) + QStringLiteral(".txt");
}

} // namespace

Q_DECLARE_METATYPE(Change)

// The run's policy without its window: which files it converts, which it
// leaves alone, what it holds on and reports, and where it stops.
class TestBatchRun : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void convertsSkipsReportsAndStops_data();
    void convertsSkipsReportsAndStops();
    void aSecondRunOfTheFolderConvertsNothing();
};

void TestBatchRun::convertsSkipsReportsAndStops_data()
{
    // Files a.txt, b.txt, ... of these sizes; -1 is a file listed but gone
    // before the run. Messages name the folder as %1.
    QTest::addColumn<QList<qsizetype>>("sizes");
    QTest::addColumn<bool>("exclude");
    QTest::addColumn<bool>("folderGone");
    // The name of the file at whose turn the change is made. It is empty in the rows that change
    // nothing at a turn, as no file has that name.
    QTest::addColumn<QString>("changeAt");
    QTest::addColumn<Change>("change");
    // One letter for each file that must end up converted. The length of this string is also the
    // expected value of converted().
    QTest::addColumn<QString>("converted");
    QTest::addColumn<QStringList>("held");
    QTest::addColumn<QStringList>("reports");
    const QList<qsizetype> three{100, 200, 300};
    const QList<qsizetype> five{10, 20, 30, 40, 50};
    // The %1 stays in the text here, because the temporary folder is not known until the test
    // itself runs.
    const auto missing = [](const char* name) { return QStringLiteral("Cannot find required file: %1/") + name; };
    const auto stopped = [](int converted, int listed) {
        return QStringLiteral("The run stopped before its end: %1 of the %2 listed files were converted, and the "
                              "others were left as they were.")
            .arg(converted)
            .arg(listed);
    };
    const auto none = QStringList();

    QTest::newRow("every file") << three << false << false << "" << Change::Nothing << "abc" << none << none;
    // The limit is inclusive: 32768 bytes are still converted, while 32769 are passed over without
    // a held message or a report.
    QTest::newRow("32768 and 32769, excluding")
        << QList<qsizetype>{32768, 32769, 10} << true << false << "" << Change::Nothing << "ac" << none << none;
    QTest::newRow("32768 and 32769, not excluding")
        << QList<qsizetype>{32768, 32769, 10} << false << false << "" << Change::Nothing << "abc" << none << none;
    // An empty file does not count as converted and is not an error either, so it appears in none
    // of the expected lists.
    QTest::newRow("an empty file") << QList<qsizetype>{0, 10} << false << false << "" << Change::Nothing << "b" << none
                                   << none;
    // One missing file among others holds the run with a short message, and the run then goes on
    // to c.txt.
    QTest::newRow("a file gone") << QList<qsizetype>{10, -1, 10} << false << false << "" << Change::Nothing << "ac"
                                 << QStringList{missing("b.txt")} << none;
    QTest::newRow("the last file gone") << QList<qsizetype>{10, 10, -1} << false << false << "" << Change::Nothing
                                        << "ab" << QStringList{missing("c.txt")} << none;
    // A folder emptied under the run is told once, and the run ends there.
    QTest::newRow("the folder emptied")
        << five << false << false << "b.txt" << Change::RemoveFromHere << "a"
        << QStringList{missing("b.txt")
                       + ", nor any of the 3 files listed after it. The run ends here: 1 of the 5 listed files were "
                         "converted."}
        << none;
    // At the turn of b.txt the files b, d and e go and c stays. As c.txt is still there, b.txt
    // gets the short message and c.txt is converted. At d.txt nothing listed after it is left, so
    // the run ends with 2 of 5.
    QTest::newRow("all gone but one") << five << false << false << "b.txt" << Change::RemoveAllButNext << "ac"
                                      << QStringList{missing("b.txt"),
                                                     missing("d.txt")
                                                         + ", nor the file listed after it. The run ends here: 2 of "
                                                           "the 5 listed files were converted."}
                                      << none;
    QTest::newRow("the folder gone before the run")
        << three << false << true << "" << Change::Nothing << ""
        << QStringList{missing("a.txt")
                       + ", nor any of the 2 files listed after it. The run ends here: 0 of the 3 listed files were "
                         "converted."}
        << none;
    // An empty key is not told through a held box. Its message and the count of the stopped run
    // come back joined in one report.
    QTest::newRow("the key emptied") << three << false << false << "b.txt" << Change::EmptyKey << "a" << none
                                     << QStringList{"No key.\n\n" + stopped(1, 3)};
    // The file whose turn has begun is finished.
    QTest::newRow("the window closed") << three << false << false << "b.txt" << Change::CloseWindow << "ab" << none
                                       << QStringList{stopped(2, 3)};
    // c.txt still exists, but it is left alone, since the window was closed while the box for
    // b.txt was up.
    QTest::newRow("the window closed while a box holds the run")
        << QList<qsizetype>{10, -1, 10} << false << false << "" << Change::CloseWhileHeld << "a"
        << QStringList{missing("b.txt")} << QStringList{stopped(1, 3)};
}

void TestBatchRun::convertsSkipsReportsAndStops()
{
    QFETCH(QList<qsizetype>, sizes);
    QFETCH(bool, exclude);
    QFETCH(bool, folderGone);
    QFETCH(QString, changeAt);
    QFETCH(Change, change);
    QFETCH(QString, converted);
    QFETCH(QStringList, held);
    QFETCH(QStringList, reports);
    QTemporaryDir base;
    const QString folder = base.filePath(QStringLiteral("files"));
    QVERIFY(QDir().mkpath(folder));
    QList<BatchEntry> entries;
    QList<Text> texts;
    for (qsizetype i = 0; i < sizes.size(); ++i) {
        // A missing file, with size -1, gets an empty text, so that texts, sizes and entries keep
        // the same index. The seed i + 1 gives the files different contents.
        texts.append(TestFiles::randomBytes(std::max<qsizetype>(sizes[i], 0), int(i) + 1));
        const QString path = folder + QLatin1Char('/') + nameOf(i);
        TestFiles::write(path, texts[i]);
        if (sizes[i] < 0) {
            QVERIFY(QFile::remove(path));
        }
        entries.append({nameOf(i), QFile::encodeName(nameOf(i))});
    }

    FakeView view;
    view.exclude = exclude;
    // Deletes the files from first on, except the one at keep. A keep of -1 matches no index and
    // spares nothing; first 1 and keep 2 leave c.txt and delete b, d and e.
    const auto removeFrom = [&](qsizetype first, qsizetype keep) {
        for (qsizetype i = first; i < sizes.size(); ++i) {
            QVERIFY(i == keep || QFile::remove(folder + QLatin1Char('/') + nameOf(i)));
        }
    };
    view.onFile = [&](const QString& name) {
        if (name != changeAt) {
            return;
        }
        // The first letter gives the index back: b.txt becomes 1.
        const qsizetype at = name[0].toLatin1() - 'a';
        switch (change) {
        case Change::RemoveFromHere:
            removeFrom(at, -1);
            break;
        case Change::RemoveAllButNext:
            removeFrom(at, at + 1);
            break;
        case Change::EmptyKey:
            view.key.clear();
            break;
        case Change::CloseWindow:
            view.closed = true;
            break;
        default:
            break;
        }
    };
    // Assigns false in the rows with another change. That undoes nothing, as the row that closes
    // the window at a file's turn has no missing file and so never holds.
    view.onHold = [&] { view.closed = change == Change::CloseWhileHeld; };
    std::optional<BatchRun> run;
    if (folderGone) {
        QVERIFY(QDir(folder).removeRecursively());
    }
    // The folder may already be gone here. That row expects the constructor to accept it and run()
    // to report the missing files.
    run.emplace(folder, EncryptText, QStringLiteral("No key."), view);
    const QList<BatchReport> boxes = run->run(entries, [] { return true; });

    QStringList reported;
    for (const BatchReport& box : boxes) {
        reported.append(box.text);
    }
    QCOMPARE(reported, reports);
    // Fills the real folder into the expected messages, in place, before they are compared.
    QCOMPARE(view.held, held.replaceInStrings(QStringLiteral("%1"), folder));
    QCOMPARE(run->converted(), converted.size());
    for (qsizetype i = 0; i < sizes.size(); ++i) {
        const QString path = folder + QLatin1Char('/') + nameOf(i);
        if (QFile::exists(path)) {
            const bool isConverted = converted.contains(QLatin1Char(char('a' + i)));
            // The key is spelled out because view.key may have been emptied during the run. Files
            // that were not converted must still equal their original text, byte for byte.
            QVERIFY2(TestFiles::read(path) == (isConverted ? EncryptText(texts[i], "policy key") : texts[i]),
                     qPrintable(nameOf(i)));
        }
    }
}

void TestBatchRun::aSecondRunOfTheFolderConvertsNothing()
{
    QTemporaryDir folder;
    TestFiles::write(folder.filePath(QStringLiteral("a.txt")), "plain");
    FakeView view;
    std::optional<BatchRun> first;
    // This run is never started: the object's existence alone keeps others out. The optional
    // allows it to be destroyed in the middle of the test.
    first.emplace(folder.path(), EncryptText, QStringLiteral("No key."), view);
    // Refused while the first holds the folder, whichever of its names it is given.
    for (const QString& path : {folder.path(), folder.path() + QStringLiteral("/.")}) {
        // The second path ends in "/." and so names the same folder by a different string, which a
        // plain comparison of paths would miss. The refusal comes as an exception from the
        // constructor, before any run() call.
        try {
            BatchRun second(path, EncryptText, QStringLiteral("No key."), view);
            QFAIL("a second run of the folder started");
        } catch (const FileError& error) {
            QCOMPARE(error.reason(),
                     QStringLiteral("Another batch run is converting the files of this folder; this run converted "
                                    "nothing"));
        }
    }
    QCOMPARE(TestFiles::read(folder.filePath(QStringLiteral("a.txt"))), Text("plain"));
    // Once the first is over, the folder is free.
    first.reset();
    BatchRun third(folder.path(), EncryptText, QStringLiteral("No key."), view);
    // An empty list of reports means that the run reached its end with nothing to tell.
    QVERIFY(third.run({{QStringLiteral("a.txt"), "a.txt"}}, [] { return true; }).isEmpty());
    QCOMPARE(TestFiles::read(folder.filePath(QStringLiteral("a.txt"))), EncryptText(Text("plain"), view.key));
}

QTEST_GUILESS_MAIN(TestBatchRun)
#include "TestBatchRun.moc"
