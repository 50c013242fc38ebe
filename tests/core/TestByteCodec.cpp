#include "core/ByteCodec.h"

#include <QStringDecoder>
#include <QTest>

class TestByteCodec : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void everyByteSurvives();
    void showsWindows1252();
    void controlCodesShowAsSymbols();
    void foreignCharactersBecomeQuestionMarks();
};

namespace {

Text everyByte()
{
    Text text;
    for (int code = 0; code < 256; ++code) {
        text.append(static_cast<char>(code));
    }
    return text;
}

} // namespace

void TestByteCodec::everyByteSurvives()
{
    for (const auto breaks : {ByteCodec::Breaks::Symbols, ByteCodec::Breaks::Kept}) {
        const QString shown = ByteCodec::decode(everyByte(), breaks);
        QCOMPARE(shown.size(), 256);
        QCOMPARE(ByteCodec::encode(shown), everyByte());
    }
}

void TestByteCodec::showsWindows1252()
{
    QStringDecoder windows1252("windows-1252");
    QVERIFY(windows1252.isValid());
    const Text printable = everyByte().mid(0x20, 0x5F) + everyByte().mid(0x80);
    const QString expected = windows1252.decode(printable);
    const QString shown = ByteCodec::decode(printable, ByteCodec::Breaks::Kept);
    QCOMPARE(shown.size(), expected.size());
    for (qsizetype i = 0; i < shown.size(); ++i) {
        const auto code = static_cast<unsigned char>(printable[i]);
        const bool unassigned = code == 0x81 || code == 0x8D || code == 0x8F || code == 0x90 || code == 0x9D;
        if (!unassigned) {
            QCOMPARE(shown[i], expected[i]);
        } else {
            QVERIFY2(shown[i].isPrint() && shown[i].category() != QChar::Other_Control, qPrintable(shown[i]));
        }
    }
}

void TestByteCodec::controlCodesShowAsSymbols()
{
    const Text controls = everyByte().left(0x20) + Text("\x7f");
    const QString symbols = ByteCodec::decode(controls, ByteCodec::Breaks::Symbols);
    for (const QChar c : symbols) {
        QVERIFY(c.isPrint());
    }
    const QString kept = ByteCodec::decode(Text("a\tb\r\nc\rd\ne\x1a"), ByteCodec::Breaks::Kept);
    QCOMPARE(kept, QStringLiteral("a\tb\r\nc\rd\ne\u241a"));
}

void TestByteCodec::foreignCharactersBecomeQuestionMarks()
{
    QCOMPARE(ByteCodec::encode(QStringLiteral("a\u4e2d\u0081z")), Text("a??z"));
    // A character outside the basic plane is one character, so one byte.
    QCOMPARE(ByteCodec::encode(QString::fromUcs4(U"x\U0001F600y")), Text("x?y"));
    QCOMPARE(ByteCodec::encode(QStringLiteral("\u20ac\u00e9")), Text("\x80\xe9"));
}

QTEST_GUILESS_MAIN(TestByteCodec)
#include "TestByteCodec.moc"
