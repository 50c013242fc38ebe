#pragma once

#include "core/Utf8.h"
#include "textarea/TextMoves.h"
#include "textarea/TextView.h"

#include <QAccessibleWidget>
#include <algorithm>
#include <limits>
#include <optional>

// An offset as an int; a text beyond int's range answers at its last offset.
inline int AccessibleOffset(qsizetype offset)
{
    return static_cast<int>(std::min<qsizetype>(offset, std::numeric_limits<int>::max()));
}

// The most characters that an answer or an event hands a tool, far more than a
// view shows: a text of many megabytes costs each query no more than a short one.
constexpr qsizetype AccessibleReach = qsizetype(1) << 16;

// The most characters of an edit that its event hands a listening tool: more
// than a view shows, so that what a screen reader speaks of an edit is there,
// and little enough that a new text of many megabytes costs the event nothing.
constexpr qsizetype AccessibleEventReach = qsizetype(1) << 12;

// The characters from start to end: positions in the text, or offsets where the bus is told them.
struct AccessibleSpan
{
    qsizetype start;
    qsizetype end;
};

// What an edit took out, read before the edit while a tool listens.
struct AccessibleChange
{
    bool told = false;
    qsizetype position = 0;
    QString removed;
};

// Whether a character's extent from low to high along one axis falls in the
// extent from to to as AT-SPI's clip type asks: where clipped at the low end or the
// high end (bits 1 and 2), only in full past that end, elsewhere in any part.
inline bool AccessibleExtentFits(double low, double high, double from, double to, uint clip)
{
    return high > from && low < to && (!(clip & 1) || low >= from) && (!(clip & 2) || high <= to);
}

// What the bus asks of an editor beyond Qt's interfaces, where Qt's own answer
// would walk every offset of a range or take what the editor refuses to give.
class AccessibleRanges
{
public:
    virtual ~AccessibleRanges() = default;
    // The box of the characters from start to end that are in view, in screen coordinates.
    virtual QRect rangeRect(int startOffset, int endOffset) const = 0;
    // The runs of characters in view whose boxes fall in the rectangle, in screen coordinates.
    virtual QList<AccessibleSpan> spansIn(const QRect& rect, uint xClip, uint yClip) const = 0;
    // Selects the range and cuts or copies it as the editor's own commands do.
    virtual void cutRange(int startOffset, int endOffset) = 0;
    virtual void copyRange(int startOffset, int endOffset) = 0;
};

// What the byte-exact editors tell assistive tools in common: an editable text
// with one selection from an anchor to a cursor. Editor has anchorPosition(),
// cursorPosition(), setSelection(anchor, cursor), cut() and copy(), all in
// positions in its bytes; each editor finds its own units, shows its own
// characters and says which offset, in QString's units, each position has, and
// this answers every boundary query from them at every offset.
template <typename Editor>
class AccessibleEditor : public QAccessibleWidget,
                         public QAccessibleTextInterface,
                         public QAccessibleEditableTextInterface,
                         public AccessibleRanges
{
public:
    explicit AccessibleEditor(Editor* editor)
        : QAccessibleWidget(editor, QAccessible::EditableText)
    { }

    void* interface_cast(QAccessible::InterfaceType type) override
    {
        if (type == QAccessible::TextInterface) {
            return static_cast<QAccessibleTextInterface*>(this);
        }
        if (type == QAccessible::EditableTextInterface) {
            return static_cast<QAccessibleEditableTextInterface*>(this);
        }
        return QAccessibleWidget::interface_cast(type);
    }

    int selectionCount() const override { return anchor() != cursor() ? 1 : 0; }
    void selection(int selectionIndex, int* startOffset, int* endOffset) const override
    {
        *startOffset = *endOffset = 0;
        if (selectionIndex == 0 && selectionCount() == 1) {
            *startOffset = std::min(anchor(), cursor());
            *endOffset = std::max(anchor(), cursor());
        }
    }
    // The editor has one selection: a new one takes its place.
    void addSelection(int startOffset, int endOffset) override { setSelection(0, startOffset, endOffset); }
    void removeSelection(int selectionIndex) override
    {
        if (selectionIndex == 0) {
            setCursorPosition(cursorPosition());
        }
    }
    void setSelection(int selectionIndex, int startOffset, int endOffset) override
    {
        if (selectionIndex == 0) {
            editor()->setSelection(positionOf(startOffset), positionOf(endOffset));
        }
    }
    int cursorPosition() const override { return cursor(); }
    void setCursorPosition(int position) override
    {
        editor()->setSelection(positionOf(position), positionOf(position));
    }

    int characterCount() const override { return AccessibleOffset(count()); }

    // Tells a listening tool where the selection and the cursor stand now, where they moved.
    static void notifyMoved(Editor* editor, qsizetype oldAnchor, qsizetype oldCursor)
    {
        const AccessibleEditor* accessible = of(editor);
        if (!accessible) {
            return;
        }
        const qsizetype anchor = editor->anchorPosition();
        const qsizetype cursor = editor->cursorPosition();
        const auto selected = [](qsizetype a, qsizetype c) {
            return a == c ? std::pair<qsizetype, qsizetype>{-1, -1} : std::pair{std::min(a, c), std::max(a, c)};
        };
        if (selected(anchor, cursor) != selected(oldAnchor, oldCursor)) {
            QAccessibleTextSelectionEvent event(editor,
                                                std::min(accessible->anchor(), accessible->cursor()),
                                                std::max(accessible->anchor(), accessible->cursor()));
            event.setCursorPosition(accessible->cursor());
            QAccessible::updateAccessibility(&event);
        }
        if (cursor != oldCursor) {
            QAccessibleTextCursorEvent event(editor, accessible->cursor());
            QAccessible::updateAccessibility(&event);
        }
    }

    // At most the reach from start; an end of -1 is the text's end.
    QString text(int startOffset, int endOffset) const override
    {
        const qsizetype start = std::clamp<qsizetype>(startOffset, 0, count());
        const qsizetype end = endOffset < 0 ? count() : std::clamp<qsizetype>(endOffset, start, count());
        return shown({positionOf(start), positionOf(std::min(end, start + AccessibleReach))});
    }

    QString
    textAtOffset(int offset, QAccessible::TextBoundaryType type, int* startOffset, int* endOffset) const override
    {
        if (offset < 0 || offset > count()) {
            return textOf(std::nullopt, startOffset, endOffset);
        }
        return textOf(pieceAt(positionOf(offset), type), startOffset, endOffset);
    }
    QString
    textBeforeOffset(int offset, QAccessible::TextBoundaryType type, int* startOffset, int* endOffset) const override
    {
        if (offset < 0 || offset > count() || type == QAccessible::NoBoundary) {
            return textOf(std::nullopt, startOffset, endOffset);
        }
        const qsizetype start = pieceAt(positionOf(offset), type).start;
        return textOf(start > 0 ? std::optional(pieceAround(positionOf(offsetOf(start) - 1), type)) : std::nullopt,
                      startOffset,
                      endOffset);
    }
    QString
    textAfterOffset(int offset, QAccessible::TextBoundaryType type, int* startOffset, int* endOffset) const override
    {
        if (offset < 0 || offset > count() || type == QAccessible::NoBoundary) {
            return textOf(std::nullopt, startOffset, endOffset);
        }
        const qsizetype end = pieceAt(positionOf(offset), type).end;
        return textOf(end < length() ? std::optional(pieceAround(end, type)) : std::nullopt, startOffset, endOffset);
    }

    // One font and colour for the whole text, told in pieces of the reach.
    QString attributes(int offset, int* startOffset, int* endOffset) const override
    {
        const AccessibleSpan piece = pieceOf({0, length()}, positionOf(std::clamp<qsizetype>(offset, 0, count())));
        *startOffset = AccessibleOffset(offsetOf(piece.start));
        *endOffset = AccessibleOffset(offsetOf(piece.end));
        return {};
    }

    void cutRange(int startOffset, int endOffset) override
    {
        setSelection(0, startOffset, endOffset);
        editor()->cut();
    }
    void copyRange(int startOffset, int endOffset) override
    {
        setSelection(0, startOffset, endOffset);
        editor()->copy();
    }

protected:
    Editor* editor() const { return static_cast<Editor*>(widget()); }
    // The editor's own interface while a tool listens, and none otherwise.
    static const AccessibleEditor* of(Editor* editor)
    {
        return QAccessible::isActive()
            ? dynamic_cast<const AccessibleEditor*>(QAccessible::queryAccessibleInterface(editor))
            : nullptr;
    }

    // Where the bytes from position to end stop at the most characters, for what a tool is handed.
    qsizetype endWithin(qsizetype position, qsizetype end, qsizetype most) const
    {
        return std::min(end, positionOf(offsetOf(position) + most));
    }

    // Tells a listening tool what an edit replaced: what it took out, read
    // before it, and the first of the inserted characters, as shownAfter(span)
    // gives them after it, with the cursor where the edit left it.
    template <typename Shown>
    static void tellReplaced(Editor* editor, const AccessibleChange& change, qsizetype inserted, Shown shownAfter)
    {
        const AccessibleEditor* accessible = of(editor);
        if (!change.told || !accessible || (change.removed.isEmpty() && inserted == 0)) {
            return;
        }
        const int at = AccessibleOffset(accessible->offsetOf(change.position));
        const QString added = shownAfter(AccessibleSpan{
            change.position, accessible->endWithin(change.position, change.position + inserted, AccessibleEventReach)});
        const int cursor = accessible->cursor();
        const auto tell = [cursor](auto&& event) {
            event.setCursorPosition(cursor);
            QAccessible::updateAccessibility(&event);
        };
        if (change.removed.isEmpty()) {
            tell(QAccessibleTextInsertEvent(editor, at, added));
        } else if (added.isEmpty()) {
            tell(QAccessibleTextRemoveEvent(editor, at, change.removed));
        } else {
            tell(QAccessibleTextUpdateEvent(editor, at, change.removed, added));
        }
    }

    // The text's bytes.
    virtual qsizetype length() const = 0;
    // The offset of a position, in QString's units as the tool is given the
    // characters, and the position where the character at an offset starts
    // (the text's end from its last offset on): where each byte shows as one
    // character, the same.
    virtual qsizetype offsetOf(qsizetype position) const { return position; }
    virtual qsizetype positionOf(qsizetype offset) const { return offset; }
    // The characters of the span as the tool is given them.
    virtual QString shown(AccessibleSpan span) const = 0;
    // The unit of that kind around position, which lies within the text; where it
    // reaches further than the reach either side of position, it may end there.
    virtual AccessibleSpan unitAround(qsizetype position, QAccessible::TextBoundaryType type) const = 0;
    // The caret after the last character stands on an empty line.
    virtual bool endsWithLineBreak() const { return false; }

    // The word or the paragraph around position as the editor's moves find them,
    // in the bytes of the reach's characters either side, and one more each way,
    // so that a unit that reaches beyond shows as longer than the reach. In the
    // UTF-8 view a character takes up to four bytes, and Unicode's word rules
    // read characters: a word is looked for first within the moves' own reach,
    // and only where it reaches the ends of those bytes in all of them.
    template <typename Bytes>
    static AccessibleSpan unitNear(const Bytes& bytes,
                                   TextShape shape,
                                   qsizetype position,
                                   QAccessible::TextBoundaryType type,
                                   TextView view = TextView::CodePage)
    {
        const bool utf8 = view == TextView::Utf8;
        if (utf8 && type == QAccessible::WordBoundary) {
            const auto [word, whole] = unitWithin(bytes, shape, position, type, view, TextMoves<Bytes>::WordReach);
            if (whole) {
                return word;
            }
        }
        return unitWithin(bytes, shape, position, type, view, (utf8 ? 4 : 1) * (AccessibleReach + 1)).first;
    }
    // The same within reach bytes either side, which start and end whole
    // sequences in the UTF-8 view; and whether the unit ends within them.
    template <typename Bytes>
    static std::pair<AccessibleSpan, bool> unitWithin(const Bytes& bytes,
                                                      TextShape shape,
                                                      qsizetype position,
                                                      QAccessible::TextBoundaryType type,
                                                      TextView view,
                                                      qsizetype reach)
    {
        qsizetype from = std::max<qsizetype>(0, position - reach);
        qsizetype to = std::min(bytes.size(), position + reach);
        while (view == TextView::Utf8 && from < position && Utf8::isContinuation(bytes.at(from))) {
            ++from;
        }
        while (view == TextView::Utf8 && to < bytes.size() && Utf8::isContinuation(bytes.at(to))) {
            ++to;
        }
        Bytes near;
        near.assign(bytes.mid(from, to - from));
        TextMoves<Bytes> moves(near, shape);
        moves.setView(view);
        const auto [start, end]
            = type == QAccessible::WordBoundary ? moves.wordAt(position - from) : moves.lineAt(position - from);
        const bool within = (start > 0 || from == 0) && (end < near.size() || to == bytes.size());
        return {{from + start, from + end}, within};
    }

private:
    int anchor() const { return AccessibleOffset(offsetOf(editor()->anchorPosition())); }
    int cursor() const { return AccessibleOffset(offsetOf(editor()->cursorPosition())); }
    qsizetype count() const { return offsetOf(length()); }

    // A unit longer than the reach is told in pieces of the reach's characters,
    // counted from the text's start, so that stepping from piece to piece goes
    // through it; a piece ends where the character at its last offset starts.
    AccessibleSpan pieceOf(AccessibleSpan unit, qsizetype position) const
    {
        if (offsetOf(unit.end) - offsetOf(unit.start) <= AccessibleReach) {
            return unit;
        }
        qsizetype piece = offsetOf(position) / AccessibleReach;
        if (positionOf((piece + 1) * AccessibleReach) <= position) {
            ++piece;
        }
        return {std::max(unit.start, positionOf(piece * AccessibleReach)),
                std::min(unit.end, positionOf((piece + 1) * AccessibleReach))};
    }

    AccessibleSpan pieceAround(qsizetype position, QAccessible::TextBoundaryType type) const
    {
        return pieceOf(type == QAccessible::NoBoundary ? AccessibleSpan{0, length()} : unitAround(position, type),
                       position);
    }

    // The same at every offset; after the last character, the unit that the caret stands in there.
    AccessibleSpan pieceAt(qsizetype offset, QAccessible::TextBoundaryType type) const
    {
        const qsizetype size = length();
        if (offset < size || type == QAccessible::NoBoundary) {
            return pieceAround(offset, type);
        }
        const bool byLine = type == QAccessible::LineBoundary || type == QAccessible::SentenceBoundary
            || type == QAccessible::ParagraphBoundary;
        if (byLine && size > 0 && !endsWithLineBreak()) {
            return pieceAround(size - 1, type);
        }
        return {size, size};
    }

    QString textOf(std::optional<AccessibleSpan> span, int* startOffset, int* endOffset) const
    {
        if (!span) {
            *startOffset = *endOffset = -1;
            return {};
        }
        *startOffset = AccessibleOffset(offsetOf(span->start));
        *endOffset = AccessibleOffset(offsetOf(span->end));
        return shown(*span);
    }
};
