#include "core/Utf8.h"
#include "textarea/CharacterIndex.h"
#include "textarea/ShownText.h"

#include <QRandomGenerator>
#include <QTest>

namespace {

// Mostly well-formed UTF-8 of every length, now and then a stray byte of any kind.
Text randomUtf8(QRandomGenerator& random, qsizetype size)
{
    static const Text characters[] = {"a", " ", "\r\n", "\xC3\xA9", "\xD0\xB6", "\xE4\xB8\xAD", "\xF0\x9F\x91\x8B"};
    Text bytes;
    while (bytes.size() < size) {
        if (random.bounded(20) == 0) {
            bytes.append(static_cast<char>(random.bounded(256)));
        } else {
            bytes.append(characters[random.bounded(int(std::size(characters)))]);
        }
    }
    return bytes;
}

// The units before each position of the text, and after its last.
std::vector<qsizetype> unitsBefore(const Text& text)
{
    std::vector<qsizetype> units{0};
    units.reserve(text.size() + 1);
    for (const char byte : text) {
        units.push_back(units.back() + Utf8::unitsOf(static_cast<unsigned char>(byte)));
    }
    return units;
}

// The start of the character in which the unit at offset lies, or the end.
qsizetype positionIn(const std::vector<qsizetype>& units, qsizetype offset)
{
    return std::upper_bound(units.begin() + 1, units.end(), offset) - (units.begin() + 1);
}

} // namespace

class TestCharacterIndex : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void countsAsQStringDoes_data();
    void countsAsQStringDoes();
    void followsEditsAsAModelCounts();
    void shownTextReadsNearTheCaretAsTheIndexCounts();
};

void TestCharacterIndex::countsAsQStringDoes_data()
{
    QTest::addColumn<Text>("text");
    const Text scripts = "caf\xC3\xA9 \xD0\xB6\xD1\x83\xD0\xBA \xE4\xB8\xAD\xE6\x96\x87 "
                         "\xF0\x9F\x91\x8B\xF0\x9F\x8F\xBD e\xCC\x81\r\n";
    QTest::newRow("empty") << Text();
    QTest::newRow("ASCII") << Text("plain words\r\n");
    QTest::newRow("scripts") << scripts;
    // Blocks cut sequences, and sequences cross the pieces of the table.
    QTest::newRow("scripts over many blocks") << scripts.repeated(CharacterIndex::BlockSize / 8);
}

// At every position, as many units as QString has for the characters before it,
// and every offset back to where its character starts.
void TestCharacterIndex::countsAsQStringDoes()
{
    QFETCH(Text, text);
    PieceTable table;
    table.assign(text);
    if (text.size() > 100) {
        table.replace(13, 0, Text("\xF0\x9F"));
        table.replace(15, 0, Text("\x91\x8B"));
        text.insert(13, "\xF0\x9F\x91\x8B");
    }
    CharacterIndex index(table);
    const QString characters = QString::fromUtf8(text);
    QCOMPARE(index.units(), characters.size());
    // From the end first, as a screen reader may ask before anything else.
    qsizetype offset = characters.size();
    qsizetype next = text.size();
    for (qsizetype position = text.size(); position >= 0; --position) {
        if (position == text.size() || !Utf8::isContinuation(static_cast<unsigned char>(text[position]))) {
            offset -= QString::fromUtf8(text.mid(position, next - position)).size();
            next = position;
            QCOMPARE(index.offsetOf(position), offset);
            QCOMPARE(index.positionOf(offset), position);
            // Within a surrogate pair, the character it is half of.
            if (position < text.size() && static_cast<unsigned char>(text[position]) >= 0xF0) {
                QCOMPARE(index.positionOf(offset + 1), position);
            }
        }
    }
    QCOMPARE(index.positionOf(characters.size() + 5), text.size());
}

// Typing, deletions across blocks, pastes longer than the index counts at once,
// a new text now and then, and queries that reach the end or only the start,
// against a count of the whole text after every edit.
void TestCharacterIndex::followsEditsAsAModelCounts()
{
    QRandomGenerator random(20);
    Text model = randomUtf8(random, 6 * CharacterIndex::BlockSize);
    PieceTable table;
    table.assign(model);
    CharacterIndex index(table);
    qsizetype typedEnd = 0;
    for (int step = 0; step < 3000; ++step) {
        if (random.bounded(300) == 0) {
            model = randomUtf8(random, random.bounded(20 * CharacterIndex::BlockSize));
            table.assign(model);
            index.reset();
        } else {
            const bool typingOn = random.bounded(3) > 0 && typedEnd <= model.size();
            const qsizetype position = typingOn ? typedEnd : random.bounded(model.size() + 1);
            // Long deletions as often as long inserts, so that the text keeps to some blocks.
            const bool cuts = random.bounded(model.size() > 12 * CharacterIndex::BlockSize ? 2 : 20) == 0;
            const qsizetype most
                = std::min<qsizetype>(model.size() - position, cuts ? 12 * CharacterIndex::BlockSize : 3);
            const qsizetype removed = typingOn ? 0 : random.bounded(most + 1);
            const int kind = random.bounded(100);
            const qsizetype size = kind == 0 ? random.bounded(9, 12) * CharacterIndex::BlockSize
                : kind < 5                   ? random.bounded(3 * CharacterIndex::BlockSize)
                                             : random.bounded(4);
            const Text inserted = randomUtf8(random, size);
            index.aboutToReplace(position, removed);
            table.replace(position, removed, inserted);
            model.replace(position, removed, inserted);
            index.replaced(position, removed, inserted.size());
            typedEnd = position + inserted.size();
        }
        const std::vector<qsizetype> units = unitsBefore(model);
        // Queries over the whole text, or only near its start, so that edits also
        // fall beyond what has been counted and across its end.
        const qsizetype reach = random.bounded(4) == 0 ? std::min<qsizetype>(model.size(), 1000) : model.size();
        for (int query = 0; query < 4; ++query) {
            const qsizetype position = random.bounded(reach + 1);
            QCOMPARE(index.offsetOf(position), units[position]);
            const qsizetype offset = random.bounded(units[reach] + 2);
            QCOMPARE(index.positionOf(offset), positionIn(units, offset));
        }
    }
    QCOMPARE(index.units(), unitsBefore(model).back());
}

// What an input method asks near the caret is read from the bytes about it,
// and must come out where the index's counts from the start put it.
void TestCharacterIndex::shownTextReadsNearTheCaretAsTheIndexCounts()
{
    QRandomGenerator random(21);
    // Well-formed, as a text shown as UTF-8 is.
    const Text text = QString::fromUtf8(randomUtf8(random, 4000)).toUtf8();
    PieceTable table;
    table.assign(text);
    const CharacterIndex index(table);
    const ShownText shown(table, index, TextView::Utf8);
    const std::vector<qsizetype> units = unitsBefore(text);
    for (int i = 0; i < 4000; ++i) {
        const qsizetype position = positionIn(units, random.bounded(units.back() + 1));
        const qsizetype step = random.bounded(-300, 301);
        QCOMPARE(shown.moved(position, step), positionIn(units, std::max<qsizetype>(0, units[position] + step)));
        const qsizetype other = positionIn(units, random.bounded(units.back() + 1));
        QCOMPARE(shown.unitsBetween(std::min(position, other), std::max(position, other)),
                 std::abs(units[other] - units[position]));
    }
}

QTEST_GUILESS_MAIN(TestCharacterIndex)
#include "TestCharacterIndex.moc"
