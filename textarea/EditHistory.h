#pragma once

#include "core/Text.h"
#include "core/TextPieces.h"

#include <functional>
#include <optional>
#include <vector>

// What a command changed beside the text: undo of its step puts it back, and
// redo does it again.
struct StepCompanion
{
    std::function<void()> undo;
    std::function<void()> redo;
};

// One edit as the history keeps it: the bytes from position that it replaced,
// and where the selection stood before it. The replaced bytes are kept as
// pieces, so that an edited text that a command replaced whole needs no copy.
struct Edit
{
    qsizetype position = 0;
    TextPieces removed;
    Text inserted;
    qsizetype cursorBefore = 0;
    qsizetype anchorBefore = 0;
    // Typed characters that the next typed one may join.
    bool typing = false;
    // Replaces the whole text, leaving the caret where it was.
    bool whole = false;
    StepCompanion companion{};
};

// What undoing or redoing a step does to the text and the selection.
struct Replay
{
    qsizetype position = 0;
    qsizetype removed = 0;
    TextPieces inserted;
    qsizetype anchor = 0;
    qsizetype cursor = 0;
    bool whole = false;
    // Runs with the step, for what its command changed beside the text.
    std::function<void()> companion{};
};

// The undo and redo history of a text. It holds no text: a step is read first,
// applied by the owner, and then taken, so that running out of memory while
// applying it leaves the history as it was.
class EditHistory
{
public:
    enum class Direction { Undo, Redo };

    bool isAvailable(Direction direction) const { return !steps(direction).empty(); }
    void clear();
    // A new edit; it clears what could be redone. Characters typed one after another join one step.
    void record(const Edit& edit);
    // Where the last step replaced the whole text, it puts these bytes in instead,
    // as one step with the replacement that follows it; false where it did not.
    bool amendLast(const Text& inserted);
    // Undo and redo of the last step run these too.
    void accompanyLast(StepCompanion companion);
    // Typing after this starts a new step.
    void closeTyping();
    // What the next step in that direction does, if there is one.
    std::optional<Replay> next(Direction direction) const;
    // Moves the next step in that direction over to the other.
    void take(Direction direction);
    // Nothing undone so far can be redone.
    void forgetRedo() { m_redo.clear(); }

private:
    const std::vector<Edit>& steps(Direction direction) const { return direction == Direction::Undo ? m_undo : m_redo; }

    std::vector<Edit> m_undo;
    std::vector<Edit> m_redo;
};
