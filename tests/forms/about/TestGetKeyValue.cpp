/*
 * Checks how frmAbout::GetKeyValue turns one stored registry value into text. Each row stores a
 * value in a fake registry, asks for a key and value name, and compares the returned flag, the
 * text left in the caller's variable and the number of keys still open. A value with no bytes has
 * its own test, because that call throws instead of returning.
 */
#include "forms/about/frmAbout.h"
#include "tests/support/PlatformDoubles.h"

#include <QTest>

namespace {

const QByteArray KeyName = "SOFTWARE\\Some Vendor\\Some Key";
const QByteArray ValueName = "Value";
// What the caller's variable holds before the call, so that a text left alone can be told from one
// that was emptied.
const QByteArray Entry = "entry";

} // namespace

class TestGetKeyValue : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void readsByTypeAndSize_data();
    void readsByTypeAndSize();
    void emptyValueEndsWithAnError();
};

// type, data and granted describe what is stored; keyAsked and valueAsked are what is looked up,
// and they differ from the stored names only in the two "missing" rows.
void TestGetKeyValue::readsByTypeAndSize_data()
{
    QTest::addColumn<Registry::Type>("type");
    QTest::addColumn<QByteArray>("data");
    QTest::addColumn<Registry::Access>("granted");
    QTest::addColumn<QByteArray>("keyAsked");
    QTest::addColumn<QByteArray>("valueAsked");
    QTest::addColumn<bool>("read");
    QTest::addColumn<QByteArray>("result");

    const Registry::Access all = Registry::AllAccess;
    auto row = [&](const char* name, Registry::Type type, const QByteArray& data, bool read, const QByteArray& result) {
        QTest::newRow(name) << type << data << all << KeyName << ValueName << read << result;
    };
    // The sizes are given because a bare literal would end at its first NUL.
    row("string ending in NUL", Registry::String, QByteArray("hello\0", 6), true, "hello");
    row("string without NUL", Registry::String, "hello", true, "hello");
    // At most one closing NUL is removed: four bytes go in, and "hi" with one NUL comes out.
    row("two NULs lose one", Registry::String, QByteArray("hi\0\0", 4), true, QByteArray("hi\0", 3));
    row("NUL inside stays", Registry::String, QByteArray("a\0b\0", 4), true, QByteArray("a\0b", 3));
    row("one NUL only", Registry::String, QByteArray("\0", 1), true, "");
    row("1024 bytes", Registry::String, QByteArray(1024, 'x'), true, QByteArray(1024, 'x'));
    // The limit of 1024 counts the closing NUL, so 1023 characters and a NUL just fit.
    row("1024 bytes ending in NUL", Registry::String, QByteArray(1023, 'x') + '\0', true, QByteArray(1023, 'x'));
    row("1025 bytes count as absent", Registry::String, QByteArray(1025, 'x'), false, "");
    // The lowest byte is stored first: 05 01 00 00 is 1 * 256 + 5 = 261. The digits run from the
    // highest byte down, and their number varies: six here, eight in the next row.
    row("number 261", Registry::Dword, QByteArray("\x05\x01\x00\x00", 4), true, "&h000105");
    row("number, last byte first", Registry::Dword, QByteArray("\x78\x56\xab\x12", 4), true, "&h12AB5678");
    // For this type and the next two the call reports success yet does not touch the text, so a
    // caller cannot tell them from a real read by the flag.
    row("expandable string keeps the entry", Registry::ExpandString, QByteArray("%PATH%\0", 7), true, Entry);
    row("string list keeps the entry", Registry::MultiString, QByteArray("a\0b\0\0", 5), true, Entry);
    row("binary keeps the entry", Registry::Binary, "\x01\x02", true, Entry);

    const QByteArray path("/usr/bin/viewer\0", 16);
    // The cast gives the value exactly the column's type, which Qt Test demands; in the rows above
    // the lambda's parameter does this.
    QTest::newRow("key missing") << Registry::Type(Registry::String) << path << all << QByteArray("SOFTWARE\\Absent")
                                 << ValueName << false << QByteArray();
    QTest::newRow("value missing") << Registry::Type(Registry::String) << path << all << KeyName << QByteArray("Other")
                                   << false << QByteArray();
    // The open asks for reading with the rights to set values and create
    // subkeys and links: a key granting exactly those opens, any less refuses.
    QTest::newRow("asked rights granted") << Registry::Type(Registry::String) << path << Registry::Access(0x2003F)
                                          << KeyName << ValueName << true << QByteArray("/usr/bin/viewer");
    QTest::newRow("read rights only") << Registry::Type(Registry::String) << path << Registry::Access(Registry::Read)
                                      << KeyName << ValueName << false << QByteArray();
    // Takes a single right out of the full set, to show that one missing right is enough for a
    // refusal.
    QTest::newRow("no right to create links")
        << Registry::Type(Registry::String) << path << Registry::Access(0x2003F & ~Registry::CreateLink) << KeyName
        << ValueName << false << QByteArray();
}

void TestGetKeyValue::readsByTypeAndSize()
{
    QFETCH(Registry::Type, type);
    QFETCH(QByteArray, data);
    QFETCH(Registry::Access, granted);
    QFETCH(QByteArray, keyAsked);
    QFETCH(QByteArray, valueAsked);
    QFETCH(bool, read);
    QFETCH(QByteArray, result);

    TestServices services;
    services.registry.setValue(Registry::LocalMachine, KeyName, ValueName, type, data);
    services.registry.setGrantedAccess(Registry::LocalMachine, KeyName, granted);
    Text value = Entry;
    QCOMPARE(frmAbout::GetKeyValue(Registry::LocalMachine, keyAsked, valueAsked, value), read);
    // Failed reads are compared as well: they must empty the text, not leave the entry in it.
    QCOMPARE(value, result);
    QCOMPARE(services.registry.openKeyCount(), 0);
}

void TestGetKeyValue::emptyValueEndsWithAnError()
{
    TestServices services;
    // No bytes at all, unlike the "one NUL only" row, which holds one byte and reads as an empty
    // text.
    services.registry.setValue(Registry::LocalMachine, KeyName, ValueName, Registry::String, {});
    Text value = Entry;
    QVERIFY_THROWS_EXCEPTION(KeyValueError, frmAbout::GetKeyValue(Registry::LocalMachine, KeyName, ValueName, value));
    // The key is closed on this way out too.
    QCOMPARE(services.registry.openKeyCount(), 0);
}

QTEST_MAIN(TestGetKeyValue)
#include "TestGetKeyValue.moc"
