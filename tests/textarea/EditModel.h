/*
 * Repeats edits on a plain byte string in the simplest way, as a reference to compare with.
 * Insertions and deletions all pass through replace(), which saves the whole text for undo,
 * empties the redo history and places the cursor, while step() moves between the two histories.
 * Positions are byte offsets.
 */
#pragma once

#include "core/Text.h"
#include "tests/textarea/Utf8Reference.h"

#include <algorithm>
#include <vector>

// What the text area should hold after the same edits: the bytes, the selection
// and the undo history as whole texts. A character is a byte, or a CR LF pair;
// in a UTF-8 text, a grapheme cluster as Qt finds it.
struct EditModel
{
    struct State
    {
        Text text;
        qsizetype anchor;
        qsizetype cursor;
    };

    Text text;
    bool graphemes = false;
    qsizetype anchor = 0;
    qsizetype cursor = 0;
    std::vector<State> undo;
    std::vector<State> redo;
    // Where the latest run of typing ended, or -1 when the next edit must start its own undo
    // state. Typing at 5 saves a state and sets this to 6, and a byte typed at 6 then joins the
    // same state.
    qsizetype typedEnd = -1;

    qsizetype start() const { return std::min(anchor, cursor); }
    qsizetype end() const { return std::max(anchor, cursor); }
    bool isPair(qsizetype p) const { return p + 1 < text.size() && text[p] == '\r' && text[p + 1] == '\n'; }
    // Moves a position between CR and LF past the pair: in "a\r\nb", 2 becomes 3.
    qsizetype valid(qsizetype p) const { return p > 0 && isPair(p - 1) ? p + 1 : p; }
    // The position must be above 0 here, and below the text's size in next().
    qsizetype previous(qsizetype p) const
    {
        return graphemes ? Utf8Reference::before(Utf8Reference::clusters(text), p)
                         : p - (p >= 2 && isPair(p - 2) ? 2 : 1);
    }
    qsizetype next(qsizetype p) const
    {
        return graphemes ? Utf8Reference::after(Utf8Reference::clusters(text), p) : p + (isPair(p) ? 2 : 1);
    }

    void select(qsizetype a, qsizetype c)
    {
        anchor = valid(std::clamp<qsizetype>(a, 0, text.size()));
        cursor = valid(std::clamp<qsizetype>(c, 0, text.size()));
        typedEnd = -1;
    }
    void replace(qsizetype from, qsizetype to, const Text& bytes, bool typing)
    {
        const bool merge = typing && typedEnd == from && from == to;
        if (!merge) {
            undo.push_back({text, anchor, cursor});
        }
        redo.clear();
        text.replace(from, to - from, bytes);
        // The new bytes may form a pair with what follows: typing CR at 1 in "a\nb" puts the
        // cursor at 3, not 2.
        anchor = cursor = valid(from + bytes.size());
        typedEnd = typing && from == to ? cursor : -1;
    }
    void insert(const Text& bytes, bool typing)
    {
        if (!bytes.isEmpty() || start() != end()) {
            // Typing over a selection is an edit of its own, which later typing does not join.
            replace(start(), end(), bytes, typing && start() == end());
        }
    }
    void backspace()
    {
        if (start() != end()) {
            replace(start(), end(), {}, false);
        } else if (cursor > 0) {
            replace(previous(cursor), cursor, {}, false);
        }
    }
    void del()
    {
        if (start() != end()) {
            replace(start(), end(), {}, false);
        } else if (cursor < text.size()) {
            replace(cursor, next(cursor), {}, false);
        }
    }
    // Undoes when called with undo and redo, and redoes with the two swapped. Only the text is put
    // back; anchor and cursor keep their values. Even with an empty history the run of typing
    // ends.
    void step(std::vector<State>& from, std::vector<State>& to)
    {
        typedEnd = -1;
        if (from.empty()) {
            return;
        }
        to.push_back({text, anchor, cursor});
        text = from.back().text;
        from.pop_back();
    }
};
