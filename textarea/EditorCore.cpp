/*
 * Carries out the editing commands on a buffer, for one-line and many-line texts alike. Keys,
 * clipboard and input end in replace, replaceWhole or replay, and these three hand a Replay to
 * apply, which changes the buffer between two calls to the view and then sets the selection. The
 * history has to be dealt with before apply, because a recorded step needs the old bytes and the
 * old selection.
 */
#include "textarea/EditorCore.h"

#include "core/ByteClipboard.h"
#include "textarea/ByteBuffer.h"
#include "textarea/ByteMimeData.h"
#include "textarea/PieceTable.h"

#include <QGuiApplication>
#include <QMimeData>

template <typename Buffer>
EditorCore<Buffer>::EditorCore(EditorView& view, TextShape shape)
    : m_view(view)
    , m_shape(shape)
{ }

template <typename Buffer>
void EditorCore<Buffer>::reset(const TextPieces& text, qsizetype caret)
{
    m_bytes.assign(text);
    // The old steps hold positions in the former text and would not fit the new one.
    m_history.clear();
    m_cursor = m_anchor = std::clamp<qsizetype>(caret, 0, m_bytes.size());
}

template <typename Buffer>
void EditorCore<Buffer>::setMasked(bool masked)
{
    m_masked = masked;
    QClipboard* clipboard = QGuiApplication::clipboard();
    // The primary selection is emptied only while it still holds the data that copy put there;
    // another owner's stays. The ordinary clipboard is left alone.
    if (masked && m_offered && clipboard->ownsSelection() && clipboard->mimeData(QClipboard::Selection) == m_offered) {
        clipboard->clear(QClipboard::Selection);
    }
}

template <typename Buffer>
void EditorCore<Buffer>::select(qsizetype anchor, qsizetype cursor, bool reveal)
{
    const qsizetype oldAnchor = m_anchor;
    const qsizetype oldCursor = m_cursor;
    // Both ends pass through valid() before they are stored, and the view is handed the former
    // ends, which the members no longer hold.
    m_anchor = m_moves.valid(anchor);
    m_cursor = m_moves.valid(cursor);
    m_view.selectionMoved(oldAnchor, oldCursor, reveal);
}

template <typename Buffer>
void EditorCore<Buffer>::moveTo(qsizetype position, bool extend, bool reveal)
{
    // Moving the caret ends the typing step, so characters typed afterwards undo apart from those
    // before, even if the caret has come back to the same place.
    m_history.closeTyping();
    select(extend ? m_anchor : position, position, reveal);
}

template <typename Buffer>
void EditorCore<Buffer>::selectAll()
{
    m_history.closeTyping();
    select(0, m_bytes.size());
}

// Editing

template <typename Buffer>
void EditorCore<Buffer>::replace(qsizetype position, qsizetype removed, const Text& inserted, bool typing)
{
    // What needs memory comes first, so that running out of it leaves the text and its history as they were.
    m_bytes.reserve(inserted);
    // What an edit takes out of a masked text is kept nowhere: no undo, then or
    // once the text shows, brings back a key that the user took out.
    if (m_masked && removed > 0) {
        // The earlier steps have to go as well: this edit is not recorded, so their positions
        // would no longer fit the text.
        m_history.clear();
    } else {
        m_history.record({position, m_bytes.pieces(position, removed), inserted, m_cursor, m_anchor, typing});
    }
    // Three bytes put in at 4 leave both ends of the selection at 7.
    const qsizetype end = position + inserted.size();
    apply({position, removed, inserted, end, end});
}

template <typename Buffer>
void EditorCore<Buffer>::apply(const Replay& edit)
{
    // The view hears of the edit while the buffer still holds the old bytes, then again with the
    // new bytes but the old selection. changed() comes last, when text and selection agree.
    m_view.aboutToApply(edit);
    if (edit.whole) {
        m_bytes.assign(edit.inserted);
    } else {
        m_bytes.replace(edit.position, edit.removed, edit.inserted);
    }
    m_view.applied(edit);
    // A whole replacement does not ask the view to reveal the caret; an edit of a range does.
    select(edit.anchor, edit.cursor, !edit.whole);
    m_view.changed();
}

template <typename Buffer>
void EditorCore<Buffer>::insert(const Text& bytes, bool typing)
{
    // Empty bytes delete a selection; without one there is nothing to change, and no step is
    // recorded.
    if (bytes.isEmpty() && !hasSelection()) {
        return;
    }
    // Typing over a selection is not passed on as typing, so the history neither joins it to the
    // step before nor lets the next character join it.
    replace(selectionStart(), selectionEnd() - selectionStart(), bytes, typing && !hasSelection());
}

template <typename Buffer>
bool EditorCore<Buffer>::insertCharacters(QStringView characters, bool typing)
{
    // The view turns characters into bytes; when it gives none, the text stays as it is and the
    // caller gets false.
    const std::optional<Text> bytes = m_view.bytesOf(characters);
    if (bytes) {
        insert(*bytes, typing);
    }
    return bytes.has_value();
}

template <typename Buffer>
void EditorCore<Buffer>::removeSelectionOr(qsizetype from, qsizetype to)
{
    // The range counts only when nothing is selected, and an empty one records no step.
    if (hasSelection()) {
        insert({});
    } else if (from < to) {
        replace(from, to - from, {}, false);
    }
}

template <typename Buffer>
void EditorCore<Buffer>::replaceRange(qsizetype start, qsizetype end, const Text& bytes)
{
    m_history.closeTyping();
    start = m_moves.sequenceStart(start);
    // An end before the start becomes the start, so the length is never negative and the bytes are
    // simply inserted there.
    end = std::max(start, m_moves.sequenceStart(end));
    if (end > start || !bytes.isEmpty()) {
        replace(start, end - start, bytes, false);
    }
}

template <typename Buffer>
void EditorCore<Buffer>::replaceWhole(const Text& text, bool joinsLast)
{
    m_history.closeTyping();
    // amendLast refuses when the last step did not replace the whole text; a new step is recorded
    // then.
    if (!joinsLast || !m_history.amendLast(text)) {
        m_history.record({0, m_bytes.pieces(), text, m_cursor, m_anchor, false, true});
    }
    // Replay takes the anchor before the cursor, while Edit above takes the cursor first; swapping
    // them would turn the selection around.
    apply({0, m_bytes.size(), text, m_anchor, m_cursor, true});
}

template <typename Buffer>
void EditorCore<Buffer>::moveSelectionTo(qsizetype position)
{
    const qsizetype start = selectionStart();
    const qsizetype end = selectionEnd();
    if (position >= start && position <= end) {
        return;
    }
    // One edit from the first byte that moves to the last, so that undo takes the move back in one step.
    const qsizetype from = std::min(start, position);
    const qsizetype to = std::max(end, position);
    const Text moved = m_bytes.mid(start, end - start);
    // In abcdef with cd selected, moving to 6 replaces bytes 2 to 6 with ef and cd, and moving to
    // 0 replaces bytes 0 to 4 with cd and ab.
    const Text between = position < start ? m_bytes.mid(position, start - position) : m_bytes.mid(end, position - end);
    m_history.closeTyping();
    replace(from, to - from, position < start ? moved + between : between + moved, false);
    // A move forward closes the gap that the bytes leave: two bytes moved to 6 start at 4.
    const qsizetype movedStart = position < start ? position : position - moved.size();
    select(movedStart, movedStart + moved.size());
}

template <typename Buffer>
void EditorCore<Buffer>::replay(EditHistory::Direction direction)
{
    m_history.closeTyping();
    // A copy, sharing the bytes, that outlives the history.
    const std::optional<Replay> edit = m_history.next(direction);
    if (!edit) {
        return;
    }
    // This can run out of memory, so it comes before take, while the step is still on its old
    // stack.
    m_bytes.reserve(edit->inserted);
    m_history.take(direction);
    // Nor is what undo takes out of a masked text kept, for a redo.
    if (m_masked && direction == EditHistory::Direction::Undo) {
        m_history.forgetRedo();
    }
    // Runs before apply, so that what it changes beside the text is in place when the view is told
    // of the edit.
    if (edit->companion) {
        edit->companion();
    }
    apply(*edit);
}

// Keys

template <typename Buffer>
qsizetype EditorCore<Buffer>::previousWord() const
{
    // A masked text counts as one word, since stops inside it would show where its words lie.
    // DeleteWordBack therefore removes everything before the caret.
    return m_masked ? 0 : m_moves.previousWord(m_cursor);
}

template <typename Buffer>
qsizetype EditorCore<Buffer>::nextWord() const
{
    return m_masked ? m_bytes.size() : m_moves.nextWord(m_cursor);
}

template <typename Buffer>
bool EditorCore<Buffer>::takes(KeyAction action) const
{
    using enum KeyAction;
    if (m_shape == TextShape::Lines) {
        return true;
    }
    // For these runKey returns false on a one-line text, which tells its caller that the key was
    // not used.
    return action != Up && action != Down && action != PageUp && action != PageDown && action != NewLine
        && action != Tab && action != NextField;
}

template <typename Buffer>
std::optional<qsizetype> EditorCore<Buffer>::target(KeyAction action, bool extend) const
{
    using enum KeyAction;
    // Without extending, Left and Right only drop the selection: with 2 to 5 selected, Left gives
    // 2 and Right 5, whichever end holds the cursor.
    const bool collapse = !extend && hasSelection();
    const bool oneLine = m_shape == TextShape::OneLine;
    switch (action) {
    case Left:
        return collapse ? selectionStart() : m_moves.previous(m_cursor);
    case Right:
        return collapse ? selectionEnd() : m_moves.next(m_cursor);
    case WordLeft:
        return previousWord();
    case WordRight:
        return nextWord();
    case Start:
        return 0;
    case End:
        return m_bytes.size();
    case LineStart:
        // With several lines there is no target here, and runKey, having no case for the action
        // either, returns false.
        return oneLine ? std::optional<qsizetype>(0) : std::nullopt;
    case LineEnd:
        return oneLine ? std::optional<qsizetype>(m_bytes.size()) : std::nullopt;
    default:
        return std::nullopt;
    }
}

template <typename Buffer>
bool EditorCore<Buffer>::runKey(KeyCommand command, const QString& text)
{
    using enum KeyAction;
    if (!takes(command.action)) {
        return false;
    }
    if (const std::optional<qsizetype> to = target(command.action, command.select)) {
        moveTo(*to, command.select);
        return true;
    }
    switch (command.action) {
    case Undo:
        replay(EditHistory::Direction::Undo);
        break;
    case Redo:
        replay(EditHistory::Direction::Redo);
        break;
    case Copy:
        copy(QClipboard::Clipboard);
        break;
    case Cut:
        cut();
        break;
    case Paste:
        paste(QClipboard::Clipboard);
        break;
    case SelectAll:
        selectAll();
        break;
    case DeleteWordBack:
        removeSelectionOr(previousWord(), m_cursor);
        break;
    case DeleteWordForward:
        removeSelectionOr(m_cursor, nextWord());
        break;
    case DeleteForward:
        removeSelectionOr(m_cursor, m_moves.next(m_cursor));
        break;
    case DeleteBack:
        removeSelectionOr(m_moves.previous(m_cursor), m_cursor);
        break;
    case Type:
        insertCharacters(text, true);
        break;
    default:
        return false;
    }
    return true;
}

// The clipboard

template <typename Buffer>
std::unique_ptr<QMimeData> EditorCore<Buffer>::mimeFor(const TextPieces& bytes) const
{
    return std::make_unique<ByteMimeData>(bytes, m_shape, m_textView);
}

template <typename Buffer>
void EditorCore<Buffer>::copy(QClipboard::Mode mode) const
{
    QClipboard* clipboard = QGuiApplication::clipboard();
    if (m_masked || !hasSelection() || (mode == QClipboard::Selection && !clipboard->supportsSelection())) {
        return;
    }
    std::unique_ptr<QMimeData> data = mimeFor(selectedPieces());
    if (mode == QClipboard::Selection) {
        // Noted for setMasked, which compares it with what the primary selection holds by then.
        // The clipboard owns the data once it is released below.
        m_offered = data.get();
    }
    clipboard->setMimeData(data.release(), mode);
}

template <typename Buffer>
void EditorCore<Buffer>::cut()
{
    // The mask is checked here too: copy would do nothing on a masked text, and insert would still
    // delete the selection.
    if (!m_masked && hasSelection()) {
        copy(QClipboard::Clipboard);
        insert({});
    }
}

template <typename Buffer>
void EditorCore<Buffer>::setPreedit(const QInputMethodEvent& event)
{
    m_preedit = event.preeditString();
    // The cursor stands at the end of the preedit text unless an attribute places it. The buffer
    // and the history are not touched.
    m_preeditCursor = m_preedit.size();
    for (const QInputMethodEvent::Attribute& attribute : event.attributes()) {
        if (attribute.type == QInputMethodEvent::Cursor) {
            m_preeditCursor = std::clamp<qsizetype>(attribute.start, 0, m_preedit.size());
        }
    }
}

template <typename Buffer>
void EditorCore<Buffer>::paste(QClipboard::Mode mode)
{
    pasteFrom(QGuiApplication::clipboard()->mimeData(mode));
}

// A paste that yields nothing, an empty text or the nothing that Qt gives after
// waiting for an owner that never answers, leaves the selection where it is.
template <typename Buffer>
bool EditorCore<Buffer>::pasteFrom(const QMimeData* data)
{
    // Plain text is tried only when bytesIn finds no bytes in the program's own format; finding
    // empty ones does not lead on to it.
    if (const std::optional<Text> bytes = ByteClipboard::bytesIn(data)) {
        if (!bytes->isEmpty()) {
            insert(*bytes);
            return true;
        }
        // Bytes of this program's that memory could not put together: a paste that fails.
        if (ByteMimeData::holdsBytes(data)) {
            // ByteMimeData answers with nothing when memory runs short, so an empty result from
            // pieces that are not empty can be told apart from an empty copy.
            throw std::bad_alloc();
        }
    } else if (const QString text = data ? data->text() : QString(); !text.isEmpty()) {
        return insertCharacters(text);
    }
    return false;
}

template <typename Buffer>
bool EditorCore<Buffer>::canPaste(const QMimeData* data)
{
    // Asks only which formats are there, so a paste may still yield nothing.
    return data && (data->hasFormat(ByteClipboard::mimeType()) || data->hasText());
}

// The methods are defined in this source file, so a further buffer type needs its own line here to
// link.
template class EditorCore<PieceTable>;
template class EditorCore<ByteBuffer>;
