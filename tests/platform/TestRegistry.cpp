/*
 * Checks two registries behind one interface: one filled in memory by the test, and one that
 * answers from the viewer programs found in given folders. Most tests go through readValue, which
 * opens a key, queries one value and closes the key again, and then compare status, type, size and
 * raw bytes. The others call the interface directly, to look at access rights and at handles after
 * closing. The desktop tests build their own folders, so the programs installed on the machine do
 * not matter.
 */
#include "platform/CommandLine.h"
#include "platform/DesktopRegistry.h"
#include "platform/MemoryRegistry.h"
#include "tests/support/Scripts.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

namespace {

const QByteArray KeyName = "SOFTWARE\\Some Vendor\\Some Key";

// Reads one value through the open, query and close calls, as a caller would.
struct Read
{
    Registry::Status status;
    Registry::Type type = 0;
    // Goes in as the room in the buffer and comes back as the length of the data, which may be
    // more than the room.
    std::uint32_t size;
    QByteArray buffer;
};

// A failed open returns at once with an empty buffer and type 0; a failed query still closes the
// key, so neither leaves one open.
Read readValue(Registry& registry, const QByteArray& keyName, const QByteArray& valueName, std::uint32_t bufferSize)
{
    Registry::Key key = 0;
    Read read{registry.RegOpenKeyExA(Registry::LocalMachine, keyName, 0, Registry::Read, &key), 0, bufferSize, {}};
    if (read.status != Registry::Success) {
        return read;
    }
    // The stars make visible which bytes the query wrote and which it left alone.
    read.buffer = QByteArray(int(bufferSize), '*');
    read.status = registry.RegQueryValueExA(key, valueName, &read.type, read.buffer.data(), &read.size);
    registry.RegCloseKey(key);
    return read;
}

} // namespace

class TestRegistry : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void queryFillsTheBufferOrTellsTheSize();
    void missingKeysAndValues();
    void namesIgnoreCase();
    void openIsRefusedBeyondTheGrantedRights();
    void closedKeysCannotBeUsed();
    void desktopNamesTheFirstViewerFound();
    void desktopQuotesAViewerPathWithBlanks();
    void desktopWithoutViewerHoldsNothing();
};

void TestRegistry::queryFillsTheBufferOrTellsTheSize()
{
    MemoryRegistry registry;
    // The length is given because the data holds a zero byte, at which a plain C string would end
    // after one byte.
    registry.setValue(Registry::LocalMachine, KeyName, "Data", Registry::Binary, QByteArray("\x01\x00\x02\x03", 4));

    const Read fits = readValue(registry, KeyName, "Data", 4);
    QCOMPARE(fits.status, Registry::Success);
    QCOMPARE(fits.type, Registry::Binary);
    QCOMPARE(fits.size, 4u);
    QCOMPARE(fits.buffer, QByteArray("\x01\x00\x02\x03", 4));

    const Read roomy = readValue(registry, KeyName, "Data", 6);
    QCOMPARE(roomy.size, 4u);
    // Four bytes are written and the size drops from 6 to 4; the two stars show that nothing is
    // written past the data.
    QCOMPARE(roomy.buffer, QByteArray("\x01\x00\x02\x03**", 6));

    // With room for 3 of 4 bytes nothing is copied, not even a part, and the size tells the caller
    // how much to allocate for a second try.
    const Read tooSmall = readValue(registry, KeyName, "Data", 3);
    QCOMPARE(tooSmall.status, Registry::MoreData);
    QCOMPARE(tooSmall.size, 4u);
    QCOMPARE(tooSmall.buffer, QByteArray("***"));
}

void TestRegistry::missingKeysAndValues()
{
    MemoryRegistry registry;
    registry.setValue(Registry::LocalMachine, KeyName, "Data", Registry::String, "x");
    QCOMPARE(readValue(registry, "SOFTWARE\\Elsewhere", "Data", 16).status, Registry::FileNotFound);
    QCOMPARE(readValue(registry, KeyName, "Other", 16).status, Registry::FileNotFound);
    // Covers both failures: an open that fails must not count as an open key, and the key opened
    // for the missing value has been closed by readValue.
    QCOMPARE(registry.openKeyCount(), 0);
}

void TestRegistry::namesIgnoreCase()
{
    MemoryRegistry registry;
    registry.setValue(Registry::LocalMachine, KeyName, "Path", Registry::String, "x");
    // Both the key and the value name differ in case from what was stored.
    const Read read = readValue(registry, KeyName.toUpper(), "PATH", 16);
    QCOMPARE(read.status, Registry::Success);
    QCOMPARE(read.buffer.left(int(read.size)), QByteArray("x"));
}

void TestRegistry::openIsRefusedBeyondTheGrantedRights()
{
    MemoryRegistry registry;
    registry.setValue(Registry::LocalMachine, KeyName, "Data", Registry::String, "x");
    registry.setGrantedAccess(Registry::LocalMachine, KeyName, Registry::Read);
    Registry::Key key = 0;
    // Read is granted but SetValue is not, so the whole request is refused instead of being cut
    // down to the granted part.
    QCOMPARE(registry.RegOpenKeyExA(Registry::LocalMachine, KeyName, 0, Registry::Read | Registry::SetValue, &key),
             Registry::AccessDenied);
    QCOMPARE(registry.openKeyCount(), 0);
    // Asking for less than was granted succeeds: QueryValue is one of the rights within Read.
    QCOMPARE(registry.RegOpenKeyExA(Registry::LocalMachine, KeyName, 0, Registry::QueryValue, &key), Registry::Success);
    QCOMPARE(registry.openKeyCount(), 1);
}

void TestRegistry::closedKeysCannotBeUsed()
{
    MemoryRegistry registry;
    registry.setValue(Registry::LocalMachine, KeyName, "Data", Registry::String, "x");
    Registry::Key key = 0;
    QCOMPARE(registry.RegOpenKeyExA(Registry::LocalMachine, KeyName, 0, Registry::AllAccess, &key), Registry::Success);
    QCOMPARE(registry.RegCloseKey(key), Registry::Success);
    // The first close ends the handle, so a second close and a query through it are both answered
    // with InvalidHandle.
    QCOMPARE(registry.RegCloseKey(key), Registry::InvalidHandle);
    char buffer[4];
    std::uint32_t size = sizeof buffer;
    QCOMPARE(registry.RegQueryValueExA(key, "Data", nullptr, buffer, &size), Registry::InvalidHandle);
}

void TestRegistry::desktopNamesTheFirstViewerFound()
{
    QTemporaryDir folder;
    QVERIFY(WriteScript(folder.filePath("kinfocenter"), {}));
    // Written after kinfocenter yet expected as the answer, so the order in which the files were
    // made does not decide.
    QVERIFY(WriteScript(folder.filePath("hardinfo"), {}));
    // Not executable, so not a viewer that can run.
    QFile(folder.filePath("hardinfo2")).open(QIODevice::WriteOnly);

    DesktopRegistry registry({QFile::encodeName(folder.path())});
    const Read read = readValue(registry, SysInfoKeyName, SysInfoValueName, 1024);
    QCOMPARE(read.status, Registry::Success);
    QCOMPARE(read.type, Registry::String);
    // The stored string ends in a zero byte, and the size counts it.
    QCOMPARE(read.buffer.left(int(read.size)), QFile::encodeName(folder.filePath("hardinfo")) + '\0');
}

void TestRegistry::desktopQuotesAViewerPathWithBlanks()
{
    QTemporaryDir root;
    const QString folder = root.filePath("system tools");
    QVERIFY(QDir().mkpath(folder));
    QVERIFY(WriteScript(folder + "/cpu-x", {}));

    DesktopRegistry registry({QFile::encodeName(folder)});
    const Read read = readValue(registry, SysInfoKeyName, SysInfoValueName, 1024);
    QCOMPARE(read.buffer.left(int(read.size)), CommandLineOf(folder + "/cpu-x") + '\0');
    // The comparison above takes its expected value from CommandLineOf and would also hold if both
    // left the quotes out, so the quote is checked by itself.
    QVERIFY(read.buffer.startsWith('"'));
}

void TestRegistry::desktopWithoutViewerHoldsNothing()
{
    QTemporaryDir empty;
    DesktopRegistry registry({QFile::encodeName(empty.path())});
    // Without a viewer the value must be missing, not present and empty, so that a caller can tell
    // there is no program to start.
    QCOMPARE(readValue(registry, SysInfoKeyName, SysInfoValueName, 1024).status, Registry::FileNotFound);
    QCOMPARE(readValue(registry, "SOFTWARE\\Microsoft\\Shared Tools Location", "MSINFO", 1024).status,
             Registry::FileNotFound);
}

// These tests need no window system, only files and a core application.
QTEST_GUILESS_MAIN(TestRegistry)
#include "TestRegistry.moc"
