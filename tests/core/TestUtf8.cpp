#include "core/Utf8.h"
#include "tests/support/FailingAllocation.h"

#include <QRandomGenerator>
#include <QTest>
#include <algorithm>
#include <thread>

namespace {

// Unicode's table of well-formed byte sequences, row by row: the ranges of each byte.
struct WellFormed
{
    int length;
    unsigned char low[4];
    unsigned char high[4];
};
constexpr WellFormed Rows[] = {
    {1, {0x00}, {0x7F}},
    {2, {0xC2, 0x80}, {0xDF, 0xBF}},
    {3, {0xE0, 0xA0, 0x80}, {0xE0, 0xBF, 0xBF}},
    {3, {0xE1, 0x80, 0x80}, {0xEC, 0xBF, 0xBF}},
    {3, {0xED, 0x80, 0x80}, {0xED, 0x9F, 0xBF}},
    {3, {0xEE, 0x80, 0x80}, {0xEF, 0xBF, 0xBF}},
    {4, {0xF0, 0x90, 0x80, 0x80}, {0xF0, 0xBF, 0xBF, 0xBF}},
    {4, {0xF1, 0x80, 0x80, 0x80}, {0xF3, 0xBF, 0xBF, 0xBF}},
    {4, {0xF4, 0x80, 0x80, 0x80}, {0xF4, 0x8F, 0xBF, 0xBF}},
};

// The count as Unicode defines it, read straight from that table: at each
// point the longest start of a row the bytes match is a character where it is
// the whole row, else a malformed sequence (its maximal subpart, or the one byte).
qsizetype referenceErrors(QByteArrayView bytes)
{
    qsizetype errors = 0;
    for (qsizetype i = 0; i < bytes.size();) {
        int longest = 0;
        bool whole = false;
        for (const WellFormed& row : Rows) {
            int n = 0;
            while (n < row.length && i + n < bytes.size() && static_cast<unsigned char>(bytes[i + n]) >= row.low[n]
                   && static_cast<unsigned char>(bytes[i + n]) <= row.high[n]) {
                ++n;
            }
            whole = whole || n == row.length;
            longest = std::max(longest, n);
        }
        errors += whole ? 0 : 1;
        i += std::max(longest, 1);
    }
    return errors;
}

// Characters of each length, for valid text around malformed bytes.
const QByteArray Characters[] = {"a", "\xC3\xA9", "\xD0\xB6", "\xE2\x82\xAC", "\xE4\xBD\xA0", "\xF0\x9F\x98\x80"};

// Valid text of at least the size: the first few characters in turn, from the
// one at first on; the first alone is ASCII.
QByteArray validText(qsizetype size, int first, int characters)
{
    QByteArray text;
    for (int n = 0; text.size() < size; ++n) {
        text += Characters[(first + n) % characters];
    }
    return text;
}

// Long enough that errorsIn shares it out among threads.
constexpr qsizetype Long = 9 * 1024 * 1024;

// Bytes of every kind: characters of each length, each kind of malformed
// sequence, runs of continuations after characters and alone.
QByteArray everyKind()
{
    return QByteArray("x")
        + QByteArray::fromHex("c3a9 e282ac f09f9880 f48fbfbf ee8080 ed9fbf"
                              "c0af e080af f08080af ed a080 f4908080 f5 ff fe"
                              "80 8080 808080 80808080 c3a9808080 f09f988080808080"
                              "c3 41 e282 41 f09f98 41 e282 c3a9 f09f e282ac e080 f080 ed a0 f4 90 e1 80 e2")
        + "\xC3";
}

} // namespace

class TestUtf8 : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void countsMalformedSequencesAsUnicodeDoes_data();
    void countsMalformedSequencesAsUnicodeDoes();
    void randomBytesCountAsTheTableDoes();
    void threadsCountAsOneReadingDoes();
    void threadsShortOfMemoryStillCount_data();
    void threadsShortOfMemoryStillCount();
    void sequenceAtReadsOneCharacter_data();
    void sequenceAtReadsOneCharacter();
    void localesNameTheirCharacterSet_data();
    void localesNameTheirCharacterSet();
};

void TestUtf8::countsMalformedSequencesAsUnicodeDoes_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<int>("errors");
    const auto row = [](const char* name, const char* hex, int errors) {
        QTest::newRow(name) << QByteArray::fromHex(hex) << errors;
    };
    row("nothing", "", 0);
    row("ASCII", "48656c6c6f0a7f00", 0);
    row("two bytes", "c3a9", 0);
    row("three bytes", "e282ac", 0);
    row("four bytes", "f09f9880", 0);
    row("U+0080 and U+07FF", "c280dfbf", 0);
    row("U+0800 and U+FFFF", "e0a080efbfbf", 0);
    row("U+D7FF and U+E000, around the surrogates", "ed9fbfee8080", 0);
    row("U+10000 and U+10FFFF", "f0908080f48fbfbf", 0);
    row("overlong two bytes", "c0af", 2);
    row("overlong two bytes, highest", "c1bf", 2);
    row("overlong three bytes", "e080af", 3);
    row("overlong three bytes, highest", "e09fbf", 3);
    row("overlong four bytes", "f08080af", 4);
    row("overlong four bytes, highest", "f08fbfbf", 4);
    row("surrogate, lowest", "eda080", 3);
    row("surrogate, highest", "edbfbf", 3);
    row("surrogate pair", "eda080edb080", 6);
    row("beyond U+10FFFF", "f4908080", 4);
    row("lead F5", "f5808080", 4);
    row("lead F7", "f7bfbfbf", 4);
    row("five bytes", "f888808080", 5);
    row("six bytes", "fc8480808080", 6);
    row("F5 alone", "f5", 1);
    row("FE and FF", "feff", 2);
    row("lone continuation", "80", 1);
    row("lone continuations", "80bf8080bf", 5);
    row("continuations after a character", "c3a9808080", 3);
    row("continuations after four bytes", "f09f9880808080", 3);
    row("two of three at the end", "e282", 1);
    row("three of four at the end", "f09f98", 1);
    row("a lead at the end", "c3", 1);
    row("two of three before ASCII", "e28241", 1);
    row("three of four before ASCII", "f09f9841", 1);
    row("a lead before ASCII", "c341", 1);
    row("two of three before a character", "e282c3a9", 1);
    row("two of four before a character", "f09fe282ac", 1);
    row("E0 before a continuation it cannot take", "e080", 2);
    row("ED before a continuation it cannot take", "eda0", 2);
    row("F0 before a continuation it cannot take", "f080", 2);
    row("F4 before a continuation it cannot take", "f490", 2);
    // Unicode's own example of maximal subparts.
    row("Unicode's example", "61f18080e180c262806380bf64", 6);
}

// Each case alone and amid valid text, ASCII or of characters of every length,
// at every offset, so that it falls across the blocks that bytes are read in;
// characters around a sequence change no count.
void TestUtf8::countsMalformedSequencesAsUnicodeDoes()
{
    QFETCH(QByteArray, bytes);
    QFETCH(int, errors);
    QCOMPARE(referenceErrors(bytes), errors);
    QCOMPARE(Utf8::errorsIn(bytes), errors);
    QCOMPARE(Utf8::isValid(bytes), errors == 0);
    for (const int characters : {1, int(std::size(Characters))}) {
        for (int before = 0; before <= 100; ++before) {
            for (int after : {0, 1, 40}) {
                const QByteArray amid = validText(before, 0, characters) + bytes + validText(after, 1, characters);
                QVERIFY2(Utf8::errorsIn(amid) == errors, amid.toHex(' ').constData());
            }
        }
    }
}

// Random bytes, pieces of sequences and runs of ASCII, and valid text with a
// malformed piece now and then, of every length up to a few blocks and long
// enough for threads, against the count from the table.
void TestUtf8::randomBytesCountAsTheTableDoes()
{
    QRandomGenerator random(20);
    const QByteArray kinds = everyKind();
    int mostlyValid = 0;
    const auto randomText = [&](qsizetype size) {
        QByteArray text;
        while (text.size() < size) {
            const int kind = random.bounded(mostlyValid);
            if (kind >= 5) {
                text += Characters[random.bounded(int(std::size(Characters)))];
                continue;
            }
            if (kind < 2) {
                text += static_cast<char>(random.bounded(256));
            } else if (kind == 2) {
                // Runs of ASCII, so that a sequence left open meets whole blocks of it.
                text += QByteArray(random.bounded(80), 'a');
            } else {
                const qsizetype from = random.bounded(kinds.size());
                text += kinds.mid(from, random.bounded(1, 8));
            }
        }
        return text.left(size);
    };
    for (const int kinds : {5, 200}) {
        mostlyValid = kinds;
        for (int size = 0; size < 300; ++size) {
            for (int n = 0; n < 20; ++n) {
                const QByteArray text = randomText(size);
                QVERIFY2(Utf8::errorsIn(text) == referenceErrors(text), text.toHex(' ').constData());
            }
        }
        const QByteArray text = randomText(Long);
        QCOMPARE(Utf8::errorsIn(text), referenceErrors(text));
    }
}

// A long text is shared out in parts cut where sequences start; with the bytes
// of every kind repeated after one more byte of ASCII each time, the cuts fall
// at every point of them: inside characters, inside malformed sequences, inside
// runs of continuations. The count is what one reading of them gives.
void TestUtf8::threadsCountAsOneReadingDoes()
{
    const QByteArray kinds = everyKind();
    const qsizetype repeats = Long / kinds.size();
    const qsizetype expected = repeats * referenceErrors(kinds);
    const QByteArray ascii(kinds.size(), 'a');
    const QByteArray text = ascii + kinds.repeated(repeats) + ascii;
    for (qsizetype shift = 0; shift < kinds.size(); ++shift) {
        // shift bytes of ASCII before the repeats, the rest of them after.
        const QByteArrayView shifted = QByteArrayView(text).sliced(kinds.size() - shift, (repeats + 1) * kinds.size());
        QVERIFY2(Utf8::errorsIn(shifted) == expected, qPrintable(QString("shifted by %1").arg(shift)));
    }
}

void TestUtf8::threadsShortOfMemoryStillCount_data()
{
    QTest::addColumn<int>("failing");
    // Each thread started allocates its state; any of them may fail.
    for (int failing = 1; failing <= 3; ++failing) {
        QTest::addRow("allocation %d fails", failing) << failing;
    }
}

void TestUtf8::threadsShortOfMemoryStillCount()
{
    QFETCH(int, failing);
    if (std::thread::hardware_concurrency() < 4) {
        QSKIP("fewer than four processors: the text is not shared among three threads");
    }
    const QByteArray kinds = everyKind();
    const QByteArray text = kinds.repeated(Long / kinds.size());
    const qsizetype expected = Long / kinds.size() * referenceErrors(kinds);
    const FailingAllocation allocation(failing);
    QCOMPARE(Utf8::errorsIn(text), expected);
    QVERIFY(allocation.failed());
}

void TestUtf8::sequenceAtReadsOneCharacter_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<int>("length");
    QTest::addColumn<uint>("character");
    const auto row = [](const char* name, const char* hex, int length, uint character) {
        QTest::newRow(name) << QByteArray::fromHex(hex) << length << character;
    };
    row("nothing", "", 0, 0);
    row("ASCII", "41", 1, 0x41);
    row("NUL", "00", 1, 0);
    row("two bytes, then more", "c3a941", 2, 0xE9);
    row("three bytes", "e282ac", 3, 0x20AC);
    row("four bytes", "f09f9880c3a9", 4, 0x1F600);
    row("U+10FFFF", "f48fbfbf", 4, 0x10FFFF);
    row("U+0800", "e0a080", 3, 0x800);
    row("cut short", "e282", 0, 0);
    row("cut short before ASCII", "e28241", 0, 0);
    row("overlong", "c0af", 0, 0);
    row("surrogate", "eda080", 0, 0);
    row("beyond U+10FFFF", "f4908080", 0, 0);
    row("continuation", "80", 0, 0);
    row("FF", "ff", 0, 0);
}

void TestUtf8::sequenceAtReadsOneCharacter()
{
    QFETCH(QByteArray, bytes);
    QFETCH(int, length);
    QFETCH(uint, character);
    char32_t read = 0;
    QCOMPARE(Utf8::sequenceAt(bytes, &read), length);
    QCOMPARE(Utf8::sequenceAt(bytes), length);
    if (length > 0) {
        QCOMPARE(static_cast<uint>(read), character);
        const auto ucs4 = static_cast<char32_t>(character);
        QCOMPARE(QString::fromUtf8(bytes.left(length)), QString::fromUcs4(&ucs4, 1));
    }
}

void TestUtf8::localesNameTheirCharacterSet_data()
{
    QTest::addColumn<QString>("locale");
    QTest::addColumn<bool>("utf8");
    QTest::newRow("de_DE.UTF-8") << "de_DE.UTF-8" << true;
    QTest::newRow("ru_RU.utf8") << "ru_RU.utf8" << true;
    QTest::newRow("C.UTF-8") << "C.UTF-8" << true;
    QTest::newRow("C") << "C" << true;
    QTest::newRow("POSIX") << "POSIX" << true;
    QTest::newRow("none") << "" << true;
    QTest::newRow("sr_RS.UTF-8@latin") << "sr_RS.UTF-8@latin" << true;
    QTest::newRow("ru_RU.CP1251") << "ru_RU.CP1251" << false;
    QTest::newRow("de_DE.ISO-8859-1") << "de_DE.ISO-8859-1" << false;
    QTest::newRow("de_DE") << "de_DE" << false;
    QTest::newRow("sr_RS@latin") << "sr_RS@latin" << false;
}

void TestUtf8::localesNameTheirCharacterSet()
{
    QFETCH(QString, locale);
    QFETCH(bool, utf8);
    QCOMPARE(Utf8::isLocaleUtf8(locale), utf8);
}

QTEST_GUILESS_MAIN(TestUtf8)
#include "TestUtf8.moc"
