#include "textarea/PieceTable.h"

#include <QRandomGenerator>
#include <QTest>

namespace {

Text randomBytes(QRandomGenerator& random, qsizetype size)
{
    Text bytes(size, Qt::Uninitialized);
    for (char& c : bytes) {
        c = static_cast<char>(random.bounded(256));
    }
    return bytes;
}

} // namespace

class TestPieceTable : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void editsMatchAByteArray();
    void findsBreaksFarBack_data();
    void findsBreaksFarBack();
    void holdsTheTextOnce();
    void piecesKeepTheTextAsItWas();
};

// Runs of typing, deletions across many pieces and inserts longer than a block,
// read back byte by byte and by ranges, and searched for line breaks.
void TestPieceTable::editsMatchAByteArray()
{
    QRandomGenerator random(11);
    Text model = randomBytes(random, 5000);
    PieceTable table;
    table.assign(model);
    qsizetype typedEnd = 0;
    for (int step = 0; step < 20000; ++step) {
        const bool typingOn = random.bounded(3) > 0 && typedEnd <= model.size();
        const qsizetype position = typingOn ? typedEnd : random.bounded(model.size() + 1);
        const qsizetype most = std::min<qsizetype>(model.size() - position, random.bounded(20) == 0 ? 2000 : 3);
        const qsizetype removed = typingOn ? 0 : random.bounded(most + 1);
        const qsizetype size = random.bounded(200) == 0 ? random.bounded(60000, 70000) : random.bounded(4);
        Text inserted = randomBytes(random, size);
        // Now and then bytes of the table itself, as undoing a deletion puts them back.
        if (random.bounded(100) == 0) {
            const qsizetype from = random.bounded(model.size() + 1);
            const qsizetype count = random.bounded(std::min<qsizetype>(model.size() - from, 100000) + 1);
            table.replace(position, removed, table.pieces(from, count));
            inserted = model.mid(from, count);
        } else {
            table.replace(position, removed, inserted);
        }
        model.replace(position, removed, inserted);
        typedEnd = position + inserted.size();
        QCOMPARE(table.size(), model.size());
        if (model.isEmpty()) {
            continue;
        }
        const qsizetype from = random.bounded(model.size());
        const qsizetype count = random.bounded(std::min<qsizetype>(model.size() - from, 3000) + 1);
        QCOMPARE(table.mid(from, count), model.mid(from, count));
        for (qsizetype i = from; i < from + std::min<qsizetype>(count, 100); ++i) {
            QCOMPARE(table.at(i), static_cast<unsigned char>(model[i]));
        }
        const qsizetype lastBreak = count == 0
            ? -1
            : std::max(model.lastIndexOf('\r', from + count - 1), model.lastIndexOf('\n', from + count - 1));
        QCOMPARE(table.lastBreakByteIn(from, from + count), lastBreak < from ? -1 : lastBreak);
        if (step % 1000 == 0) {
            QCOMPARE(table.toText(), model);
        }
    }
    QCOMPARE(table.toText(), model);
}

void TestPieceTable::findsBreaksFarBack_data()
{
    QTest::addColumn<Text>("breaks");
    QTest::newRow("LF") << Text("\n");
    QTest::newRow("CR") << Text("\r");
    QTest::newRow("CR LF") << Text("\r\n");
}

// Breaks of one kind tens of kilobytes apart, in a text cut into pieces by
// edits, found as a search of the whole text finds them.
void TestPieceTable::findsBreaksFarBack()
{
    QFETCH(Text, breaks);
    Text model(300'000, 'x');
    for (const qsizetype at : {5, 40'000, 40'001, 150'000, 299'990}) {
        model.replace(at, breaks.size(), breaks);
    }
    PieceTable table;
    table.assign(model);
    for (const qsizetype at : {100'000, 20'000, 200'000}) {
        table.replace(at, 1, Text("y"));
        model.replace(at, 1, Text("y"));
    }
    QRandomGenerator random(5);
    for (int i = 0; i < 2000; ++i) {
        const qsizetype to = random.bounded(model.size() + 1);
        const qsizetype from = random.bounded(2) ? 0 : random.bounded(to + 1);
        const qsizetype last
            = to == 0 ? -1 : std::max(model.lastIndexOf('\r', to - 1), model.lastIndexOf('\n', to - 1));
        QCOMPARE(table.lastBreakByteIn(from, to), last < from ? -1 : last);
    }
}

// The given bytes are shared until an edit; after one, toText() puts a copy
// together and leaves the table as it was, its pieces still in the given bytes.
void TestPieceTable::holdsTheTextOnce()
{
    const qsizetype size = 200 * 1024;
    const Text given(size, 'g');
    PieceTable table;
    table.assign(given);
    QCOMPARE(table.toText().constData(), given.constData());
    table.replace(size / 2, 1, Text("typed"));
    const Text whole = table.toText();
    QCOMPARE(whole, Text(size / 2, 'g') + "typed" + Text(size / 2 - 1, 'g'));
    QCOMPARE(table.toText(), whole);
    const TextPieces pieces = table.pieces();
    QCOMPARE(pieces.spans().size(), std::size_t(3));
    QCOMPARE(pieces.spans().front().data, given.constData());
    QCOMPARE(pieces.spans().back().data, given.constData() + size / 2 + 1);
    QCOMPARE(table.mid(size / 2 - 2, 8), Text("ggtypedg"));
}

// Pieces taken between edits hold their text while the table types on into the
// blocks they share, puts itself together and is given other texts; a table
// given them edits on from there.
void TestPieceTable::piecesKeepTheTextAsItWas()
{
    QRandomGenerator random(12);
    // Longer than a block, so that pieces of it share the table's memory rather than copy it.
    Text model = randomBytes(random, 70000);
    PieceTable table;
    table.assign(model);
    std::vector<std::pair<TextPieces, Text>> taken;
    for (int step = 0; step < 3000; ++step) {
        const qsizetype position = random.bounded(model.size() + 1);
        const qsizetype removed = random.bounded(std::min<qsizetype>(model.size() - position, 3) + 1);
        const Text inserted = randomBytes(random, random.bounded(4));
        table.replace(position, removed, inserted);
        model.replace(position, removed, inserted);
        if (step % 100 == 0) {
            taken.emplace_back(table.pieces(), model);
        }
        if (step % 700 == 0) {
            QCOMPARE(table.toText(), model);
        }
        if (step % 1000 == 999) {
            const auto& [pieces, text] = taken[random.bounded(qsizetype(taken.size()))];
            table.assign(pieces);
            model = text;
        }
    }
    QCOMPARE(table.toText(), model);
    table.assign(Text("other"));
    for (const auto& [pieces, text] : taken) {
        QCOMPARE(pieces.size(), text.size());
        QCOMPARE(pieces.toText(), text);
    }
}

QTEST_MAIN(TestPieceTable)
#include "TestPieceTable.moc"
