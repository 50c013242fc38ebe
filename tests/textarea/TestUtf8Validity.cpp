#include "core/Utf8.h"
#include "tests/support/TestFiles.h"
#include "textarea/PieceTable.h"
#include "textarea/Utf8Validity.h"

#include <QRandomGenerator>
#include <QTest>

namespace {

// Characters of each length: Latin, a combining mark, Cyrillic, CJK, an emoji with its modifier.
const QByteArray Characters[] = {"a",
                                 " ",
                                 "\n",
                                 "\xC3\xA9",
                                 "\xCC\x81",
                                 "\xD0\xB6",
                                 "\xE2\x82\xAC",
                                 "\xED\x95\x9C",
                                 "\xF0\x9F\x98\x80",
                                 "\xF0\x9F\x91\x8B\xF0\x9F\x8F\xBD"};

// What an edit puts in: whole characters, a character cut short at either end,
// malformed bytes, random bytes, and now and then more than a block's worth.
Text fragment(QRandomGenerator& random)
{
    const auto character = [&] { return Characters[random.bounded(int(std::size(Characters)))]; };
    Text bytes;
    switch (random.bounded(8)) {
    case 0: {
        const QByteArray whole = character();
        const qsizetype cut = random.bounded(whole.size() + 1);
        bytes = random.bounded(2) == 0 ? whole.left(cut) : whole.mid(cut);
        break;
    }
    case 1:
        for (int n = random.bounded(1, 5); n > 0; --n) {
            bytes += static_cast<char>(random.bounded(256));
        }
        break;
    case 2:
        // Lone continuations, and leads that take none.
        bytes += static_cast<char>(random.bounded(2) == 0 ? random.bounded(0x80, 0xC0) : random.bounded(0xF5, 0x100));
        break;
    case 3:
        if (random.bounded(400) == 0) {
            // Longer than a block, so that the table shares it rather than copying it in.
            while (bytes.size() < 70000) {
                bytes += character();
            }
            break;
        }
        [[fallthrough]];
    default:
        for (int n = random.bounded(1, 4); n > 0; --n) {
            bytes += character();
        }
    }
    return bytes;
}

Text validText(QRandomGenerator& random, qsizetype size)
{
    Text text;
    while (text.size() < size) {
        text += Characters[random.bounded(int(std::size(Characters)))];
    }
    return text;
}

// A table and the validity that follows it, edited as TextArea edits them.
struct Followed
{
    PieceTable table;
    Utf8Validity validity{table};

    void replace(qsizetype position, qsizetype removed, const TextPieces& inserted)
    {
        validity.aboutToReplace(position, removed);
        table.replace(position, removed, inserted);
        validity.replaced(position, removed, inserted.size());
    }
};

} // namespace

class TestUtf8Validity : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void followsRandomEdits_data();
    void followsRandomEdits();
    void followsEditsOfALongText();
};

void TestUtf8Validity::followsRandomEdits_data()
{
    QTest::addColumn<bool>("validAtFirst");
    QTest::newRow("valid UTF-8 at first") << true;
    QTest::newRow("random bytes at first") << false;
}

// Replaces at random points, often inside sequences, of cut and whole
// characters, malformed and random bytes, and of the table's own pieces as
// undo puts them back; the pieces of the table end up cut inside sequences.
// After each edit the first malformed sequence followed is that of a read of the whole text.
void TestUtf8Validity::followsRandomEdits()
{
    QFETCH(bool, validAtFirst);
    QRandomGenerator random(validAtFirst ? 31 : 32);
    Followed text;
    Text model = validAtFirst ? validText(random, 3000) : TestFiles::randomBytes(3000, 33);
    text.table.assign(model);
    text.validity.reset();
    QCOMPARE(text.validity.firstError(), Utf8::firstErrorIn(model));
    bool sawValid = false;
    bool sawInvalid = false;
    for (int step = 0; step < 20000; ++step) {
        const qsizetype position = random.bounded(model.size() + 1);
        const qsizetype most = std::min<qsizetype>(model.size() - position, random.bounded(20) == 0 ? 3000 : 6);
        const qsizetype removed = random.bounded(most + 1);
        if (random.bounded(20) == 0) {
            const qsizetype from = random.bounded(model.size() + 1);
            const qsizetype count = random.bounded(std::min<qsizetype>(model.size() - from, 3000) + 1);
            const Text pieces = model.mid(from, count);
            text.replace(position, removed, text.table.pieces(from, count));
            model.replace(position, removed, pieces);
        } else {
            const Text inserted = fragment(random);
            text.replace(position, removed, inserted);
            model.replace(position, removed, inserted);
        }
        // Now and then back to valid UTF-8, so that edits break it and mend it again.
        if (random.bounded(500) == 0) {
            model = validText(random, random.bounded(1, 5000));
            text.table.assign(model);
            text.validity.reset();
        }
        const qsizetype first = Utf8::firstErrorIn(text.table.toText());
        QVERIFY2(text.validity.firstError() == first,
                 qPrintable(QString("step %1: the first error followed at %2, read at %3")
                                .arg(step)
                                .arg(text.validity.firstError())
                                .arg(first)));
        QCOMPARE(text.validity.isValid(), first < 0);
        sawValid = sawValid || first < 0;
        sawInvalid = sawInvalid || first >= 0;
        if (step % 1000 == 0) {
            QCOMPARE(text.table.toText(), model);
        }
    }
    QCOMPARE(text.table.toText(), model);
    QVERIFY(sawValid && sawInvalid);
}

// A text long enough that its count is shared among threads, edited at its
// start, its end and where its halves meet, then mended by undoing each edit.
void TestUtf8Validity::followsEditsOfALongText()
{
    QRandomGenerator random(34);
    const Text original = validText(random, 9 * 1024 * 1024);
    Followed text;
    text.table.assign(original);
    text.validity.reset();
    QVERIFY(text.validity.isValid());
    struct Edit
    {
        qsizetype position;
        Text removed;
        Text inserted;
    };
    std::vector<Edit> edits;
    for (int step = 0; step < 40; ++step) {
        const qsizetype size = text.table.size();
        const qsizetype places[] = {0, size, size / 2, random.bounded(size + 1)};
        const qsizetype position = places[step % 4];
        const qsizetype removed = std::min<qsizetype>(size - position, random.bounded(5));
        const Text inserted = fragment(random);
        edits.push_back({position, text.table.mid(position, removed), inserted});
        text.replace(position, removed, inserted);
        QCOMPARE(text.validity.firstError(), Utf8::firstErrorIn(text.table.toText()));
    }
    while (!edits.empty()) {
        const Edit edit = edits.back();
        edits.pop_back();
        text.replace(edit.position, edit.inserted.size(), edit.removed);
        QCOMPARE(text.validity.firstError(), Utf8::firstErrorIn(text.table.toText()));
    }
    QVERIFY(text.validity.isValid());
    QCOMPARE(text.table.toText(), original);
}

QTEST_GUILESS_MAIN(TestUtf8Validity)
#include "TestUtf8Validity.moc"
