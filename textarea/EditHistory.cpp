/*
 * Keeps two stacks of edits, the next step of each direction at its back. next describes that step
 * without moving it, and take moves it to the other stack. One Edit serves both ways: undo puts
 * its removed bytes in place of the inserted ones, redo the reverse.
 */
#include "textarea/EditHistory.h"

void EditHistory::clear()
{
    m_undo.clear();
    m_redo.clear();
}

void EditHistory::record(const Edit& edit)
{
    Edit* last = m_undo.empty() ? nullptr : &m_undo.back();
    // Joins only where the last step ends: one at 5 holding 3 bytes takes a character typed at 8.
    if (edit.typing && last && last->typing && last->removed.isEmpty() && edit.removed.isEmpty()
        && last->position + last->inserted.size() == edit.position) {
        last->inserted += edit.inserted;
    } else {
        closeTyping();
        m_undo.push_back(edit);
    }
    m_redo.clear();
}

bool EditHistory::amendLast(const Text& inserted)
{
    if (m_undo.empty() || !m_undo.back().whole) {
        return false;
    }
    // The removed bytes and the selection stay those of the first replacement, so one undo goes
    // back past both.
    m_undo.back().inserted = inserted;
    m_redo.clear();
    return true;
}

void EditHistory::accompanyLast(StepCompanion companion)
{
    if (!m_undo.empty()) {
        m_undo.back().companion = std::move(companion);
    }
}

void EditHistory::closeTyping()
{
    if (!m_undo.empty()) {
        m_undo.back().typing = false;
    }
}

std::optional<Replay> EditHistory::next(Direction direction) const
{
    if (!isAvailable(direction)) {
        return std::nullopt;
    }
    const Edit& edit = steps(direction).back();
    if (direction == Direction::Undo) {
        return Replay{edit.position,
                      edit.inserted.size(),
                      edit.removed,
                      edit.anchorBefore,
                      edit.cursorBefore,
                      edit.whole,
                      edit.companion.undo};
    }
    // Redo of a whole replacement restores the earlier selection, where another edit leaves the
    // caret behind its bytes.
    if (edit.whole) {
        return Replay{
            0, edit.removed.size(), edit.inserted, edit.anchorBefore, edit.cursorBefore, true, edit.companion.redo};
    }
    const qsizetype end = edit.position + edit.inserted.size();
    return Replay{edit.position, edit.removed.size(), edit.inserted, end, end, false, edit.companion.redo};
}

void EditHistory::take(Direction direction)
{
    std::vector<Edit>& from = direction == Direction::Undo ? m_undo : m_redo;
    std::vector<Edit>& to = direction == Direction::Undo ? m_redo : m_undo;
    if (from.empty()) {
        return;
    }
    to.push_back(std::move(from.back()));
    from.pop_back();
    // A step that was undone and redone must not grow with later typing.
    to.back().typing = false;
}
