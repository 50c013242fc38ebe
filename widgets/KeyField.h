#pragma once

#include "core/Text.h"
#include "textarea/AccessibleEditor.h"
#include "textarea/ByteBuffer.h"
#include "textarea/EditorCore.h"
#include "textarea/TripleClick.h"

#include <QBasicTimer>
#include <QWidget>
#include <array>

class QAction;
class QMimeData;
class QToolButton;

// The key field: a single line that holds any Key exactly, with no length
// limit. The key is a secret, so it is masked until the user asks to see it.
// The field keeps the bytes themselves and lays out and draws only the
// characters that are in view, so that a key of many megabytes is as quick as
// a short one. A typed or pasted character that the code page cannot hold is
// refused, never turned into another. It is a view of the editors' core, in
// one line with a mask.
class KeyField : public QWidget, private EditorView
{
    Q_OBJECT
    Q_PROPERTY(QByteArray content READ content WRITE setContent NOTIFY contentChanged)

public:
    explicit KeyField(QWidget* parent = nullptr);

    Key content() const { return m_core.bytes().toText(); }
    // Replaces the whole key; the cursor goes to its end and the undo history is cleared.
    void setContent(const Key& key);
    bool isRevealed() const { return m_revealed; }
    void setRevealed(bool revealed);

    qsizetype cursorPosition() const { return m_core.cursor(); }
    qsizetype anchorPosition() const { return m_core.anchor(); }
    // Selects from anchor to cursor.
    void setSelection(qsizetype anchor, qsizetype cursor);
    Key selectedContent() const;
    // Replaces the selection by the characters as a paste does: a screen reader's edits.
    void insertText(QStringView text);
    // The first byte in view, for checking what the user sees.
    qsizetype firstShown() const { return m_first; }
    // The character that stands for each byte while the key is hidden.
    QChar maskCharacter() const { return m_mask; }
    bool isUndoAvailable() const { return m_core.isAvailable(EditHistory::Direction::Undo); }
    bool isRedoAvailable() const { return m_core.isAvailable(EditHistory::Direction::Redo); }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

public Q_SLOTS:
    void undo();
    void redo();
    // Copy and cut give nothing while the key is masked.
    void copy() const;
    void cut();
    void paste();
    void selectAll();

Q_SIGNALS:
    void contentChanged();

protected:
    bool event(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void timerEvent(QTimerEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    void inputMethodEvent(QInputMethodEvent* event) override;
    QVariant inputMethodQuery(Qt::InputMethodQuery query) const override;

private:
    friend class KeyFieldAccessible;

    bool hasSelection() const { return m_core.hasSelection(); }
    qsizetype selectionStart() const { return m_core.selectionStart(); }
    qsizetype selectionEnd() const { return m_core.selectionEnd(); }
    qsizetype size() const { return m_core.bytes().size(); }

    // The view of the core.
    void aboutToApply(const Replay& edit) override;
    void applied(const Replay& edit) override;
    void selectionMoved(qsizetype oldAnchor, qsizetype oldCursor, bool reveal) override;
    void changed() override;
    // Typed, pasted or dropped characters; refused whole when one of them has no code.
    std::optional<Text> bytesOf(QStringView characters) override;

    // What the key does here; false for a key the field leaves to others.
    bool runKey(KeyCommand command, const QKeyEvent* event);
    // Selecting offers the selection to the primary selection, where the window system has one.
    void offerSelection() const;

    QChar shown(unsigned char byte) const;
    qreal advance(qsizetype position) const;
    void measure();
    QRect textRect() const;
    // The first byte from which the bytes up to end fit in the view.
    qsizetype firstFitting(qsizetype end) const;
    void scrollToCursor();
    qsizetype positionAt(int x) const;
    int xOf(qsizetype position) const;
    QRect caretRect() const;
    // The input method's text in progress as it shows, masked like the key: up to so many of its UTF-16 units.
    QString shownPreedit(qsizetype units) const;
    void restartBlink();
    // A bounded piece of the key around the cursor, for the input method, and where it starts.
    QString surroundingText() const;
    qsizetype surroundingStart() const;

    EditorCore<ByteBuffer> m_core{*this, TextShape::OneLine};
    // What an edit took out, for a listening screen reader.
    AccessibleChange m_readerChange;
    qsizetype m_first = 0;
    bool m_revealed = false;
    bool m_caretShown = false;
    // How wide each byte shows while revealed, in the field's font; negative until measured.
    mutable std::array<qreal, 256> m_advances{};
    QChar m_mask;
    qreal m_maskAdvance = 0;
    QBasicTimer m_blink;
    TripleClick m_tripleClick;
    QAction* m_revealAction;
    QToolButton* m_revealButton;
};
