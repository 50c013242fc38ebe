/*
 * Follows texts in several encodings through the text area, from opening to saving. The process's
 * locale selects the table of rows, so one run covers one locale. Each row opens its text, may
 * encipher it or paste bytes after it, and has checkShown() compare the view, the accessible text
 * and the length label. typeAtTheEnd() then tries two characters by key and by input method and
 * leaves the text as it found it, which the later steps count on. Finally both characters are
 * typed and saved, and rows with a command are brought back to the opened text.
 */
#include "cipher/Cipher.h"
#include "core/ByteClipboard.h"
#include "core/ByteCodec.h"
#include "core/CodePages.h"
#include "core/Utf8.h"
#include "forms/main/Crypt.h"
#include "tests/support/FileDialogs.h"
#include "tests/support/MainWindow.h"
#include "tests/support/TestFiles.h"
#include "textarea/TextArea.h"
#include "widgets/KeyField.h"

#include <QAccessible>
#include <QApplication>
#include <QClipboard>
#include <QInputMethodEvent>
#include <QLabel>
#include <QMimeData>
#include <QTemporaryDir>
#include <QTest>
#include <QToolTip>
#include <memory>

// Needed for TextView to be a column of the test table, whose values pass through Qt's meta types.
Q_DECLARE_METATYPE(TextView)

namespace {

// UTF-8 as Qt writes it.
Text utf8(QStringView characters)
{
    return characters.toUtf8();
}

// Used both for the expected cipher in the table and in the key field during the test; the two
// must agree.
const Key CipherKey("key");
// Holds UTF-8 sequences of one to four bytes, right-to-left scripts, a combining accent and emoji
// built from several code points. The accessible text must return them all unchanged, so the
// accent must not be merged with its letter.
const Text MixedScripts
    = utf8(u"Gr\u00FC\u00DFe aus K\u00F6ln \u2014 \u201Cquoted\u201D\r\n"
           u"\u043F\u0440\u0438\u0432\u0435\u0442 \u043C\u0438\u0440 \u00B7 \u65E5\u672C\u8A9E \u00B7 "
           u"\u05E9\u05DC\u05D5\u05DD \u00B7 \u0645\u0631\u062D\u0628\u0627 \u00B7 "
           u"\u0928\u092E\u0938\u094D\u0924\u0947 \u00B7 e\u0301 \U0001F44B\U0001F3FD\U0001F1E9\U0001F1EA");
const Text Utf8Cyrillic = utf8(u"\u043F\u0440\u0438\u0432\u0435\u0442 \u043C\u0438\u0440");
// The same words as Utf8Cyrillic at one byte a letter, 10 bytes against 19, so both can be
// expected to read alike.
const Text Windows1251Cyrillic("\xEF\xF0\xE8\xE2\xE5\xF2 \xEC\xE8\xF0");
// The literal is split because a hex escape takes every hex digit that follows: unsplit, the "e"
// would become part of \xDF. The bytes 0x97, 0x93 and 0x94 are a dash and quotes in windows-1252
// but control codes in ISO-8859-1.
const Text Windows1252German("Gr\xFC\xDF"
                             "e aus K\xF6ln \x97 \x93quoted\x94");

// What a keyboard layout sends for a character beyond ASCII, pressed and released.
void typeKey(QWidget* widget, const QString& character)
{
    // Qt numbers letter keys by their capital, so é goes out as the key É. The character itself
    // travels as the event's text.
    const auto key = Qt::Key(character.toUpper().at(0).unicode());
    QTest::sendKeyEvent(QTest::Click, widget, key, character, Qt::NoModifier);
}

void commit(QWidget* widget, const QString& characters)
{
    // There is no preedit text before the commit, so the characters arrive in one step and without
    // any key event.
    QInputMethodEvent event;
    event.setCommitString(characters);
    QApplication::sendEvent(widget, &event);
}

QString accessibleText(QWidget* widget)
{
    // Works only for a widget whose accessible interface offers text.
    QAccessibleTextInterface* text = QAccessible::queryAccessibleInterface(widget)->textInterface();
    return text->text(0, text->characterCount());
}

QString lengthOf(const Text& text)
{
    // Bytes, not characters: Utf8Cyrillic gives "19 bytes", Windows1251Cyrillic "10 bytes".
    return QString::number(text.size()) + QStringLiteral(" bytes");
}

} // namespace

// Each text as the text area shows it in each locale: which view, what a screen
// reader reads, what the length label counts, what typing inserts, what is saved.
class TestTextViews : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();

    void textsShowInTheirView_data();
    void textsShowInTheirView();

private:
    // Types the character by a key, then by the input method, at the end of the
    // text; each inserts the bytes expected, or else is refused with a note
    // naming the code page and the text stays as it was.
    void typeAtTheEnd(const QString& character, const Text& expected);
    void checkShown(TextView view, const QString& accessible);

    MainWindow m_main;
    // Made anew for each row, so that no opened or saved file is left over from the row before.
    std::unique_ptr<QTemporaryDir> m_dir;
};

void TestTextViews::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
    m_main.open();
}

void TestTextViews::cleanup()
{
    QToolTip::hideText();
    m_main.close();
    m_dir.reset();
}

void TestTextViews::textsShowInTheirView_data()
{
    QTest::addColumn<Text>("file");
    // What is done to the opened text: nothing, "sEncrypt", or "paste" of the bytes format's bytes.
    QTest::addColumn<QByteArray>("command");
    QTest::addColumn<Text>("pasted");
    // The view expected after the command has run; the view the text was opened in is noted by the
    // test itself.
    QTest::addColumn<TextView>("view");
    QTest::addColumn<QString>("accessible");
    // The bytes a typed é and ж insert; none where the view refuses them.
    QTest::addColumn<Text>("eAcute");
    QTest::addColumn<Text>("zhe");

    const Text utf8E = utf8(u"\u00E9");
    const Text utf8Zhe = utf8(u"\u0436");
    const Text none;
    using enum TextView;
    const QString locale = CodePages::systemLocale();
    if (locale == QLatin1String("C.UTF-8")) {
        const Text ascii("Plain text, one line\r\nand a second.");
        QTest::newRow("empty") << Text() << QByteArray() << Text() << Utf8 << QString() << utf8E << utf8Zhe;
        QTest::newRow("ASCII") << ascii << QByteArray() << Text() << Utf8 << QString::fromLatin1(ascii) << utf8E
                               << utf8Zhe;
        QTest::newRow("mixed scripts") << MixedScripts << QByteArray() << Text() << Utf8
                                       << QString::fromUtf8(MixedScripts) << utf8E << utf8Zhe;
        QTest::newRow("legacy windows-1252")
            << Windows1252German << QByteArray() << Text() << CodePage
            << QStringLiteral(u"Gr\u00FC\u00DFe aus K\u00F6ln \u2014 \u201Cquoted\u201D") << Text("\xE9") << none;
        // Enciphered here with the key the test will use, so the row can state in advance how the
        // cipher's bytes read in the code page.
        const Text cipher = EncryptText(MixedScripts, CipherKey);
        QTest::newRow("enciphered") << MixedScripts << QByteArray("sEncrypt") << Text() << CodePage
                                    << ByteCodec::decode(cipher, ByteCodec::Breaks::Kept) << Text("\xE9") << none;
        // One bad byte puts the whole text in the code page. The valid pairs C3 A9 then read as
        // two characters each, Ã and ©, rather than as é, while FF and FE read as ÿ and þ.
        QTest::newRow("invalid UTF-8 in the middle")
            << Text("valid \xC3\xA9 then \xFF\xFE and \xC3\xA9 again") << QByteArray() << Text() << CodePage
            << QStringLiteral(u"valid \u00C3\u00A9 then \u00FF\u00FE and \u00C3\u00A9 again") << Text("\xE9") << none;
        // The file ends in C3 A9 and is valid. The pasted E9 starts a sequence that never
        // completes, so the view changes and the text reads "cafÃ©é".
        QTest::newRow("made invalid by a paste of bytes")
            << utf8(u"caf\u00E9") << QByteArray("paste") << Text("\xE9") << CodePage
            << QStringLiteral(u"caf\u00C3\u00A9\u00E9") << Text("\xE9") << none;
    } else if (locale == QLatin1String("ru_RU.UTF-8")) {
        QTest::newRow("empty") << Text() << QByteArray() << Text() << Utf8 << QString() << utf8E << utf8Zhe;
        QTest::newRow("UTF-8 Cyrillic") << Utf8Cyrillic << QByteArray() << Text() << Utf8
                                        << QString::fromUtf8(Utf8Cyrillic) << utf8E << utf8Zhe;
        QTest::newRow("windows-1251") << Windows1251Cyrillic << QByteArray() << Text() << CodePage
                                      << QString::fromUtf8(Utf8Cyrillic) << none << Text("\xE6");
        // Once E6 follows, each Cyrillic letter shows as its two bytes: п, which is D0 BF, reads
        // as Р and ї. Only the pasted byte reads as ж.
        QTest::newRow("made invalid by a paste of bytes")
            << Utf8Cyrillic << QByteArray("paste") << Text("\xE6") << CodePage
            << QStringLiteral(u"\u0420\u0457\u0421\u0402\u0420\u0451\u0420\u0406\u0420\u00B5\u0421\u201A "
                              u"\u0420\u0458\u0420\u0451\u0421\u0402\u0436")
            << none << Text("\xE6");
    } else if (locale == QLatin1String("ru_RU.CP1251")) {
        // A single-byte locale: every text keeps the byte view, UTF-8 ones too.
        QTest::newRow("empty") << Text() << QByteArray() << Text() << CodePage << QString() << none << Text("\xE6");
        QTest::newRow("ASCII") << Text("plain") << QByteArray() << Text() << CodePage << QStringLiteral("plain") << none
                               << Text("\xE6");
        QTest::newRow("UTF-8 Cyrillic")
            << Utf8Cyrillic << QByteArray() << Text() << CodePage
            << QStringLiteral(u"\u0420\u0457\u0421\u0402\u0420\u0451\u0420\u0406\u0420\u00B5\u0421\u201A "
                              u"\u0420\u0458\u0420\u0451\u0421\u0402")
            << none << Text("\xE6");
        QTest::newRow("windows-1251") << Windows1251Cyrillic << QByteArray() << Text() << CodePage
                                      << QString::fromUtf8(Utf8Cyrillic) << none << Text("\xE6");
    } else if (locale == QLatin1String("de_DE.ISO-8859-1")) {
        QTest::newRow("empty") << Text() << QByteArray() << Text() << CodePage << QString() << Text("\xE9") << none;
        // The second byte of ß, 9F, is expected as Ÿ. That is its windows-1252 meaning; ISO-8859-1
        // has a control code there.
        QTest::newRow("UTF-8 German") << utf8(u"Gr\u00FC\u00DFe aus K\u00F6ln") << QByteArray() << Text() << CodePage
                                      << QStringLiteral(u"Gr\u00C3\u00BC\u00C3\u0178e aus K\u00C3\u00B6ln")
                                      << Text("\xE9") << none;
        QTest::newRow("legacy windows-1252")
            << Windows1252German << QByteArray() << Text() << CodePage
            << QStringLiteral(u"Gr\u00FC\u00DFe aus K\u00F6ln \u2014 \u201Cquoted\u201D") << Text("\xE9") << none;
    } else {
        // Under any other locale the test is reported as skipped, not as passed.
        QSKIP("no table of texts for this locale");
    }
}

void TestTextViews::checkShown(TextView view, const QString& accessible)
{
    QCOMPARE(m_main.text->textView(), view);
    QCOMPARE(accessibleText(m_main.text), accessible);
    // Blank at the start, before any text was given.
    const Text content = m_main.text->content();
    // An empty text with a blank label passes. If the label says anything, it must match, which
    // for an empty text means "0 bytes".
    if (!content.isEmpty() || !m_main.length->text().isEmpty()) {
        QCOMPARE(m_main.length->text(), lengthOf(content));
    }
}

void TestTextViews::typeAtTheEnd(const QString& character, const Text& expected)
{
    const Text before = m_main.text->content();
    const TextView view = m_main.text->textView();
    const QString shown = accessibleText(m_main.text);
    const QString page = CodePages::name(CodePages::current());
    // Each pass has to end with the text as it began, by refusal or by undo, because the second
    // pass compares against the same "before" as the first.
    for (const bool byKey : {true, false}) {
        QToolTip::hideText();
        QTest::keyClick(m_main.text, Qt::Key_End, Qt::ControlModifier);
        if (byKey) {
            typeKey(m_main.text, character);
        } else {
            commit(m_main.text, character);
        }
        const char* how = byKey ? "typed" : "committed";
        if (expected.isEmpty()) {
            // Never "?" in its place.
            QVERIFY2(m_main.text->content() == before, how);
            QTRY_VERIFY2(QToolTip::isVisible(), how);
            QVERIFY2(QToolTip::text().contains(page), qPrintable(QToolTip::text()));
            continue;
        }
        QVERIFY2(m_main.text->content() == before + expected, how);
        // The length counts bytes, and the character reads back as itself.
        QCOMPARE(m_main.length->text(), lengthOf(before + expected));
        // Typing must not switch the view: an accepted character is written in the encoding the
        // text already shows in.
        QCOMPARE(m_main.text->textView(), view);
        QCOMPARE(accessibleText(m_main.text), shown + character);
        // A single undo has to remove the whole character, even where it went in as two bytes, as
        // é does in the UTF-8 view.
        QTest::keySequence(m_main.text, QKeySequence::Undo);
        QCOMPARE(m_main.text->content(), before);
        QCOMPARE(accessibleText(m_main.text), shown);
    }
}

void TestTextViews::textsShowInTheirView()
{
    QFETCH(Text, file);
    QFETCH(QByteArray, command);
    QFETCH(Text, pasted);
    QFETCH(TextView, view);
    QFETCH(QString, accessible);
    QFETCH(Text, eAcute);
    QFETCH(Text, zhe);

    const QString opened = m_dir->filePath(QStringLiteral("opened.txt"));
    // Opening an empty file is refused with a message, so the empty rows test the area as a new
    // window shows it.
    if (!file.isEmpty()) {
        TestFiles::write(opened, file);
        // The answer is arranged first because the dialog appears during the trigger; the content
        // is compared right after it, without waiting.
        FileDialogs::answerNext(*m_main.boxes, opened);
        m_main.trigger("sOpenText");
        QCOMPARE(m_main.text->content(), file);
    }
    QApplication::setActiveWindow(m_main.window);
    m_main.text->setFocus();
    QTRY_COMPARE(QApplication::focusWidget(), m_main.text);
    // Noted before the command runs, for comparison once the command has been taken back at the
    // end.
    const TextView openedView = m_main.text->textView();
    const QString openedText = accessibleText(m_main.text);
    if (command == "sEncrypt") {
        m_main.key->setContent(CipherKey);
        m_main.trigger("sEncrypt");
        // The row expects the code page view, which the area would not choose if the cipher were
        // valid UTF-8 by chance.
        QVERIFY2(!Utf8::isValid(m_main.text->content()), "the cipher happens to be UTF-8: choose another key");
    } else if (command == "paste") {
        // Allocated on the heap because the clipboard takes ownership of it.
        auto* data = new QMimeData;
        data->setData(ByteClipboard::mimeType(), pasted);
        QGuiApplication::clipboard()->setMimeData(data);
        QTest::keyClick(m_main.text, Qt::Key_End, Qt::ControlModifier);
        QTest::keySequence(m_main.text, QKeySequence::Paste);
        QCOMPARE(m_main.text->content(), file + pasted);
    }
    const Text shownBytes = m_main.text->content();
    checkShown(view, accessible);
    // A failed check inside a helper returns only from the helper, so the test has to ask before
    // it goes on. The same holds after typeAtTheEnd().
    if (QTest::currentTestFailed()) {
        return;
    }

    typeAtTheEnd(QStringLiteral(u"\u00E9"), eAcute);
    typeAtTheEnd(QStringLiteral(u"\u0436"), zhe);
    if (QTest::currentTestFailed()) {
        return;
    }

    // Both typed, then saved: the file holds the text's bytes and the typed ones.
    QToolTip::hideText();
    QTest::keyClick(m_main.text, Qt::Key_End, Qt::ControlModifier);
    typeKey(m_main.text, QStringLiteral(u"\u00E9"));
    typeKey(m_main.text, QStringLiteral(u"\u0436"));
    // A refused character adds nothing. Windows1251Cyrillic grows from 10 bytes to 11, by ж alone;
    // an empty text in the UTF-8 view becomes 4 bytes, two for each character.
    const Text typed = shownBytes + eAcute + zhe;
    QCOMPARE(m_main.text->content(), typed);
    QCOMPARE(m_main.length->text(), lengthOf(typed));
    const QString saved = m_dir->filePath(QStringLiteral("saved.txt"));
    FileDialogs::answerNext(*m_main.boxes, saved);
    m_main.trigger("sSaveText");
    QCOMPARE(TestFiles::read(saved), typed);
    QVERIFY(m_main.boxes->boxes().isEmpty());

    // Undo, or Decrypt, brings back the text as it was opened, in its view.
    if (!command.isEmpty()) {
        // One undo is enough because each row with a command accepts just one of the two
        // characters. A new row that accepts both may need another.
        QTest::keySequence(m_main.text, QKeySequence::Undo);
        QCOMPARE(m_main.text->content(), shownBytes);
        if (command == "sEncrypt") {
            // Decrypting relies on the key field still holding CipherKey from the earlier step.
            m_main.trigger("sDecrypt");
        } else {
            QTest::keySequence(m_main.text, QKeySequence::Undo);
        }
        QCOMPARE(m_main.text->content(), file);
        checkShown(openedView, openedText);
        // Holds because the rows with a command all start from valid UTF-8 in a UTF-8 locale. Such
        // a row in a single-byte locale would fail here.
        QCOMPARE(openedView, TextView::Utf8);
    }
}

QTEST_MAIN(TestTextViews)
#include "TestTextViews.moc"
