/*
 * Checks how bytes become shown text and back, and which code page a locale selects. Tests of the
 * codec itself run in this process under its own locale; those of other locales start a child
 * program with a changed environment and compare the lines it prints. The alphabet test gathers
 * all its rows from a single child run, whereas each locale row starts a child of its own.
 */
#include "core/ByteCodec.h"

#include <QProcess>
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
    void codePageFollowsTheLocale_data();
    void codePageFollowsTheLocale();
    void vietnameseAlphabetGoesInWhole_data();
    void vietnameseAlphabetGoesInWhole();
};

namespace {

// What CodePageChild prints for the words, in a locale set over the test's own
// environment by settings such as "LC_ALL=ru_RU.UTF-8" ("LC_ALL=" unsets it).
QStringList childOutput(const QStringList& environment, const QStringList& words)
{
    QProcessEnvironment variables = QProcessEnvironment::systemEnvironment();
    for (const QString& setting : environment) {
        // An empty value removes the variable: an LC_ALL inherited from the test's own environment
        // would override the LC_CTYPE or LANG under test.
        const QString value = setting.section('=', 1);
        if (value.isEmpty()) {
            variables.remove(setting.section('=', 0, 0));
        } else {
            variables.insert(setting.section('=', 0, 0), value);
        }
    }
    QProcess child;
    child.setProcessEnvironment(variables);
    child.start(CODE_PAGE_CHILD, words);
    // A child that cannot start, takes too long or returns an error gives an empty list, which the
    // callers' checks turn into a failure.
    if (!child.waitForFinished() || child.exitCode() != 0) {
        return {};
    }
    return QString::fromUtf8(child.readAllStandardOutput()).split('\n', Qt::SkipEmptyParts);
}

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
    // Codes 0x20 to 0x7E and 0x80 to 0xFF: 0x5F characters from 0x20 stop just short of the delete
    // code 0x7F.
    const Text printable = everyByte().mid(0x20, 0x5F) + everyByte().mid(0x80);
    const QString expected = windows1252.decode(printable);
    const QString shown = ByteCodec::decode(printable, ByteCodec::Breaks::Kept);
    QCOMPARE(shown.size(), expected.size());
    for (qsizetype i = 0; i < shown.size(); ++i) {
        const auto code = static_cast<unsigned char>(printable[i]);
        // The five codes windows-1252 leaves unassigned have no agreed character to compare with,
        // so they need only show as something printable.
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
    // Kept leaves tab, carriage return and line feed as they are, alone or paired, but 0x1A still
    // becomes its symbol U+241A.
    const QString kept = ByteCodec::decode(Text("a\tb\r\nc\rd\ne\x1a"), ByteCodec::Breaks::Kept);
    QCOMPARE(kept, QStringLiteral("a\tb\r\nc\rd\ne\u241a"));
}

void TestByteCodec::foreignCharactersBecomeQuestionMarks()
{
    // U+0081 is a control character, not the byte 0x81, so it must become "?" instead of slipping
    // through as that byte.
    QCOMPARE(ByteCodec::encode(QStringLiteral("a\u4e2d\u0081z")), Text("a??z"));
    // A character outside the basic plane is one character, so one byte.
    QCOMPARE(ByteCodec::encode(QString::fromUcs4(U"x\U0001F600y")), Text("x?y"));
    QCOMPARE(ByteCodec::encode(QStringLiteral("\u20ac\u00e9")), Text("\x80\xe9"));
}

void TestByteCodec::codePageFollowsTheLocale_data()
{
    QTest::addColumn<QStringList>("environment");
    QTest::addColumn<QString>("word");
    QTest::addColumn<QString>("expected");
    // Sets LC_ALL alone, as it outranks the other two variables, and expects the page, "whole" and
    // the bytes; a page that lost a byte would read "lossy".
    const auto row = [](const char* locale, const char* word, const char* page, const char* bytes) {
        QTest::addRow("%s, %s", locale, word)
            << QStringList{QStringLiteral("LC_ALL=") + locale} << QString::fromUtf8(word)
            << QStringLiteral("%1 whole %2").arg(QLatin1String(page), QLatin1String(bytes));
    };
    row("ru_RU.UTF-8", "пароль", "windows-1251", "efe0f0eeebfc");
    row("uk_UA.UTF-8", "їжак", "windows-1251", "bfe6e0ea");
    row("sr_RS.UTF-8", "ђак", "windows-1251", "90e0ea");
    row("pl_PL.UTF-8", "łódź", "windows-1250", "b3f3649f");
    row("cs_CZ.UTF-8", "řeč", "windows-1250", "f865e8");
    row("hu_HU.UTF-8", "ő", "windows-1250", "f5");
    // The same language in Latin script: the @latin modifier must lead to windows-1250, where
    // plain sr_RS gives windows-1251.
    row("sr_RS@latin", "đak", "windows-1250", "f0616b");
    row("el_GR.UTF-8", "λόγος", "windows-1253", "ebfce3eff2");
    row("tr_TR.UTF-8", "şifre", "windows-1254", "fe69667265");
    row("he_IL.UTF-8", "סוד", "windows-1255", "f1e5e3");
    row("ar_EG.UTF-8", "سر", "windows-1256", "d3d1");
    row("lt_LT.UTF-8", "ąžuolas", "windows-1257", "e0fe756f6c6173");
    row("lv_LV.UTF-8", "ķēde", "windows-1257", "ede76465");
    row("et_EE.UTF-8", "õun", "windows-1257", "f5756e");
    // A precomposed letter becomes the page's base letter and combining mark.
    row("vi_VN.UTF-8", "đường", "windows-1258", "f0fdf5cc6e67");
    // A letter with a tone below a vowel mark: the page's ê, ô, â or ă and the dot below.
    row("vi_VN.UTF-8", "Việt Nam", "windows-1258", "5669eaf274204e616d");
    // Unicode composes Ậ from Ạ and a circumflex, but the page has Â and a combining dot, so the
    // marks must be regrouped: C2 F2.
    row("vi_VN.UTF-8", "ẬậẶặỆệỘộ", "windows-1258", "c2f2e2f2c3f2e3f2caf2eaf2d4f2f4f2");
    row("th_TH.UTF-8", "รหัส", "windows-874", "c3cbd1ca");
    row("en_US.UTF-8", "café", "windows-1252", "636166e9");
    row("de_DE@euro", "€", "windows-1252", "80");
    row("C", "é", "windows-1252", "e9");
    // A letter the page lacks is refused, never made into "?".
    row("en_GB.UTF-8", "секрет", "windows-1252", "refused");
    row("ru_RU.UTF-8", "λ", "windows-1251", "refused");
    // With LC_ALL removed, Greek LC_CTYPE beats Russian LANG: λ is EB in windows-1253, and
    // windows-1251 would refuse it.
    QTest::newRow("LC_ALL before LC_CTYPE before LANG")
        << QStringList{"LC_ALL=", "LC_CTYPE=el_GR.UTF-8", "LANG=ru_RU.UTF-8"} << "λ"
        << "windows-1253 whole eb";
    QTest::newRow("LANG alone") << QStringList{"LC_ALL=", "LC_CTYPE=", "LANG=ru_RU.UTF-8"} << "я"
                                << "windows-1251 whole ff";
    QTest::newRow("no locale") << QStringList{"LC_ALL=", "LC_CTYPE=", "LANG="} << "é"
                               << "windows-1252 whole e9";
}

void TestByteCodec::codePageFollowsTheLocale()
{
    QFETCH(QStringList, environment);
    QFETCH(QString, word);
    QFETCH(QString, expected);
    const QStringList output = childOutput(environment, {word});
    QCOMPARE(output.size(), 2);
    // The first line names the page; of the word's line only the first field, the key field's
    // bytes, is compared.
    QCOMPARE(output[0] + ' ' + output[1].section(' ', 0, 0), expected);
}

void TestByteCodec::vietnameseAlphabetGoesInWhole_data()
{
    QTest::addColumn<QString>("letter");
    QTest::addColumn<QString>("output");
    // Every vowel with each of the five tone marks or none, and the consonants.
    QStringList letters;
    for (const QString vowel : QString::fromUtf8("aăâeêioôơuưy")) {
        // 0 stands for no tone; otherwise letter and mark compose into one character, as a and
        // U+0301 into á.
        for (const char16_t tone : {0, 0x300, 0x309, 0x303, 0x301, 0x323}) {
            const QString letter = (tone ? vowel + QChar(tone) : vowel).normalized(QString::NormalizationForm_C);
            letters << letter << letter.toUpper();
        }
    }
    for (const QString consonant : QString::fromUtf8("bcdđghklmnpqrstvx")) {
        letters << consonant << consonant.toUpper();
    }
    // One child takes all 178 letters: 12 vowels by 6 tones and 17 consonants, each in both cases.
    const QStringList output = childOutput({"LC_ALL=vi_VN.UTF-8"}, letters);
    QCOMPARE(output.value(0), QStringLiteral("windows-1258 whole"));
    QCOMPARE(output.size(), letters.size() + 1);
    for (qsizetype i = 0; i < letters.size(); ++i) {
        QTest::newRow(letters[i].toUtf8().constData()) << letters[i] << output[i + 1];
    }
}

// Each letter is one precomposed character; the key field and the text area
// both take it, as the same bytes, which show as that letter again.
void TestByteCodec::vietnameseAlphabetGoesInWhole()
{
    QFETCH(QString, letter);
    QFETCH(QString, output);
    QCOMPARE(letter.size(), 1);
    const QStringList fields = output.split(' ');
    QCOMPARE(fields.size(), 3);
    QVERIFY2(fields[0] != "refused", qPrintable(output));
    QCOMPARE(fields[1], fields[0]);
    // The child composes what it shows, so a base letter and its mark compare equal to the single
    // character.
    QCOMPARE(fields[2], letter);
}

QTEST_GUILESS_MAIN(TestByteCodec)
#include "TestByteCodec.moc"
