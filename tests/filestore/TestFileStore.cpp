/*
 * Checks reading, writing and replacing whole files against real files, in a temporary folder made
 * anew for each test row. Failures are provoked rather than simulated where the system allows it:
 * full or size-limited file systems, an address-space limit, other users, killed processes. The
 * same executable plays three parts, chosen in main: the test run, a saver started as another
 * user, and a writer that gets killed in the middle of its work. Tests record names, modes, owners
 * or attributes before a save and compare them afterwards. XDG_STATE_HOME is shared state: set
 * once for the run, then overridden for single child processes or for one test.
 */
#include "filestore/FileStore.h"
#include "tests/support/FailingAllocation.h"
#include "tests/support/TestFiles.h"
#include "tests/support/TestUsers.h"

#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>
#include <chrono>
#include <climits>
#include <optional>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <thread>
#include <unistd.h>

namespace {

// The expected messages are compared word for word with those of the errors and reports, so a
// change of wording there needs the same change here. NotFound and NoCopy end in a colon and a
// space because the path or the precise reason is appended to them.
const auto NotFound = QStringLiteral("Cannot find required file: ");
const auto PlantedLink = QStringLiteral("A link that another user made in a folder open to everyone; not followed");
const auto PlantedFile = QStringLiteral("A file of another user in a folder open to everyone; not written into");
const auto NoCopy
    = QStringLiteral("The file must be written in place, and no copy of its former content could be kept first: ");
// What the writer process started by killedWriteLeavesOldOrNew writes.
constexpr qsizetype KillTextSize = 32 * 1024 * 1024;
const auto NoMemory = QStringLiteral("Not enough memory to read the file");
// A file this long has its first bytes, this many, handed over while the rest is read.
constexpr qint64 HeadFrom = 4 * 1024 * 1024;
// HeadFrom is 4,194,304 bytes and HeadSize 65,536. The rows of readGivesALongFilesHeadFirst lie
// one byte to either side of both, so they hold only while these two values match what the read
// does.
constexpr qint64 HeadSize = 64 * 1024;

// The content depends on the seed alone. The killed writer makes its text in another process, and
// the test makes the same one again here to recognise it in the file, so both must get equal bytes
// for equal seeds.
Text killText(quint32 seed)
{
    return TestFiles::randomBytes(KillTextSize, seed);
}

// The mask 07777 keeps the set-uid, set-gid and sticky bits beside the nine permission bits and
// drops the file type. stat follows links, so a link gives the mode of its target; where stat
// fails, the zeroed struct makes the result 0.
mode_t modeOf(const QString& path)
{
    struct stat status
    {
    };
    ::stat(QFile::encodeName(path).constData(), &status);
    return status.st_mode & 07777;
}

// A failed QVERIFY in a helper returns from the helper only: the test is marked as failed, yet its
// function runs on. The same holds for chownPath and for the lambdas that use these macros.
void setMode(const QString& path, mode_t mode)
{
    QVERIFY(::chmod(QFile::encodeName(path).constData(), mode) == 0);
}

// Counts the entries the kernel lists for this process's open descriptors. What the listing opens
// for itself is counted alike in each call, so two counts can be compared although one alone may
// be too high.
int openFileCount()
{
    return int(QDir(QStringLiteral("/proc/self/fd")).entryList(QDir::AllEntries | QDir::NoDotAndDotDot).size());
}

// Every extended attribute of the file, ACLs included, by name.
QMap<QByteArray, QByteArray> attributesOf(const QString& path)
{
    const QByteArray native = QFile::encodeName(path);
    QByteArray names(65536, '\0');
    const ssize_t length = ::llistxattr(native.constData(), names.data(), names.size());
    QMap<QByteArray, QByteArray> attributes;
    // The names come back one after the other, each ended by a zero byte: "user.note" takes 10
    // bytes and splits into the name and an empty piece, which the size of -1 below skips. A
    // failed listing gives a negative length, cut to 0 here, and so an empty map.
    for (const QByteArray& name : names.left(std::max<ssize_t>(length, 0)).split('\0')) {
        QByteArray value(65536, '\0');
        const ssize_t size
            = name.isEmpty() ? -1 : ::lgetxattr(native.constData(), name.constData(), value.data(), value.size());
        // A size of 0 is an attribute with an empty value and is kept; a negative one means that
        // the value could not be read, and the name is left out.
        if (size >= 0) {
            attributes.insert(name, value.left(size));
        }
    }
    return attributes;
}

// QProcess::execute gives a negative number when the tool cannot be started or crashes, so a tool
// that is not installed counts as a failure just as a non-zero exit code does.
bool runTool(const QString& tool, const QStringList& arguments)
{
    return QProcess::execute(tool, arguments) == 0;
}

// What a save must leave as it was, taken before and after it. The defaulted comparison covers the
// three fields together, so one QVERIFY finds a change of owner, group or mode, the special bits
// included.
struct Ownership
{
    uint owner;
    uint group;
    mode_t mode;
    bool operator==(const Ownership&) const = default;
};

Ownership ownershipOf(const QString& path)
{
    const QFileInfo info(path);
    return {info.ownerId(), info.groupId(), modeOf(path)};
}

// Linux may clear the set-uid and set-gid bits when the owner of a file changes, so a test that
// gives a file such a mode calls this first and setMode after it.
void chownPath(const QString& path, uid_t owner, gid_t group)
{
    QVERIFY(::chown(QFile::encodeName(path).constData(), owner, group) == 0);
}

// The text cut into spans of one byte to a few KB, as an edited text's are:
// more of them than the system writes in one call.
TextPieces cutIntoPieces(const Text& text)
{
    // The spans point into the bytes of the text passed in and copy none of them. The seed is
    // fixed, so the same text is cut at the same places in each run.
    std::vector<TextPieces::Span> spans;
    QRandomGenerator random(3);
    for (qsizetype at = 0; at < text.size();) {
        // bounded leaves out its upper end, so a span has 1 to 4095 bytes, about 2048 on average,
        // and the last one is cut to what remains. A text of 3 MiB thus gives some 1,500 spans,
        // more than the 1024 that Linux takes in one gathered write.
        const qsizetype size = std::min<qsizetype>(random.bounded(1, 4096), text.size() - at);
        spans.push_back({text.constData() + at, size});
        at += size;
    }
    return TextPieces(spans, {std::make_shared<const Text>(text)});
}

// Saves the text in a process of the user's own, with the state folder given;
// exit code 1 and the reason when the save was refused.
TestUsers::Outcome
saveAsUser(const TestUsers::User& user, const QString& path, const QByteArray& text, const QString& state)
{
    // The state folder set for the test run belongs to the user who runs the tests, so the child
    // gets one of its own through its environment; the variable in this process stays as it is.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("XDG_STATE_HOME", state);
    // Starts this same executable, whose main passes --save on to saveAs. The text travels as a
    // command line argument, so it has to be plain characters without a zero byte, as the short
    // ASCII texts of the callers are.
    return TestUsers::runAs(
        user, QCoreApplication::applicationFilePath(), {"--save", path, QString::fromLatin1(text)}, environment);
}

// Every file under the folder whose content holds the text.
QStringList filesHolding(const QString& folder, const QByteArray& text)
{
    QStringList holding;
    // Hidden and System are needed to see names that begin with a dot, as copies and temporary
    // files may have; without them a copy left behind would go unnoticed.
    QDirIterator files(folder, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
    while (files.hasNext()) {
        const QString path = files.next();
        // Links are passed over so that content counts at the place where it lies and not again at
        // each link to it. Hard links are no such links: a file with two names is listed twice,
        // which recoveryFolderKeepsToItsOwner expects.
        if (!QFileInfo(path).isSymLink() && TestFiles::read(path).contains(text)) {
            holding.append(path);
        }
    }
    // A folder is listed in no fixed order; sorting lets callers compare the result with a
    // written-out list.
    holding.sort();
    return holding;
}

} // namespace

// Qt Test calls init before and cleanup after each row of each test, so a test can close, fill or
// damage its folder without touching the next one. A slot whose name ends in _data supplies the
// rows for the slot of the same name without it.
class TestFileStore : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();

    void everyByteRoundTrips();
    void emptyFileReadsEmpty();
    void fileExists_data();
    void fileExists();
    void readReportsWhatIsNoFile_data();
    void readReportsWhatIsNoFile();
    void readThrowsWhenTheOpenFails();
    void readOfMoreThanMemoryFails();
    void readGivesALongFilesHeadFirst_data();
    void readGivesALongFilesHeadFirst();
    void readWithoutMemoryForItsThreadReadsOnItsOwn();
    void readTakesWhatTheFileHeldWhenItBegan();
    void writeReplacesTheWholeContent();
    void writeTakesAnEditedTextsPieces_data();
    void writeTakesAnEditedTextsPieces();
    void writeKeepsOwnerAndMode();
    void writeGoesThroughALink();
    void writeRefuses_data();
    void writeRefuses();
    void writeOntoAFullFileSystem_data();
    void writeOntoAFullFileSystem();
    void writeInPlaceWhereTheFolderTakesNoFile();
    void writeKeepsLinksAttributesAndAcls_data();
    void writeKeepsLinksAttributesAndAcls();
    void writeAsAnotherUser_data();
    void writeAsAnotherUser();
    void stickyFolderKeepsToItsOwners_data();
    void stickyFolderKeepsToItsOwners();
    void recoveryFolderKeepsToItsOwner_data();
    void recoveryFolderKeepsToItsOwner();
    void writeRefusesWithoutACopy_data();
    void writeRefusesWithoutACopy();
    void longNames_data();
    void longNames();
    void noFileStaysOpen();
    void groupIsPutInPlaceWithoutMemoryForItsThread();
    void batchLeavesAnothersFileInASharedFolder();
    void killedWriteLeavesOldOrNew_data();
    void killedWriteLeavesOldOrNew();

private:
    // Gives the full path of a name in the current row's folder. The name must be relative, and an
    // empty one would give the folder itself, so the tests that pass absolute or empty paths leave
    // this call out.
    QString file(const QString& name) const { return m_dir->filePath(name); }

    // Lives as long as the test object, since every test in this process may have copies kept
    // there; m_dir is exchanged for each row.
    QTemporaryDir m_state;
    std::unique_ptr<QTemporaryDir> m_dir;
};

// Runs once, before the first init. Child processes started without an environment of their own,
// such as the killed writers, inherit the variable, so that their state lands in this folder too
// and not in that of the person running the tests.
void TestFileStore::initTestCase()
{
    // Copies of files written in place go to a folder of this run's own.
    qputenv("XDG_STATE_HOME", QFile::encodeName(m_state.path()));
}

void TestFileStore::init()
{
    // QTemporaryDir makes its folder accessible to its owner alone, which would stop the ordinary
    // users some tests act as at the first step of the path; hence the mode set below.
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
    // Open to others, so that tests acting as an ordinary user reach the files.
    setMode(m_dir->path(), 0755);
}

void TestFileStore::cleanup()
{
    // Folders closed by a test are opened again, so that they can be removed.
    QDirIterator folders(m_dir->path(), QDir::Dirs | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
    while (folders.hasNext()) {
        setMode(folders.next(), 0755);
    }
    // Removes the folder with all that is in it now, rather than when the next init replaces the
    // pointer.
    m_dir.reset();
}

// The file is read directly between writing and reading back. A conversion that the write applied
// and the read undid would pass the second comparison, but not the first.
void TestFileStore::everyByteRoundTrips()
{
    const Text text = TestFiles::everyByte();
    WriteFileText(text, file("all.txt"));
    // No line end or anything else is added.
    QCOMPARE(TestFiles::read(file("all.txt")), text);
    QCOMPARE(ReadFileText(file("all.txt")), text);
    // The text file must be the only entry: a temporary file left beside it would show up here.
    QCOMPARE(TestFiles::names(m_dir->path()), QStringList{"all.txt"});
}

// An empty text is also what the read returns for a file that does not exist. The count of reports
// tells the two apart: an empty file is read without any.
void TestFileStore::emptyFileReadsEmpty()
{
    WriteFileText(Text(), file("empty.txt"));
    QCOMPARE(QFileInfo(file("empty.txt")).size(), 0);
    int reports = 0;
    const Text text = ReadFileText(file("empty.txt"), [&](const QString&) { ++reports; });
    QVERIFY(text.isEmpty());
    QCOMPARE(reports, 0);
}

void TestFileStore::fileExists_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("exists");
    QTest::newRow("regular file") << "plain.txt" << true;
    QTest::newRow("link to a file") << "link.txt" << true;
    // The name asked for decides, not the name of the target: linkhidden.txt passes although it
    // leads to .hidden.txt, while .link.txt fails although it leads to the visible plain.txt.
    QTest::newRow("link to a hidden file") << "linkhidden.txt" << true;
    QTest::newRow("no extension") << "plain" << true;
    QTest::newRow("hidden file") << ".hidden.txt" << false;
    QTest::newRow("hidden link") << ".link.txt" << false;
    QTest::newRow("missing") << "missing.txt" << false;
    QTest::newRow("dangling link") << "dangling.txt" << false;
    QTest::newRow("folder") << "folder" << false;
    QTest::newRow("link to a folder") << "folderlink" << false;
    QTest::newRow("fifo") << "fifo.txt" << false;
    QTest::newRow("socket") << "socket.txt" << false;
    QTest::newRow("file as a folder") << "plain.txt/" << false;
    QTest::newRow("empty path") << "" << false;
}

// The whole set of files is made for each row, so that rows differ in the name asked for alone and
// a wrong answer cannot come from a different folder.
void TestFileStore::fileExists()
{
    QFETCH(QString, name);
    QFETCH(bool, exists);
    TestFiles::write(file("plain.txt"), "x");
    TestFiles::write(file("plain"), "x");
    TestFiles::write(file(".hidden.txt"), "x");
    QVERIFY(QDir(m_dir->path()).mkdir("folder"));
    QVERIFY(QFile::link(file("plain.txt"), file("link.txt")));
    QVERIFY(QFile::link(file(".hidden.txt"), file("linkhidden.txt")));
    QVERIFY(QFile::link(file("plain.txt"), file(".link.txt")));
    QVERIFY(QFile::link(file("gone.txt"), file("dangling.txt")));
    QVERIFY(QFile::link(file("folder"), file("folderlink")));
    QVERIFY(TestFiles::makeFifo(file("fifo.txt")));
    QVERIFY(TestFiles::makeSocket(file("socket.txt")));
    // The empty name is passed on as it is; joined to the folder it would name the folder itself,
    // which is another case.
    QCOMPARE(FileExists(name.isEmpty() ? name : file(name)), exists);
}

void TestFileStore::readReportsWhatIsNoFile_data()
{
    QTest::addColumn<QString>("path");
    QTest::newRow("missing") << "missing.txt";
    QTest::newRow("folder") << "folder";
    QTest::newRow("hidden") << ".secret.txt";
    QTest::newRow("fifo, which must not hang") << "fifo.txt";
    // This device never comes to an end, so a read that took it for a file would go on until
    // memory ran out.
    QTest::newRow("device") << "/dev/zero";
}

void TestFileStore::readReportsWhatIsNoFile()
{
    QFETCH(QString, path);
    QVERIFY(QDir(m_dir->path()).mkdir("folder"));
    TestFiles::write(file(".secret.txt"), "secret");
    QVERIFY(TestFiles::makeFifo(file("fifo.txt")));
    // Absolute paths, as that of the device, are used unchanged, since file() joins relative names
    // only.
    const QString full = path.startsWith('/') ? path : file(path);
    QStringList reports;
    const Text text = ReadFileText(full, [&](const QString& message) { reports.append(message); });
    QVERIFY(text.isEmpty());
    QCOMPARE(reports, QStringList{NotFound + full});
    // No report, no box: the caller may pass none.
    QVERIFY(ReadFileText(full).isEmpty());
}

// A file that exists but cannot be opened is an error that is thrown, not a report: the callback
// must stay unused. Compare readReportsWhatIsNoFile, where the report is made and nothing is
// thrown.
void TestFileStore::readThrowsWhenTheOpenFails()
{
    TestFiles::write(file("locked.txt"), "content");
    setMode(file("locked.txt"), 0);
    // Root may read a file whatever its mode, so the read has to run as an ordinary user. The mode
    // is set before this, as afterwards the file may belong to someone else and could not be
    // changed.
    AsOrdinaryUser user;
    int reports = 0;
    try {
        ReadFileText(file("locked.txt"), [&](const QString&) { ++reports; });
        QFAIL("the read of a file without read permission passed");
    } catch (const FileError& error) {
        QCOMPARE(error.path(), file("locked.txt"));
        QCOMPARE(error.reason(), QStringLiteral("Permission denied"));
    }
    QCOMPARE(reports, 0);
}

void TestFileStore::readOfMoreThanMemoryFails()
{
    // A sparse file of 4 GiB read under an address-space limit that leaves room
    // for far less: the read fails whole, and says so, rather than cut the text.
    QFile sparse(file("huge.txt"));
    QVERIFY(sparse.open(QIODevice::WriteOnly));
    // Resizing past the end reserves no disk blocks, so the 4 GiB cost next to no space. The limit
    // below is 512 MiB, an eighth of that.
    QVERIFY(sparse.resize(qint64(4) << 30));
    sparse.close();
    // With a head to hand over too, which nothing reaches.
    int failures = 0;
    bool headGiven = false;
    // The first pass has no head callback and the second one has, so that both ways of reading
    // meet the limit.
    for (const FileHead& head : {FileHead(), FileHead([&](QByteArrayView) { headGiven = true; })}) {
        MemoryLimit limit(qsizetype(512) << 20);
        try {
            ReadFileText(file("huge.txt"), {}, head);
        } catch (const FileError& error) {
            // Both passes are only counted here, and the comparison comes after the loop, when the
            // limit is no longer in force. A pass counts if path and reason are both right, so 2
            // is the one good result.
            failures += error.path() == file("huge.txt") && error.reason() == NoMemory ? 1 : 0;
        }
    }
    QCOMPARE(failures, 2);
    QVERIFY(!headGiven);
}

void TestFileStore::readGivesALongFilesHeadFirst_data()
{
    QTest::addColumn<qint64>("size");
    QTest::addColumn<bool>("headGiven");
    QTest::newRow("empty") << qint64(0) << false;
    QTest::newRow("a byte") << qint64(1) << false;
    // Minus binds tighter than the stream operator, so this row holds the size 65,535 and then
    // false. Having the head's size is not enough: up to 4,194,303 bytes no head is given, from
    // 4,194,304 on it is.
    QTest::newRow("a head less a byte") << HeadSize - 1 << false;
    QTest::newRow("a head") << HeadSize << false;
    QTest::newRow("a head and a byte") << HeadSize + 1 << false;
    QTest::newRow("a few megabytes less a byte") << HeadFrom - 1 << false;
    QTest::newRow("a few megabytes") << HeadFrom << true;
    QTest::newRow("a few megabytes and a byte") << HeadFrom + 1 << true;
    QTest::newRow("a few megabytes and a head") << HeadFrom + HeadSize << true;
    QTest::newRow("40 MB and a byte") << qint64(40 << 20) + 1 << true;
}

// A long file's first bytes come first, on the calling thread, while the rest
// is read; either way the text read is the file's.
void TestFileStore::readGivesALongFilesHeadFirst()
{
    QFETCH(qint64, size);
    QFETCH(bool, headGiven);
    const QByteArray content = TestFiles::randomBytes(size, 7);
    TestFiles::write(file("t.txt"), content);
    QList<QByteArray> heads;
    std::thread::id thread;
    const Text text = ReadFileText(file("t.txt"), {}, [&](QByteArrayView head) {
        heads.append(head.toByteArray());
        // Remembers which thread made the call. An id that was never set equals that of no running
        // thread, so the comparison below cannot pass by accident.
        thread = std::this_thread::get_id();
    });
    QCOMPARE(text.size(), content.size());
    QVERIFY(text == content);
    // Exactly one call is expected for a long file and none for a shorter one; the list would show
    // a head handed over twice or in parts.
    QCOMPARE(heads.size(), headGiven ? 1 : 0);
    if (headGiven) {
        QVERIFY(heads.front() == content.first(HeadSize));
        QCOMPARE(thread, std::this_thread::get_id());
    }
}

void TestFileStore::readWithoutMemoryForItsThreadReadsOnItsOwn()
{
    // Content and path are made before the failure is armed. An allocation of the test's own after
    // that point would use up the one failure that is meant for the read.
    const QByteArray content = TestFiles::randomBytes(HeadFrom + 5, 8);
    const QString path = file("t.txt");
    TestFiles::write(path, content);
    QByteArray head;
    Text text;
    {
        // The state of the thread that would read the rest is the first thing the read allocates.
        const FailingAllocation allocation(1);
        text = ReadFileText(path, {}, [&](QByteArrayView bytes) { head = bytes.toByteArray(); });
        // Confirms that the failure was really met; if the read no longer allocated anything here,
        // the test would otherwise pass without having tried the case.
        QVERIFY(allocation.failed());
    }
    QVERIFY(head == content.first(HeadSize));
    QVERIFY(text == content);
}

// A file that grows while it is read is read as long as it was when the read
// began, as a file written meanwhile by another program.
void TestFileStore::readTakesWhatTheFileHeldWhenItBegan()
{
    const QByteArray content = TestFiles::randomBytes(HeadFrom + HeadSize, 9);
    TestFiles::write(file("t.txt"), content);
    // The callback runs while the read is under way, which makes it a sure moment for the file to
    // grow. The QFile closes at the end of the callback, so the added bytes are in the file before
    // the read goes on.
    const Text text = ReadFileText(file("t.txt"), {}, [&](QByteArrayView) {
        QFile grown(file("t.txt"));
        QVERIFY(grown.open(QIODevice::Append));
        QCOMPARE(grown.write(QByteArray(HeadFrom, 'x')), HeadFrom);
    });
    QVERIFY(text == content);
    // Shows that the file did grow: 4 MiB and 64 KiB at first, then 4 MiB more, make 8,454,144
    // bytes. Without this check a failed append would look like a correct read.
    QCOMPARE(QFileInfo(file("t.txt")).size(), 2 * HeadFrom + HeadSize);
}

void TestFileStore::writeReplacesTheWholeContent()
{
    // The old content is much longer than the five new bytes, so a write that did not cut the file
    // would leave 9,995 old ones behind them.
    TestFiles::write(file("t.txt"), QByteArray(10000, 'o'));
    WriteFileText(Text("new\r\n"), file("t.txt"));
    QCOMPARE(TestFiles::read(file("t.txt")), QByteArray("new\r\n"));
    QCOMPARE(TestFiles::names(m_dir->path()), QStringList{"t.txt"});
}

void TestFileStore::writeTakesAnEditedTextsPieces_data()
{
    QTest::addColumn<bool>("exists");
    QTest::addColumn<QByteArray>("old");
    QTest::addColumn<bool>("inPlace");
    QTest::newRow("new file") << false << QByteArray() << false;
    QTest::newRow("renamed over") << true << QByteArray("old") << false;
    // A second name keeps the file from being replaced by a new one.
    QTest::newRow("in place, over less") << true << QByteArray("old") << true;
    // The new text has 3,145,745 bytes and the old one 8,388,608, so a write in place must also
    // cut off the tail; the row before has to lengthen the file instead.
    QTest::newRow("in place, over more") << true << QByteArray(8 * 1024 * 1024, 'o') << true;
}

void TestFileStore::writeTakesAnEditedTextsPieces()
{
    QFETCH(bool, exists);
    QFETCH(QByteArray, old);
    QFETCH(bool, inPlace);
    if (exists) {
        TestFiles::write(file("t.txt"), old);
    }
    if (inPlace) {
        QVERIFY(::link(QFile::encodeName(file("t.txt")).constData(), QFile::encodeName(file("u.txt")).constData())
                == 0);
    }
    const Text text = TestFiles::randomBytes(3 * 1024 * 1024 + 17, 5);
    const TextPieces pieces = cutIntoPieces(text);
    // A condition of the test rather than a result: with no more spans than this, one system call
    // could take them all, and going on with the remaining ones would not be tried.
    QVERIFY(pieces.spans().size() > IOV_MAX);
    WriteFileText(pieces, file("t.txt"));
    QCOMPARE(TestFiles::read(file("t.txt")), text);
    if (inPlace) {
        // The second name shows the new text only if the very same file was written. Had a new
        // file been renamed over t.txt, u.txt would still hold the old content.
        QCOMPARE(TestFiles::read(file("u.txt")), text);
    }
    const QStringList names = inPlace ? QStringList{"t.txt", "u.txt"} : QStringList{"t.txt"};
    QCOMPARE(TestFiles::names(m_dir->path()), names);
}

void TestFileStore::writeKeepsOwnerAndMode()
{
    TestFiles::write(file("t.txt"), "old");
    // The set-gid bit and the missing rights for others are not what a new file usually gets, so
    // the mode must have been carried over if it is found again after the save.
    setMode(file("t.txt"), 02640);
    const bool root = ::geteuid() == 0;
    if (root) {
        // Saving someone else's file as root leaves it theirs.
        QVERIFY(::chown(QFile::encodeName(file("t.txt")).constData(), 1234, 5678) == 0);
    }
    WriteFileText(Text("new"), file("t.txt"));
    QCOMPARE(TestFiles::read(file("t.txt")), QByteArray("new"));
    QCOMPARE(modeOf(file("t.txt")), mode_t(02640));
    if (root) {
        const QFileInfo info(file("t.txt"));
        QCOMPARE(info.ownerId(), 1234u);
        QCOMPARE(info.groupId(), 5678u);
    }
}

void TestFileStore::writeGoesThroughALink()
{
    QVERIFY(QDir(m_dir->path()).mkdir("real"));
    TestFiles::write(file("real/t.txt"), "old");
    setMode(file("real/t.txt"), 0604);
    QVERIFY(QFile::link(file("real/t.txt"), file("link.txt")));
    // The save names the link, but must neither replace it by a regular file nor change the mode
    // of its target; the checks after it look at the link and at the target separately.
    WriteFileText(Text("through"), file("link.txt"));
    QVERIFY(QFileInfo(file("link.txt")).isSymLink());
    QCOMPARE(TestFiles::read(file("real/t.txt")), QByteArray("through"));
    QCOMPARE(modeOf(file("real/t.txt")), mode_t(0604));
    // The temporary file was made beside the target, and is gone.
    QCOMPARE(TestFiles::names(file("real")), QStringList{"t.txt"});
    // A link to nothing yet creates its target.
    QVERIFY(QFile::link(file("real/new.txt"), file("new.txt")));
    WriteFileText(Text("created"), file("new.txt"));
    QVERIFY(QFileInfo(file("new.txt")).isSymLink());
    QCOMPARE(TestFiles::read(file("real/new.txt")), QByteArray("created"));
}

void TestFileStore::writeRefuses_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("reason");
    // Run as root, this is the case that root's rights would otherwise let through.
    QTest::newRow("read-only file") << "readonly.txt"
                                    << "The file is read-only";
    QTest::newRow("link to a read-only file") << "readonlylink.txt"
                                              << "The file is read-only";
    QTest::newRow("missing folder") << "nofolder/t.txt"
                                    << "No such file or directory";
    QTest::newRow("folder") << "folder"
                            << "Not a regular file";
    QTest::newRow("fifo") << "fifo.txt"
                          << "Not a regular file";
}

// Each row tries one refusal with all the files in place, and the checks after it hold for every
// row: the same names, the read-only file with its old content and mode, and the fifo still a
// fifo.
void TestFileStore::writeRefuses()
{
    QFETCH(QString, name);
    QFETCH(QString, reason);
    TestFiles::write(file("readonly.txt"), "old");
    setMode(file("readonly.txt"), 0444);
    QVERIFY(QFile::link(file("readonly.txt"), file("readonlylink.txt")));
    QVERIFY(QDir(m_dir->path()).mkdir("folder"));
    QVERIFY(TestFiles::makeFifo(file("fifo.txt")));
    const QStringList before = TestFiles::names(m_dir->path());
    try {
        WriteFileText(Text("new"), file(name));
        QFAIL("the write passed");
    } catch (const FileError& error) {
        // The error carries the path as the caller gave it: for readonlylink.txt that is the link,
        // not the file it leads to.
        QCOMPARE(error.path(), file(name));
        QCOMPARE(error.reason(), reason);
    }
    QCOMPARE(TestFiles::read(file("readonly.txt")), QByteArray("old"));
    QCOMPARE(modeOf(file("readonly.txt")), mode_t(0444));
    QCOMPARE(TestFiles::names(m_dir->path()), before);
    QVERIFY(QFileInfo(file("fifo.txt")).exists() && !QFileInfo(file("fifo.txt")).isFile());
}

void TestFileStore::writeOntoAFullFileSystem_data()
{
    QTest::addColumn<SmallFileSystem::Kind>("kind");
    QTest::addColumn<bool>("inPlace");
    QTest::addColumn<QString>("reason");
    QTest::newRow("small tmpfs") << SmallFileSystem::Kind::Tmpfs << false << "No space left on device";
    // A second name keeps the file from being replaced by a new one.
    QTest::newRow("small tmpfs, in place") << SmallFileSystem::Kind::Tmpfs << true << "No space left on device";
    QTest::newRow("file size limit") << SmallFileSystem::Kind::FileSizeLimit << false << "File too large";
    // Without a reservation the part past the old end is written first, and cut short.
    QTest::newRow("ramfs with a file size limit, in place")
        << SmallFileSystem::Kind::RamfsWithSizeLimit << true << "File too large";
}

void TestFileStore::writeOntoAFullFileSystem()
{
    QFETCH(SmallFileSystem::Kind, kind);
    QFETCH(bool, inPlace);
    QFETCH(QString, reason);
    SmallFileSystem small(kind);
    // An empty path means that this kind of file system could not be set up here, for want of
    // rights for example; the row is then skipped with the reason instead of failing.
    if (small.path().isEmpty()) {
        QSKIP(qPrintable(small.reason()));
    }
    const QString path = small.path() + "/t.txt";
    TestFiles::write(path, "old content");
    if (inPlace) {
        QVERIFY(::link(QFile::encodeName(path).constData(), QFile::encodeName(small.path() + "/u.txt").constData())
                == 0);
    }
    const QStringList names = TestFiles::names(small.path());
    try {
        // In pieces, so that a write cut short inside a span is taken up from there.
        WriteFileText(cutIntoPieces(TestFiles::randomBytes(4 * SmallFileSystem::Capacity, 1)), path);
        QFAIL("the write passed");
    } catch (const FileError& error) {
        QCOMPARE(error.reason(), reason);
    }
    // In the rows written in place the old bytes lie in the very file that ran out of room, so
    // finding them complete means that they were left alone or put back. The next two checks find
    // no temporary file and no copy left over.
    QCOMPARE(TestFiles::read(path), QByteArray("old content"));
    QCOMPARE(TestFiles::names(small.path()), names);
    QCOMPARE(TestFiles::recoveryCount(), 0);
    // What fits is written.
    WriteFileText(Text("fits"), path);
    QCOMPARE(TestFiles::read(path), QByteArray("fits"));
}

void TestFileStore::writeInPlaceWhereTheFolderTakesNoFile()
{
    QVERIFY(QDir(m_dir->path()).mkdir("shared"));
    TestFiles::write(file("shared/open.txt"), QByteArray(1000, 'o'));
    setMode(file("shared/open.txt"), 0666);
    TestFiles::write(file("shared/closed.txt"), "old");
    // Not writable for an ordinary user: root's file, or a read-only one of one's own.
    setMode(file("shared/closed.txt"), ::geteuid() == 0 ? 0644 : 0444);
    // The folder is closed last, after its files have been made, and before the change of user,
    // who could not change its mode.
    setMode(file("shared"), 0555);
    AsOrdinaryUser user;
    WriteFileText(Text("in place"), file("shared/open.txt"));
    QCOMPARE(TestFiles::read(file("shared/open.txt")), QByteArray("in place"));
    // The two fail for different reasons: closed.txt exists but may not be written, and new.txt
    // would need a new entry in a folder that takes none. In open.txt the 0666 is enough, as the
    // folder itself need not change.
    for (const QString& name : {QStringLiteral("closed.txt"), QStringLiteral("new.txt")}) {
        QVERIFY_THROWS_EXCEPTION(FileError, WriteFileText(Text("new"), file("shared/" + name)));
    }
    QCOMPARE(TestFiles::read(file("shared/closed.txt")), QByteArray("old"));
    QCOMPARE(TestFiles::names(file("shared")), (QStringList{"closed.txt", "open.txt"}));
}

void TestFileStore::writeKeepsLinksAttributesAndAcls_data()
{
    QTest::addColumn<bool>("secondName");
    QTest::addColumn<bool>("defaultAcl");
    QTest::newRow("replaced by a new file") << false << false;
    QTest::newRow("with a second hard link") << true << false;
    // A new file would take the folder's ACL, which the file has not.
    QTest::newRow("folder with a default ACL") << false << true;
}

void TestFileStore::writeKeepsLinksAttributesAndAcls()
{
    QFETCH(bool, secondName);
    QFETCH(bool, defaultAcl);
    if (::geteuid() != 0) {
        QSKIP("giving a file to another user needs root");
    }
    // Someone else's set-uid file with a user attribute and an ACL, saved by root.
    const QString path = file("t.txt");
    TestFiles::write(path, "old");
    chownPath(path, 1234, 5678);
    // Set after the change of owner, which could take the set-uid bit away again.
    setMode(path, 04754);
    QVERIFY(runTool("setfattr", {"-n", "user.note", "-v", "kept", path}));
    if (defaultAcl) {
        // A default ACL acts on files made later. The file exists already and gets none, so a save
        // that makes a new file here would bring an ACL along that the old one lacked.
        QVERIFY(runTool("setfacl", {"-d", "-m", "u:nobody:rwx", m_dir->path()}));
    } else {
        QVERIFY(runTool("setfacl", {"-m", "u:nobody:rw,g:nogroup:r", path}));
    }
    if (secondName) {
        QVERIFY(::link(QFile::encodeName(path).constData(), QFile::encodeName(file("u.txt")).constData()) == 0);
    }
    const auto attributes = attributesOf(path);
    QVERIFY(attributes.contains("user.note"));
    // Checks the set-up before the save: the file has an ACL of its own just in the rows where
    // setfacl was run on it.
    QCOMPARE(attributes.contains("system.posix_acl_access"), !defaultAcl);
    // Taken after setfacl, since the mask of an ACL shows up in the group bits of the mode: r-x
    // for the group with rw- and r-- from the two entries make rwx, so 04754 has become 04774 by
    // now.
    const Ownership ownership = ownershipOf(path);
    const QStringList names = TestFiles::names(m_dir->path());
    WriteFileText(Text("new"), path);
    QCOMPARE(TestFiles::read(path), QByteArray("new"));
    if (secondName) {
        QCOMPARE(TestFiles::read(file("u.txt")), QByteArray("new"));
    }
    QVERIFY(ownershipOf(path) == ownership);
    QCOMPARE(attributesOf(path), attributes);
    QCOMPARE(TestFiles::names(m_dir->path()), names);
    QCOMPARE(TestFiles::recoveryCount(), 0);
}

void TestFileStore::writeAsAnotherUser_data()
{
    // A row gives the mode of the folder, whose file it is, the mode of the file and the expected
    // refusal. An empty refusal means that the save must succeed, first for bob and then for
    // alice.
    QTest::addColumn<mode_t>("folderMode");
    QTest::addColumn<bool>("alicesFile");
    QTest::addColumn<mode_t>("mode");
    QTest::addColumn<QString>("refusal");
    // Bob, a member of staff like alice, saves; the file stays as it was but for its content.
    QTest::newRow("shared group file") << mode_t(0777) << true << mode_t(0664) << QString();
    QTest::newRow("shared set-gid file") << mode_t(0777) << true << mode_t(02664) << QString();
    // A sticky folder of the group's: the shared file is saved as in any other.
    QTest::newRow("sticky group folder, another's file") << mode_t(01775) << true << mode_t(0664) << QString();
    QTest::newRow("sticky group folder, own file") << mode_t(01775) << false << mode_t(0664) << QString();
    // Open to everyone, as /tmp: nobody writes into a file someone else left there.
    QTest::newRow("sticky folder open to everyone, another's file")
        << mode_t(01777) << true << mode_t(0664) << PlantedFile;
    QTest::newRow("read-only folder") << mode_t(0555) << false << mode_t(0660) << QString();
    QTest::newRow("read-only folder, another's file") << mode_t(0555) << true << mode_t(0660) << QString();
    // Written in place with no copy to keep of a content bob may not read: refused.
    QTest::newRow("write-only for the group") << mode_t(0777) << true << mode_t(0620)
                                              << "The file must be written in place, and it cannot be read to keep a "
                                                 "copy of its former content first";
}

void TestFileStore::writeAsAnotherUser()
{
    QFETCH(mode_t, folderMode);
    QFETCH(bool, alicesFile);
    QFETCH(mode_t, mode);
    QFETCH(QString, refusal);
    const QString missing = TestUsers::ensure();
    if (!missing.isEmpty()) {
        QSKIP(qPrintable(missing));
    }
    const TestUsers::User alice = TestUsers::alice();
    const TestUsers::User bob = TestUsers::bob();
    const QString folder = file("shared");
    const QString path = folder + "/t.txt";
    QVERIFY(QDir(m_dir->path()).mkdir("shared"));
    TestFiles::write(path, "old");
    chownPath(path, alicesFile ? alice.uid : bob.uid, TestUsers::staff());
    setMode(path, mode);
    // The folder belongs to root, so neither alice nor bob has an owner's rights in it. Where the
    // sticky bit is set, only the owner of the file itself may then rename or remove it.
    chownPath(folder, 0, TestUsers::staff());
    setMode(folder, folderMode);
    const Ownership ownership = ownershipOf(path);
    qsizetype copiesLeft = 0;
    const auto save = [&](const TestUsers::User& user, const QByteArray& text) {
        // Each with a state folder of his own, for the copies of files written in place.
        QTemporaryDir state;
        // The folder was made by the test's own user and for that user alone; without the change
        // of owner the saver could not enter it.
        chownPath(state.path(), user.uid, user.gid);
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert("XDG_STATE_HOME", state.path());
        const TestUsers::Outcome outcome = TestUsers::runAs(
            user, QCoreApplication::applicationFilePath(), {"--save", path, QString::fromLatin1(text)}, environment);
        // Counted before the folder is removed at the end of this call, and summed over both
        // saves, so that one check at the end covers the two.
        copiesLeft += QDir(state.path() + "/scrivlock/recovery").entryList(QDir::Files).size();
        return outcome;
    };
    const TestUsers::Outcome first = save(bob, "bob's");
    if (!refusal.isEmpty()) {
        QCOMPARE(first.exitCode, 1);
        QCOMPARE(first.output, refusal.toUtf8());
        QCOMPARE(TestFiles::read(path), QByteArray("old"));
    } else {
        QCOMPARE(first.exitCode, 0);
        QCOMPARE(TestFiles::read(path), QByteArray("bob's"));
        // Every member of the group can still write it.
        QCOMPARE(save(alice, "alice's").exitCode, 0);
        QCOMPARE(TestFiles::read(path), QByteArray("alice's"));
    }
    // The set-gid bit goes where the kernel takes it away from a file written by a non-member.
    QVERIFY(ownershipOf(path) == ownership);
    QCOMPARE(TestFiles::names(folder), QStringList{"t.txt"});
    QCOMPARE(copiesLeft, 0);
}

void TestFileStore::stickyFolderKeepsToItsOwners_data()
{
    QTest::addColumn<QString>("saved");
    QTest::addColumn<QString>("refusal");
    QTest::addColumn<QString>("written");
    // Planted by mallory in the folder open to everyone, where alice saves.
    QTest::newRow("mallory's link to her file") << "shared/alice.key" << PlantedLink << QString();
    QTest::newRow("mallory's link to a free name") << "shared/notes.txt" << PlantedLink << QString();
    QTest::newRow("mallory's link to her folder") << "shared/dir/alice.key" << PlantedLink << QString();
    QTest::newRow("mallory's file") << "shared/bob.key" << PlantedFile << QString();
    // What the kernel's rules let through.
    QTest::newRow("alice's own link") << "shared/mine.txt" << QString() << "alice/real.txt";
    QTest::newRow("the folder owner's link") << "shared/root.txt" << QString() << "alice/real.txt";
    QTest::newRow("alice's own file") << "shared/own.txt" << QString() << "shared/own.txt";
    // Outside a folder open to everyone, a link is followed as anywhere.
    QTest::newRow("mallory's link in her open folder") << "drop/to-alice.txt" << QString() << "alice/real.txt";
}

// Builds a small world of folders, links and files with different owners, lets alice save once,
// and then looks at everything: which file holds her text, and whether names, contents, owners and
// modes elsewhere are the same as before.
void TestFileStore::stickyFolderKeepsToItsOwners()
{
    QFETCH(QString, saved);
    QFETCH(QString, refusal);
    QFETCH(QString, written);
    const QString missing = TestUsers::ensure();
    if (!missing.isEmpty()) {
        QSKIP(qPrintable(missing));
    }
    const TestUsers::User alice = TestUsers::alice();
    // Bob plays mallory, a user of the same machine.
    const TestUsers::User mallory = TestUsers::bob();
    // A null owner leaves the entry with the user running the test, who thereby owns the shared
    // folder. The mode comes last in these helpers, so that neither the umask nor the change of
    // owner alters it.
    const auto make = [&](const QString& name, const TestUsers::User* owner, mode_t mode) {
        QVERIFY(QDir().mkpath(file(name)));
        if (owner) {
            chownPath(file(name), owner->uid, owner->gid);
        }
        setMode(file(name), mode);
    };
    const auto plant = [&](const QString& name, const TestUsers::User* owner, const QString& target) {
        QVERIFY(QFile::link(target, file(name)));
        if (owner) {
            // lchown changes the owner of the link itself; chown would follow it and give the
            // target away.
            QVERIFY(::lchown(QFile::encodeName(file(name)).constData(), owner->uid, owner->gid) == 0);
        }
    };
    const auto put = [&](const QString& name, const TestUsers::User* owner, mode_t mode, const QByteArray& text) {
        TestFiles::write(file(name), text);
        if (owner) {
            chownPath(file(name), owner->uid, owner->gid);
        }
        setMode(file(name), mode);
    };
    make("shared", nullptr, 01777);
    make("drop", &mallory, 0777);
    make("alice", &alice, 0755);
    make("state", &alice, 0700);
    put("drop/loot.key", &mallory, 0666, "loot");
    put("alice/real.txt", &alice, 0600, "old");
    put("shared/own.txt", &alice, 0600, "old");
    put("shared/bob.key", &mallory, 0666, "loot");
    plant("shared/alice.key", &mallory, file("drop/loot.key"));
    // This target does not exist. Following the link would create new.txt in mallory's folder,
    // which the comparison of that folder's names after the save would show.
    plant("shared/notes.txt", &mallory, file("drop/new.txt"));
    // Here the link is a folder in the middle of the saved path and not its last part, so looking
    // at the last name alone would not find it.
    plant("shared/dir", &mallory, file("drop"));
    plant("shared/mine.txt", &alice, file("alice/real.txt"));
    plant("shared/root.txt", nullptr, file("alice/real.txt"));
    plant("drop/to-alice.txt", &mallory, file("alice/real.txt"));
    const QStringList shared = TestFiles::names(file("shared"));
    const QStringList drop = TestFiles::names(file("drop"));
    const QByteArray secret = "alice's secret key";

    const TestUsers::Outcome outcome = saveAsUser(alice, file(saved), secret, file("state"));
    QCOMPARE(outcome.output, refusal.toUtf8());
    QCOMPARE(outcome.exitCode, refusal.isEmpty() ? 0 : 1);
    // Searches the whole tree, alice's state folder included, so a leftover copy of the secret
    // would be found as well. For shared/mine.txt the expected place is alice/real.txt, since
    // links are not listed.
    const QStringList holding = filesHolding(m_dir->path(), secret);
    QCOMPARE(holding, written.isEmpty() ? QStringList() : QStringList{file(written)});
    // Nothing of alice's reaches mallory, and alice's own modes stay as they were.
    QCOMPARE(TestFiles::names(file("drop")), drop);
    QCOMPARE(TestFiles::read(file("drop/loot.key")), QByteArray("loot"));
    QCOMPARE(TestFiles::read(file("shared/bob.key")), QByteArray("loot"));
    QCOMPARE(TestFiles::names(file("shared")), shared);
    QVERIFY(ownershipOf(file("alice")) == (Ownership{alice.uid, alice.gid, 0755}));
    QVERIFY(ownershipOf(file("alice/real.txt")) == (Ownership{alice.uid, alice.gid, 0600}));
    QVERIFY(ownershipOf(file("shared/own.txt")) == (Ownership{alice.uid, alice.gid, 0600}));
    QCOMPARE(TestFiles::names(file("alice")), QStringList{"real.txt"});
}

void TestFileStore::recoveryFolderKeepsToItsOwner_data()
{
    // In each refusal %1 stands for the path of the state folder, filled in when the messages are
    // compared; an empty planted value leads to the save that succeeds.
    QTest::addColumn<QString>("planted");
    QTest::addColumn<QString>("refusal");
    // The state folder is open to everyone; mallory was there first.
    QTest::newRow("a link as the program's folder") << "link"
                                                    << "%1/scrivlock is a link, which is not followed";
    QTest::newRow("the program's folder hers") << "folder"
                                               << "%1/scrivlock belongs to another user";
    QTest::newRow("a link in alice's open folder") << "inner link"
                                                   << "%1/scrivlock/recovery is a link, which is not followed";
    QTest::newRow("her folder in alice's open folder") << "inner folder"
                                                       << "%1/scrivlock/recovery belongs to another user";
    QTest::newRow("nothing planted") << "" << QString();
}

void TestFileStore::recoveryFolderKeepsToItsOwner()
{
    QFETCH(QString, planted);
    QFETCH(QString, refusal);
    const QString missing = TestUsers::ensure();
    if (!missing.isEmpty()) {
        QSKIP(qPrintable(missing));
    }
    const TestUsers::User alice = TestUsers::alice();
    const TestUsers::User mallory = TestUsers::bob();
    const QString state = file("state");
    const QString home = file("alice");
    QVERIFY(QDir().mkpath(state) && QDir().mkpath(home));
    setMode(state, 01777);
    chownPath(home, alice.uid, alice.gid);
    // Written in place, as it has a second name.
    TestFiles::write(home + "/notes.txt", "former notes");
    chownPath(home + "/notes.txt", alice.uid, alice.gid);
    setMode(home + "/notes.txt", 0600);
    QVERIFY(
        ::link(QFile::encodeName(home + "/notes.txt").constData(), QFile::encodeName(home + "/second.txt").constData())
        == 0);
    const auto folderOf = [&](const QString& path, const TestUsers::User& owner, mode_t mode) {
        QVERIFY(QDir().mkpath(path));
        chownPath(path, owner.uid, owner.gid);
        setMode(path, mode);
    };
    // The links lead to alice's own home, so a copy made through one would appear there, where the
    // names are compared at the end.
    const auto linkOf = [&](const QString& path, const TestUsers::User& owner) {
        QVERIFY(QFile::link(home, path));
        QVERIFY(::lchown(QFile::encodeName(path).constData(), owner.uid, owner.gid) == 0);
    };
    if (planted == "link") {
        linkOf(state + "/scrivlock", mallory);
    } else if (planted == "folder") {
        folderOf(state + "/scrivlock", mallory, 0777);
        // The outer folder belongs to mallory and holds a link as well; the expected message names
        // the outer one, so it has to be judged before anything inside it.
        linkOf(state + "/scrivlock/recovery", mallory);
    } else if (planted == "inner link") {
        folderOf(state + "/scrivlock", alice, 0777);
        linkOf(state + "/scrivlock/recovery", mallory);
    } else if (planted == "inner folder") {
        folderOf(state + "/scrivlock", alice, 0777);
        folderOf(state + "/scrivlock/recovery", mallory, 0777);
    }
    const TestUsers::Outcome outcome = saveAsUser(alice, home + "/notes.txt", "new notes", state);
    if (refusal.isEmpty()) {
        QCOMPARE(outcome.exitCode, 0);
        // Read through the second name, which shows that the file itself was written and not
        // replaced.
        QCOMPARE(TestFiles::read(home + "/second.txt"), QByteArray("new notes"));
        // The program's own folders are made the user's alone.
        QCOMPARE(modeOf(state + "/scrivlock/recovery"), mode_t(0700));
    } else {
        QCOMPARE(outcome.output, (NoCopy + refusal.arg(state)).toUtf8());
        QCOMPARE(outcome.exitCode, 1);
        QCOMPARE(TestFiles::read(home + "/second.txt"), QByteArray("former notes"));
    }
    // No copy of the former notes anywhere, and alice's modes as they were.
    QCOMPARE(filesHolding(m_dir->path(), "former notes"),
             refusal.isEmpty() ? QStringList() : (QStringList{home + "/notes.txt", home + "/second.txt"}));
    QCOMPARE(TestFiles::names(home), (QStringList{"notes.txt", "second.txt"}));
    QVERIFY(ownershipOf(home) == (Ownership{alice.uid, alice.gid, 0755}));
    QVERIFY(ownershipOf(home + "/notes.txt") == (Ownership{alice.uid, alice.gid, 0600}));
}

void TestFileStore::writeRefusesWithoutACopy_data()
{
    QTest::addColumn<QString>("layout");
    QTest::addColumn<QString>("refusal");
    // Each refusal names the folder at fault and the true reason.
    QTest::newRow("state folder is a file") << "file"
                                            << "%1: Not a directory";
    QTest::newRow("recovery folder is a link") << "link"
                                               << "%1/scrivlock/recovery is a link, which is not followed";
    QTest::newRow("recovery folder of another user") << "another's"
                                                     << "%1/scrivlock/recovery belongs to another user";
    // The file's own disk has room: the full one is named.
    QTest::newRow("state disk full") << "full"
                                     << "%1/scrivlock/recovery: No space left on device";
}

void TestFileStore::writeRefusesWithoutACopy()
{
    QFETCH(QString, layout);
    QFETCH(QString, refusal);
    // Written in place (a second name), where no copy of the former content can be kept.
    TestFiles::write(file("t.txt"), "old");
    QVERIFY(::link(QFile::encodeName(file("t.txt")).constData(), QFile::encodeName(file("u.txt")).constData()) == 0);
    // Declared out here so that the file system lasts until the end of the test; inside the branch
    // it would be gone before the save.
    std::optional<SmallFileSystem> small;
    QString state = file("state");
    if (layout == "file") {
        TestFiles::write(state, "a file, not a folder");
    } else if (layout == "full") {
        small.emplace(SmallFileSystem::Kind::Tmpfs);
        if (small->path().isEmpty()) {
            QSKIP(qPrintable(small->reason()));
        }
        state = small->path();
        // The folders are made, with the mode of the user's own, while there is still room. Later
        // the disk is full, and the failure would fall on making a folder instead of on keeping
        // the copy.
        QVERIFY(QDir().mkpath(state + "/scrivlock/recovery"));
        setMode(state + "/scrivlock", 0700);
        setMode(state + "/scrivlock/recovery", 0700);
        QFile filler(state + "/filler");
        QVERIFY(filler.open(QIODevice::WriteOnly));
        // Writes blocks until one no longer fits. The flush is needed because QFile gathers small
        // writes in a buffer, and the lack of space would otherwise be noticed only later.
        while (filler.write(QByteArray(4096, 'f')) == 4096 && filler.flush()) { }
    } else {
        QVERIFY(QDir().mkpath(state + "/scrivlock"));
        QVERIFY(QDir().mkpath(file("elsewhere")));
        if (layout == "link") {
            QVERIFY(QFile::link(file("elsewhere"), state + "/scrivlock/recovery"));
        } else {
            if (::geteuid() != 0) {
                QSKIP("giving a folder to another user needs root");
            }
            QVERIFY(QDir().mkpath(state + "/scrivlock/recovery"));
            chownPath(state + "/scrivlock/recovery", AsOrdinaryUser::Nobody, AsOrdinaryUser::Nobody);
        }
    }
    const QStringList before = TestFiles::names(m_dir->path());
    const QByteArray previous = qgetenv("XDG_STATE_HOME");
    qputenv("XDG_STATE_HOME", QFile::encodeName(state));
    // The save runs in this process, so the variable has to be changed here. The guard puts back
    // the run's own folder on each way out, also when a failed check returns early; without it
    // later tests would use a state folder that is gone.
    const auto restore = qScopeGuard([&] { qputenv("XDG_STATE_HOME", previous); });
    try {
        WriteFileText(Text("new"), file("t.txt"));
        QFAIL("the write passed");
    } catch (const FileError& error) {
        QCOMPARE(error.reason(), NoCopy + refusal.arg(state));
    }
    QCOMPARE(TestFiles::read(file("t.txt")), QByteArray("old"));
    QCOMPARE(TestFiles::read(file("u.txt")), QByteArray("old"));
    QCOMPARE(TestFiles::names(m_dir->path()), before);
    // Nothing may have been written through the link to this folder.
    QVERIFY(TestFiles::names(file("elsewhere")).isEmpty());
}

void TestFileStore::longNames_data()
{
    QTest::addColumn<QString>("relative");
    QTest::addColumn<QString>("reason");
    QTest::newRow("255-byte name") << QString(255, 'n') << QString();
    // The limit counts bytes, not letters: 127 letters of two bytes in UTF-8 and one x make 255
    // bytes in 128 characters.
    QTest::newRow("255-byte name of two-byte letters") << QString(127, QChar(0xe9)) + "x" << QString();
    QTest::newRow("256-byte name") << QString(256, 'n') << "The name is longer than the system allows";
    QString deep;
    for (int part = 0; part < 20; ++part) {
        // Each part has 250 letters and so is within the limit for a name, but 20 of them with
        // their slashes make 5,020 bytes, more than the 4,096 Linux allows for a path.
        deep += QString(250, QChar('a' + part)) + '/';
    }
    QTest::newRow("path past the system's limit") << deep + "t.txt"
                                                  << "The path is longer than the system allows";
}

void TestFileStore::longNames()
{
    QFETCH(QString, relative);
    QFETCH(QString, reason);
    const QString path = file(relative);
    if (reason.isEmpty()) {
        TestFiles::write(path, "old");
        // A temporary name formed by adding to this one would pass the limit for names, so the
        // longest allowed name has to be tried with a whole save.
        WriteFileText(Text("new"), path);
        QCOMPARE(TestFiles::read(path), QByteArray("new"));
        QCOMPARE(ReadFileText(path), Text("new"));
        QCOMPARE(TestFiles::names(m_dir->path()), QStringList{relative});
        return;
    }
    try {
        WriteFileText(Text("new"), path);
        QFAIL("the write passed");
    } catch (const FileError& error) {
        QCOMPARE(error.reason(), reason);
    }
    QStringList reports;
    QVERIFY(ReadFileText(path, [&](const QString& message) { reports.append(message); }).isEmpty());
    // A read of such a path reports the true reason, followed by the path, in place of the usual
    // message that the file cannot be found; the write throws the same reason.
    QCOMPARE(reports, QStringList{reason + ": " + path});
}

// Goes through successful reads and saves and through several ways to fail, since a descriptor is
// most easily left open where a function ends early. Three rounds make even a single leak per
// round add up in the final count.
void TestFileStore::noFileStaysOpen()
{
    TestFiles::write(file("t.txt"), "text");
    TestFiles::write(file("ro.txt"), "text");
    setMode(file("ro.txt"), 0444);
    const int before = openFileCount();
    for (int round = 0; round < 3; ++round) {
        QCOMPARE(ReadFileText(file("t.txt")), Text("text"));
        QVERIFY(ReadFileText(file("missing.txt")).isEmpty());
        WriteFileText(Text("text"), file("t.txt"));
        QVERIFY_THROWS_EXCEPTION(FileError, WriteFileText(Text("x"), file("ro.txt")));
        QVERIFY_THROWS_EXCEPTION(FileError, WriteFileText(Text("x"), file("no/t.txt")));
        {
            SmallFileSystem limit(SmallFileSystem::Kind::FileSizeLimit);
            // One byte more than the limit allows, so the write starts and is then cut short, with
            // the new file already open.
            QVERIFY_THROWS_EXCEPTION(FileError, WriteFileText(Text(SmallFileSystem::Capacity + 1, 'x'), file("t.txt")));
        }
        setMode(file("ro.txt"), 0);
        {
            // The block ends the change of user before the mode is set back, which needs the
            // rights of the file's owner.
            AsOrdinaryUser user;
            QVERIFY_THROWS_EXCEPTION(FileError, ReadFileText(file("ro.txt")));
        }
        setMode(file("ro.txt"), 0444);
    }
    QCOMPARE(openFileCount(), before);
}

void TestFileStore::groupIsPutInPlaceWithoutMemoryForItsThread()
{
    TestFiles::write(file("a.txt"), "old a");
    TestFiles::write(file("b.txt"), "old b");
    Folder folder(m_dir->path());
    for (const QByteArray name : {"a.txt", "b.txt"}) {
        FileIdentity identity;
        // The read hands out the identity of the file along with its content, and replaceLater
        // takes it back, tying the replacement to the file that was read. "old a" gives "new a":
        // the last letter shows that each file got the text made from its own content.
        const Text text = folder.read(name, &identity);
        folder.replaceLater("new " + text.right(1), name, identity);
    }
    {
        // The state of the thread that would put the group in place is the
        // first thing the commit allocates.
        const FailingAllocation allocation(1);
        folder.commitLater();
        QVERIFY(allocation.failed());
    }
    QStringList done;
    // Called once for each file of the group, with a null failure where it was replaced. A failure
    // would add its reason to the name, so the plain names in the list below mean that both
    // succeeded.
    folder.commit([&](const QByteArray& name, const FileError* failure) {
        done.append(QString::fromLatin1(name) + (failure ? ": " + failure->reason() : QString()));
    });
    QCOMPARE(done, (QStringList{"a.txt", "b.txt"}));
    QCOMPARE(TestFiles::read(file("a.txt")), QByteArray("new a"));
    QCOMPARE(TestFiles::read(file("b.txt")), QByteArray("new b"));
    QCOMPARE(TestFiles::names(m_dir->path()), (QStringList{"a.txt", "b.txt"}));
}

void TestFileStore::batchLeavesAnothersFileInASharedFolder()
{
    const QString missing = TestUsers::ensure();
    if (!missing.isEmpty()) {
        QSKIP(qPrintable(missing));
    }
    // Mallory's file in a folder open to everyone, converted by another user.
    QVERIFY(QDir(m_dir->path()).mkdir("shared"));
    setMode(file("shared"), 01777);
    TestFiles::write(file("shared/planted.txt"), "plain");
    chownPath(file("shared/planted.txt"), TestUsers::bob().uid, TestUsers::bob().gid);
    // Everyone may read and write the file by its mode, so the refusal can come only from whose
    // file it is and where it lies.
    setMode(file("shared/planted.txt"), 0666);
    AsOrdinaryUser user;
    Folder folder(file("shared"));
    FileIdentity identity;
    QCOMPARE(folder.read("planted.txt", &identity), Text("plain"));
    try {
        // The refusal comes when the file is handed over, not at the commit, so the group stays
        // empty and the commit below must call back for no file.
        folder.replaceLater("enciphered", "planted.txt", identity);
        QFAIL("the file was replaced");
    } catch (const FileError& error) {
        QCOMPARE(error.reason(), PlantedFile);
    }
    folder.commit([](const QByteArray&, const FileError*) { QFAIL("a file was left waiting"); });
    QCOMPARE(TestFiles::read(file("shared/planted.txt")), QByteArray("plain"));
    QCOMPARE(TestFiles::names(file("shared")), QStringList{"planted.txt"});
}

void TestFileStore::killedWriteLeavesOldOrNew_data()
{
    QTest::addColumn<bool>("inPlace");
    QTest::newRow("renamed over") << false;
    // A second name keeps the file from being replaced by a new one.
    QTest::newRow("written in place") << true;
}

void TestFileStore::killedWriteLeavesOldOrNew()
{
    QFETCH(bool, inPlace);
    const QString target = file("big.txt");
    const auto writer = [&](quint32 seed) {
        auto process = std::make_unique<QProcess>();
        process->start(QCoreApplication::applicationFilePath(),
                       {QStringLiteral("--write"), target, QString::number(seed)});
        return process;
    };
    // The loop ends when a whole line has come, or when ten seconds pass or the output ends
    // without one; the comparison then fails. The writer prints the line once its text is ready,
    // so what follows is the write alone.
    const auto awaitWriting = [](QProcess& process) {
        while (!process.canReadLine() && process.waitForReadyRead(10000)) { }
        return process.readLine() == "writing\n";
    };
    if (inPlace) {
        TestFiles::write(target, "first");
        QVERIFY(::link(QFile::encodeName(target).constData(), QFile::encodeName(file("second.txt")).constData()) == 0);
    }
    // One whole write first, to time it.
    QElapsedTimer clock;
    auto first = writer(0);
    QVERIFY(awaitWriting(*first));
    clock.start();
    QVERIFY(first->waitForFinished(30000));
    QCOMPARE(first->exitCode(), 0);
    // The time in microseconds, at least 1,000, so that the bounds for the random waits below
    // never come to 0.
    const qint64 duration = std::max<qint64>(clock.nsecsElapsed() / 1000, 1000);
    // The last whole content known to be in the target. After each kill the file must hold this,
    // the new text, or a mixture for which a copy of this exists.
    Text current = killText(0);
    QCOMPARE(TestFiles::read(target), current);

    QRandomGenerator random(42);
    int cutShort = 0;
    int recovered = 0;
    // Under load a write may take much less than the one timed: more kills
    // then, until one has landed before its write was done.
    constexpr int Kills = 12;
    constexpr int MostKills = 60;
    int kills = 0;
    // Seeds start at 1 because text 0 is already in the file; each round thus writes something
    // new, and old and new can be told apart. The loop makes at least 12 kills and goes on, up to
    // 60, only while none has come before the end of a write.
    for (quint32 seed = 1; kills < Kills || (cutShort + recovered == 0 && kills < MostKills); ++seed, ++kills) {
        auto process = writer(seed);
        QVERIFY(awaitWriting(*process));
        if (inPlace && seed % 2 == 0) {
            // Half of these kills wait for the file's first bytes to change,
            // so that they land while it is being written over.
            const auto overwriting = [&] {
                QFile file(target);
                return file.open(QIODevice::ReadOnly) && file.read(4096) != current.left(4096);
            };
            QElapsedTimer waited;
            waited.start();
            while (!overwriting() && waited.elapsed() < 10000 && process->state() == QProcess::Running) {
                std::this_thread::sleep_for(std::chrono::microseconds(200));
            }
            // Waits up to an eighth of the measured time after the first change: for a write of
            // 80,000 microseconds, less than 10,000 more, which is likely to fall within the
            // writing.
            std::this_thread::sleep_for(std::chrono::microseconds(random.bounded(duration / 8)));
        } else {
            // Up to one and a half times the measured time, below 120,000 microseconds in the same
            // example, so that some kills come early and others after the write has finished.
            std::this_thread::sleep_for(std::chrono::microseconds(random.bounded(duration * 3 / 2)));
        }
        // The process is ended by a signal that it cannot catch, so no clean-up of its own can run
        // and the file stays just as it was at that moment.
        process->kill();
        QVERIFY(process->waitForFinished(10000));
        const Text found = TestFiles::read(target);
        const QList<QByteArray> copies = TestFiles::recoveryCopies(target);
        if (found != current && found != killText(seed)) {
            // Cut in the middle of an in-place write: the former content is in its copy.
            QVERIFY2(copies.contains(current), "a killed write left neither the old nor the new content, nor a copy");
            // On the file's own disk, hidden beside it and private, and found by the next start.
            const QList<KeptCopy> kept = FindKeptCopies();
            QCOMPARE(kept.size(), 1);
            QCOMPARE(kept[0].file, target);
            QCOMPARE(QFileInfo(kept[0].copy).path(), m_dir->path());
            QVERIFY(QFileInfo(kept[0].copy).fileName().startsWith('.'));
            QCOMPARE(modeOf(kept[0].copy), mode_t(0600));
            // Puts the former content back, so that the next round begins with a whole file again
            // and current stays true.
            TestFiles::write(target, current);
            ++recovered;
        } else if (found == current) {
            ++cutShort;
        } else {
            // The write was done before the kill, so its text is the old content of the next
            // round.
            current = found;
        }
        // A copy may be left whichever way the kill fell. It has to go before the next round,
        // where the check for exactly one kept copy would count it too.
        TestFiles::removeRecoveryCopies();
        if (inPlace) {
            // Both names must still show one content; a save that had replaced the file would have
            // parted them.
            QCOMPARE(TestFiles::read(file("second.txt")), current);
        }
    }
    qInfo("%d kills: %d left the old content, %d the new one, %d the old one in its copy only",
          kills,
          cutShort,
          kills - cutShort - recovered,
          recovered);
    // If each write had finished before its kill, the checks would have seen whole new files only
    // and shown nothing about an interrupted write.
    QVERIFY2(cutShort + recovered > 0, "no kill landed before a write was done");
}

// The writer process of killedWriteLeavesOldOrNew.
int writeForKilling(const QString& path, quint32 seed)
{
    // The text is made before the line is printed, as making 32 MiB takes time that would
    // otherwise count as writing.
    const Text text = killText(seed);
    std::fputs("writing\n", stdout);
    // Output into a pipe is buffered, so without the flush the line would arrive only when the
    // process ends, and the test would wait for the whole write.
    std::fflush(stdout);
    WriteFileText(text, path);
    return 0;
}

// The saver run as another user by writeAsAnotherUser: prints why a save failed.
int saveAs(const QString& path, const QString& text)
{
    // The reason on standard output and the exit code 1 are what the parent gets as the outcome; a
    // successful save prints nothing and gives 0.
    try {
        WriteFileText(text.toLatin1(), path);
        return 0;
    } catch (const FileError& error) {
        std::fputs(error.reason().toUtf8().constData(), stdout);
        return 1;
    }
}

// The two child modes are handled before Qt Test sees the arguments, which it would take for
// options or test names of its own. Both need exactly three arguments after the program's name;
// anything else starts the tests.
int main(int argc, char** argv)
{
    if (argc == 4 && qstrcmp(argv[1], "--save") == 0) {
        return saveAs(QString::fromLocal8Bit(argv[2]), QString::fromLocal8Bit(argv[3]));
    }
    if (argc == 4 && qstrcmp(argv[1], "--write") == 0) {
        return writeForKilling(QString::fromLocal8Bit(argv[2]), QByteArray(argv[3]).toUInt());
    }
    QCoreApplication app(argc, argv);
    TestFileStore test;
    return QTest::qExec(&test, argc, argv);
}

#include "TestFileStore.moc"
