/*
 * Pins the cipher's arithmetic, its use of the key and its dealings with the pump. Small tables
 * fix the expected codes by hand, while larger inputs are compared with referenceEncrypt, a plain
 * restatement of the rules, or sent through both directions and back. CountingPump supplies the
 * callback that a run turns as it works; its count shows whether the run pumped, and a pump that
 * returns false ends the run early with nothing.
 */
#include "cipher/Cipher.h"
#include "tests/support/TestFiles.h"

#include <QTest>

namespace {

Text bytes(std::initializer_list<int> codes)
{
    Text text;
    for (const int code : codes) {
        text.append(static_cast<char>(code));
    }
    return text;
}

// A pump that counts its turns and lets the run go on.
struct CountingPump
{
    int turns = 0;
    // The callback holds a pointer to this counter, so the counter must outlive each run it is
    // handed to and must not be moved meanwhile.
    EventPump pump()
    {
        return [this] {
            ++turns;
            return true;
        };
    }
};

// The rules applied one character at a time, as a reference.
Text referenceEncrypt(const Text& text, const Key& key)
{
    Text result;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const int p = static_cast<unsigned char>(text[i]);
        // The casts to unsigned keep code 200 from being read as -56 where char is signed. The key
        // must not be empty, since the index is taken modulo its length.
        int c = p + static_cast<unsigned char>(key[i % key.size()]);
        // Subtracting 255 rather than 256 folds 256 to 510 onto 1 to 255, so a non-zero code never
        // turns into 0.
        if (c > 255) {
            c -= 255;
        }
        // Code 0 stays 0 under any key, and since nothing else maps to 0, deciphering can tell it
        // apart.
        result.append(static_cast<char>(p == 0 ? 0 : c));
    }
    return result;
}

} // namespace

class TestCipher : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void emptyInputs_data();
    void emptyInputs();
    void boundaries_data();
    void boundaries();
    void keyIsUsedCyclicallyFromItsStart();
    void matchesReferenceOnEveryPair();
    void roundTrips_data();
    void roundTrips();
    void restartsKeyOnEveryCall();
    void pumpsWhileRunning();
    void stopsWhenThePumpSaysSo();
    void nestedRunsDoNotDisturbEachOther();
    void readsPiecesInPlace();
};

void TestCipher::emptyInputs_data()
{
    QTest::addColumn<Text>("text");
    QTest::addColumn<Key>("key");
    QTest::newRow("empty text") << Text() << Key("k");
    QTest::newRow("empty key") << Text("abc") << Key();
    QTest::newRow("both empty") << Text() << Key();
}

void TestCipher::emptyInputs()
{
    QFETCH(Text, text);
    QFETCH(Key, key);
    CountingPump counter;
    QCOMPARE(EncryptText(text, key, counter.pump()), Text());
    QCOMPARE(DecryptText(text, key, counter.pump()), Text());
    // Empty input must return before the pump is turned even once.
    QCOMPARE(counter.turns, 0);
}

void TestCipher::boundaries_data()
{
    QTest::addColumn<int>("plain");
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("cipher");
    // Each row is checked both ways: except for code 0, cipher less key must lead back to plain,
    // with 255 added when the difference is below 1.
    QTest::newRow("sum 255 stays") << 200 << 55 << 255;
    QTest::newRow("sum 256 gives 1") << 200 << 56 << 1;
    // 510 - 255 = 255; deciphering meets 255 - 255 = 0, which must become 255, since 0 is kept for
    // code 0.
    QTest::newRow("largest sum 510") << 255 << 255 << 255;
    QTest::newRow("200 by 100") << 200 << 100 << 45;
    QTest::newRow("difference 1 stays") << 1 << 0 << 1;
    QTest::newRow("difference 0 gives 255") << 255 << 0 << 255;
    QTest::newRow("key 255 is neutral") << 77 << 255 << 77;
    QTest::newRow("key 0 is neutral") << 77 << 0 << 77;
    QTest::newRow("smallest difference -254") << 1 << 255 << 1;
    QTest::newRow("line feed shifts") << 10 << 3 << 13;
    QTest::newRow("code 0 passes through") << 0 << 42 << 0;
}

void TestCipher::boundaries()
{
    QFETCH(int, plain);
    QFETCH(int, key);
    QFETCH(int, cipher);
    CountingPump counter;
    QCOMPARE(EncryptText(bytes({plain}), bytes({key}), counter.pump()), bytes({cipher}));
    QCOMPARE(DecryptText(bytes({cipher}), bytes({key}), counter.pump()), bytes({plain}));
}

void TestCipher::keyIsUsedCyclicallyFromItsStart()
{
    CountingPump counter;
    QCOMPARE(EncryptText(bytes({1, 1, 1, 1, 1}), bytes({1, 2}), counter.pump()), bytes({2, 3, 2, 3, 2}));
    // Only the first n key characters of a longer key are used.
    QCOMPARE(EncryptText(bytes({1, 1}), bytes({5, 6, 7, 8}), counter.pump()), bytes({6, 7}));
}

void TestCipher::matchesReferenceOnEveryPair()
{
    // Every text code against every key code, with key lengths that do and do
    // not divide the chunk size.
    Text text;
    Key key;
    // Text and key grow in step to 65536 codes each, so position i pairs text code i / 256 with
    // key code i % 256.
    for (int p = 0; p < 256; ++p) {
        for (int k = 0; k < 256; ++k) {
            text.append(static_cast<char>(p));
            key.append(static_cast<char>(k));
        }
    }
    CountingPump counter;
    QCOMPARE(EncryptText(text, key, counter.pump()), referenceEncrypt(text, key));
    // 4099 does not divide 65536, so the last pass through the key is cut short.
    const Key odd = TestFiles::randomBytes(4099, 7);
    QCOMPARE(EncryptText(text, odd, counter.pump()), referenceEncrypt(text, odd));
    // A key longer than the text, over many chunks, is read in place.
    const Key longer = TestFiles::randomBytes(text.size() + 4099, 8);
    QCOMPARE(EncryptText(text, longer, counter.pump()), referenceEncrypt(text, longer));
    QCOMPARE(DecryptText(EncryptText(text, longer, counter.pump()), longer, counter.pump()), text);
    QCOMPARE(DecryptText(EncryptText(text, key, counter.pump()), key, counter.pump()), text);
}

void TestCipher::roundTrips_data()
{
    QTest::addColumn<Text>("text");
    QTest::addColumn<Key>("key");
    QTest::newRow("one-character key") << TestFiles::randomBytes(1000, 1) << Key("x");
    QTest::newRow("blank key") << Text("Dear diary\r\n\ttoday\r\n") << Key("   ");
    QTest::newRow("key longer than text") << TestFiles::randomBytes(10, 2) << TestFiles::randomBytes(100, 3);
    QTest::newRow("long text, odd key") << TestFiles::randomBytes(200000, 4) << TestFiles::randomBytes(37, 5);
    QTest::newRow("every code, key of every code")
        << TestFiles::randomBytes(70000, 8) << TestFiles::randomBytes(256, 9);
}

void TestCipher::roundTrips()
{
    QFETCH(Text, text);
    QFETCH(Key, key);
    CountingPump counter;
    const Text enciphered = EncryptText(text, key, counter.pump());
    QCOMPARE(enciphered.size(), text.size());
    QCOMPARE(DecryptText(enciphered, key, counter.pump()), text);
    // The other order must work too: arbitrary bytes deciphered first come back when enciphered,
    // so neither direction loses a code.
    QCOMPARE(EncryptText(DecryptText(text, key, counter.pump()), key, counter.pump()), text);
}

void TestCipher::restartsKeyOnEveryCall()
{
    const Text text = TestFiles::randomBytes(1000, 11);
    const Key key("abc");
    CountingPump counter;
    // With a three-character key, a piece of 300 ends where the key starts over; after 301 the
    // whole run stands at 'b' while a fresh call starts at 'a'.
    const Text whole = EncryptText(text, key, counter.pump());
    // A first piece of a multiple of the key's length joins seamlessly...
    QCOMPARE(EncryptText(text.left(300), key, counter.pump()) + EncryptText(text.mid(300), key, counter.pump()), whole);
    // ...any other does not.
    QVERIFY(EncryptText(text.left(301), key, counter.pump()) + EncryptText(text.mid(301), key, counter.pump())
            != whole);
}

void TestCipher::pumpsWhileRunning()
{
    CountingPump counter;
    EncryptText(Text("a"), Key("k"), counter.pump());
    QCOMPARE(counter.turns, 1);
    // A run long enough to take more than a few milliseconds pumps again.
    counter.turns = 0;
    EncryptText(TestFiles::randomBytes(64 * 1024 * 1024, 12), Key("key"), counter.pump());
    // Only a lower bound, because how often a run pumps depends on how long it takes.
    QVERIFY(counter.turns >= 2);
}

void TestCipher::stopsWhenThePumpSaysSo()
{
    int turns = 0;
    const Text result = DecryptText(TestFiles::randomBytes(1 << 20, 13), Key("k"), [&turns] {
        ++turns;
        return false;
    });
    // The run ends at the first refusal and hands back nothing, not the part done so far.
    QCOMPARE(turns, 1);
    QVERIFY(result.isEmpty());
}

void TestCipher::nestedRunsDoNotDisturbEachOther()
{
    const Text outer = TestFiles::randomBytes(100000, 14);
    const Text inner = TestFiles::randomBytes(50000, 15);
    Text innerResult;
    int depth = 0;
    // Named by type, not auto, so that the lambda can capture the pump it belongs to and pass it
    // to the inner run.
    EventPump pump = [&]() -> bool {
        // Only the first turn starts the inner run; later turns find depth above 0 and just
        // return, or the nesting would never end.
        if (depth++ == 0) {
            innerResult = EncryptText(inner, Key("inner"), pump);
        }
        return true;
    };
    const Text outerResult = EncryptText(outer, Key("outer key"), pump);
    QCOMPARE(outerResult, referenceEncrypt(outer, Key("outer key")));
    QCOMPARE(innerResult, referenceEncrypt(inner, Key("inner")));
}

// Pieces of every length, short ones between long ones, and a text long enough
// for its result to be faulted in beside the run: the key runs on across the
// pieces' edges as it does through one text.
void TestCipher::readsPiecesInPlace()
{
    const Text text = TestFiles::randomBytes(24 * 1024 * 1024 + 7, 16);
    // The inner edges fall at key positions 1, 2, 5, 11, 12, 11 and 16 of 17, so a key restarted
    // at a piece would show.
    const std::vector<qsizetype> edges{0, 1, 2, 5, 70000, 70001, 9 * 1024 * 1024 + 3, text.size() - 1, text.size()};
    std::vector<TextPieces::Span> spans;
    for (size_t i = 1; i < edges.size(); ++i) {
        // Spans point into text's own buffer, so text must stay alive and unchanged while the
        // pieces are read.
        spans.push_back({text.constData() + edges[i - 1], edges[i] - edges[i - 1]});
    }
    const TextPieces pieces(spans, {});
    const Key key("a key of 17 chars");
    CountingPump counter;
    const Text encrypted = EncryptText(pieces, key, counter.pump());
    QCOMPARE(encrypted, referenceEncrypt(text, key));
    QCOMPARE(DecryptText(pieces, key, counter.pump()), DecryptText(text, key, counter.pump()));
    QCOMPARE(DecryptText(encrypted, key, counter.pump()), text);
}

QTEST_GUILESS_MAIN(TestCipher)
#include "TestCipher.moc"
