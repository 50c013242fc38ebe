#include "core/ByteCodec.h"
#include "widgets/KeyField.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QKeyEvent>
#include <QSignalSpy>
#include <QTest>

class TestKeyField : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void holdsAnyKeyExactly();
    void hasNoLengthLimit();
    void isMaskedUntilRevealed();
    void typingGivesCodePageBytes();
    void showsWhatItStores();
};

void TestKeyField::holdsAnyKeyExactly()
{
    KeyField field;
    QSignalSpy changed(&field, &KeyField::contentChanged);
    Key key;
    for (int code = 255; code >= 0; --code) {
        key.append(static_cast<char>(code));
    }
    key += Key("\r\n\r\n\t  ");
    field.setContent(key);
    QCOMPARE(field.content(), key);
    QCOMPARE(field.property("content").toByteArray(), key);
    QCOMPARE(changed.count(), 1);
}

void TestKeyField::hasNoLengthLimit()
{
    KeyField field;
    const Key key(100000, 'k');
    field.setContent(key);
    QCOMPARE(field.content(), key);
}

void TestKeyField::isMaskedUntilRevealed()
{
    KeyField field;
    QCOMPARE(field.echoMode(), QLineEdit::Password);
    auto* reveal = field.findChild<QAction*>(QStringLiteral("revealKey"));
    QVERIFY(reveal);
    reveal->trigger();
    QCOMPARE(field.echoMode(), QLineEdit::Normal);
    reveal->trigger();
    QCOMPARE(field.echoMode(), QLineEdit::Password);
}

void TestKeyField::typingGivesCodePageBytes()
{
    KeyField field;
    field.show();
    // What a keyboard layout sends for characters beyond ASCII.
    for (const QChar c : QStringLiteral("a \u00e9\u20ac\u4e2d")) {
        QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, QString(c));
        QApplication::sendEvent(&field, &press);
    }
    QCOMPARE(field.content(), Key("a \xe9\x80?"));
    // Alt with a letter is a command of the window, not part of the key.
    QTest::keyClick(&field, Qt::Key_F, Qt::AltModifier);
    QCOMPARE(field.content(), Key("a \xe9\x80?"));
}

void TestKeyField::showsWhatItStores()
{
    KeyField field;
    field.setRevealed(true);
    field.show();
    // Typed or pasted, a character the code page lacks shows as the "?" it becomes,
    // and line breaks and tabs as their symbols, as they do when the key is loaded.
    QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, QStringLiteral("\u4e2d"));
    QApplication::sendEvent(&field, &press);
    QApplication::clipboard()->setText(QStringLiteral("a\tb\r\nc"));
    field.paste();
    QCOMPARE(field.content(), Key("?a\tb\r\nc"));
    QCOMPARE(field.text(), ByteCodec::decode(field.content(), ByteCodec::Breaks::Symbols));
    QCOMPARE(field.cursorPosition(), field.text().size());
}

QTEST_MAIN(TestKeyField)
#include "TestKeyField.moc"
