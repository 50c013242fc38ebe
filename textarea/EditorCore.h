#pragma once

#include "core/Text.h"
#include "textarea/EditHistory.h"
#include "textarea/KeyBindings.h"
#include "textarea/TextMoves.h"

#include <QClipboard>
#include <QInputMethodEvent>
#include <QMimeData>
#include <QPointer>
#include <QString>
#include <memory>
#include <optional>

// What a view of an editing core does as the core changes. For an edit the
// core calls aboutToApply, applied, selectionMoved and changed, in that order;
// a slot of the last may replace the whole text, so nothing runs after it.
class EditorView
{
public:
    virtual void aboutToApply(const Replay& edit) = 0;
    virtual void applied(const Replay& edit) = 0;
    // Reveal asks the view to bring the caret into sight.
    virtual void selectionMoved(qsizetype oldAnchor, qsizetype oldCursor, bool reveal) = 0;
    virtual void changed() = 0;
    // Characters typed, pasted or dropped as the bytes they put in; none where the view refuses them.
    virtual std::optional<Text> bytesOf(QStringView characters) = 0;

protected:
    ~EditorView() = default;
};

// A field's editing without its widget: the bytes, the selection from an anchor
// to a cursor, moves by character and word, what the keys of the shared table
// do, undo and redo, the clipboard and the primary selection, and the input
// method's text in progress. The text area keeps its bytes in a PieceTable, the
// key field in a ByteBuffer. Where memory runs out an operation throws
// std::bad_alloc and has changed nothing; the view tells the user.
template <typename Buffer>
class EditorCore
{
public:
    EditorCore(EditorView& view, TextShape shape);
    EditorCore(const EditorCore&) = delete;
    EditorCore& operator=(const EditorCore&) = delete;

    const Buffer& bytes() const { return m_bytes; }
    const TextMoves<Buffer>& moves() const { return m_moves; }
    qsizetype cursor() const { return m_cursor; }
    qsizetype anchor() const { return m_anchor; }
    bool hasSelection() const { return m_cursor != m_anchor; }
    qsizetype selectionStart() const { return std::min(m_cursor, m_anchor); }
    qsizetype selectionEnd() const { return std::max(m_cursor, m_anchor); }
    Text selected() const { return m_bytes.mid(selectionStart(), selectionEnd() - selectionStart()); }
    // The selection sharing the text's bytes, for the clipboard and a drag.
    TextPieces selectedPieces() const { return m_bytes.pieces(selectionStart(), selectionEnd() - selectionStart()); }
    bool isAvailable(EditHistory::Direction direction) const { return m_history.isAvailable(direction); }

    // A masked text gives nothing to the clipboard or the primary selection, its
    // history keeps no bytes that an edit or an undo took out, and a move by
    // word goes to its ends, as its words do not show.
    bool isMasked() const { return m_masked; }
    // How the bytes make characters: for moves, and the text other programs are given.
    void setView(TextView view)
    {
        m_textView = view;
        m_moves.setView(view);
    }
    // Masking takes back the primary selection that the text offered, while it still stands.
    void setMasked(bool masked);

    // A new text with its selection collapsed at caret and no history; the view is not told.
    void reset(const TextPieces& text, qsizetype caret);
    void select(qsizetype anchor, qsizetype cursor, bool reveal = true);
    // A move or selection by the user: typing after it starts a new undo step.
    void moveTo(qsizetype position, bool extend, bool reveal = true);
    void selectAll();
    void closeTyping() { m_history.closeTyping(); }

    // Replaces the selection; typed bytes join the typing before them in one undo step.
    void insert(const Text& bytes, bool typing = false);
    // Characters as bytes the view gives for them; false where it refused them.
    bool insertCharacters(QStringView characters, bool typing = false);
    // Removes the selection, or else the bytes from from to to.
    void removeSelectionOr(qsizetype from, qsizetype to);
    // Replaces the bytes from start to end as a paste would, for assistive tools
    // and input methods, which may replace a part of a grapheme cluster.
    void replaceRange(qsizetype start, qsizetype end, const Text& bytes);
    // Replaces the whole text as a step that undo takes back, keeping the old
    // bytes shared rather than copied; joinsLast makes it one step with a
    // whole-text replacement just before it.
    void replaceWhole(const Text& text, bool joinsLast);
    // Moves the selected bytes to position as one undo step.
    void moveSelectionTo(qsizetype position);
    void replay(EditHistory::Direction direction);
    // Undo and redo of the last step run these too, for what its command changed beside the text.
    void accompanyLast(StepCompanion companion) { m_history.accompanyLast(std::move(companion)); }

    // Whether the field handles what a key of the table does: one line leaves the
    // moves between lines, new lines, tabs and the next field to others.
    bool takes(KeyAction action) const;
    // Runs what a key of the table does, a move or an edit, with the text the key
    // types; false for a key that the view runs: one the field does not take, or
    // a move that its layout decides.
    bool runKey(KeyCommand command, const QString& text);

    std::unique_ptr<QMimeData> mimeFor(const TextPieces& bytes) const;
    // Selected bytes to the clipboard or the primary selection, where the window system has one.
    void copy(QClipboard::Mode mode) const;
    void cut();
    void paste(QClipboard::Mode mode);
    // Bytes from one of the program's fields come back exactly; text from elsewhere is
    // typed. Nothing, not even the selection's removal, where the data yields nothing.
    // False where nothing went in: no data, or characters that the view refused.
    bool pasteFrom(const QMimeData* data);
    static bool canPaste(const QMimeData* data);

    // The input method's text in progress: shown at the cursor, no bytes until committed.
    const QString& preedit() const { return m_preedit; }
    // Where in that text the caret stands, in its UTF-16 units: where the input
    // method puts it, at its end unless it says.
    qsizetype preeditCursor() const { return m_preeditCursor; }
    void setPreedit(const QInputMethodEvent& event);

private:
    // Where a move by key takes the cursor; none for a move that the view's layout decides.
    std::optional<qsizetype> target(KeyAction action, bool extend) const;
    void replace(qsizetype position, qsizetype removed, const Text& inserted, bool typing);
    void apply(const Replay& edit);
    qsizetype previousWord() const;
    qsizetype nextWord() const;

    EditorView& m_view;
    TextShape m_shape;
    Buffer m_bytes;
    TextMoves<Buffer> m_moves{m_bytes, m_shape};
    EditHistory m_history;
    qsizetype m_cursor = 0;
    qsizetype m_anchor = 0;
    bool m_masked = false;
    TextView m_textView = TextView::CodePage;
    // What the text last offered as the primary selection.
    mutable QPointer<QMimeData> m_offered;
    QString m_preedit;
    qsizetype m_preeditCursor = 0;
};
