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
    // Where the caret shows at the position, to click there.
    QPoint pointOf(qsizetype position)
    {
        m_area->setSelection(position, position);
        return m_area->cursorRect().center();
    }

    TextArea* m_area = nullptr;
};
