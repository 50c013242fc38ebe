#pragma once

#include "textarea/TextArea.h"

#include <QApplication>
#include <QKeyEvent>
#include <QTest>

// A text area shown with the focus for each test, and a user's keys on it.
class TextAreaFixture
{
protected:
    void showArea()
    {
        m_area = new TextArea;
        m_area->resize(480, 150);
        m_area->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_area));
        m_area->setFocus();
    }
    void closeArea() { delete m_area; }

    // A key press that carries the characters, as a keyboard layout or an emoji picker sends them.
    void typeKey(const QString& characters)
    {
        QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, characters);
        QApplication::sendEvent(m_area, &press);
    }
    // One key press per character.
    void type(const QString& keys)
    {
        for (const char32_t character : keys.toUcs4()) {
            typeKey(QString::fromUcs4(&character, 1));
        }
    }
    void press(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        QTest::keyClick(m_area, key, modifiers);
    }
    void press(QKeySequence::StandardKey key) { QTest::keySequence(m_area, QKeySequence(key)); }
    // Whether the line of the text that holds the position reads from right to
    // left, as Qt takes a line's direction: from its first letter that has one.
    bool readsRightToLeftAt(qsizetype position) const
    {
        const Text text = m_area->content();
        qsizetype start = position;
        while (start > 0 && text[start - 1] != '\r' && text[start - 1] != '\n') {
            --start;
        }
        qsizetype end = position;
        while (end < text.size() && text[end] != '\r' && text[end] != '\n') {
            ++end;
        }
        return QString::fromUtf8(text.mid(start, end - start)).isRightToLeft();
    }
    // The arrow that steps on through the text from the caret, and the one that
    // steps back: Left and Right as they point, mirrored in a right-to-left line.
    Qt::Key forward() const { return readsRightToLeftAt(m_area->cursorPosition()) ? Qt::Key_Left : Qt::Key_Right; }
    Qt::Key back() const { return forward() == Qt::Key_Left ? Qt::Key_Right : Qt::Key_Left; }
    // Where the caret shows at the position, to click there.
    QPoint pointOf(qsizetype position)
    {
        m_area->setSelection(position, position);
        return m_area->cursorRect().center();
    }

    TextArea* m_area = nullptr;
};
