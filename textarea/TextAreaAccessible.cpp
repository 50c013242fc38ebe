/*
 * Answers Qt's accessibility queries about a text area and passes a tool's edits on to it. Offsets
 * from a tool count shown characters, so they become byte positions through positionOf() before
 * the text or layout is asked, and positions found go back through offsetOf(). Geometry is worked
 * out in viewport coordinates over the lines in view and mapped to or from the screen. An edit is
 * reported in two steps: aboutToReplace() must run while the old bytes still stand, and its result
 * goes to notifyReplaced() afterwards.
 */
#include "textarea/TextAreaAccessible.h"

#include "textarea/AccessibleBus.h"
#include "textarea/LineBreak.h"
#include "textarea/TextArea.h"
#include "textarea/TypedText.h"

namespace {

QAccessibleInterface* createFor(const QString&, QObject* object)
{
    auto* area = qobject_cast<TextArea*>(object);
    return area ? new TextAreaAccessible(area) : nullptr;
}

} // namespace

TextAreaAccessible::TextAreaAccessible(TextArea* area)
    : AccessibleEditor(area)
{ }

void TextAreaAccessible::install()
{
    // installFactory() returns nothing, so the comma operator supplies the value that lets a
    // static's initialisation run it once, however often install() is called.
    static const bool installed = (QAccessible::installFactory(createFor), true);
    Q_UNUSED(installed);
    AccessibleBus::watch();
}

TextAreaChange TextAreaAccessible::aboutToReplace(TextArea* area, qsizetype position, qsizetype removed)
{
    const auto* accessible = static_cast<const TextAreaAccessible*>(of(area));
    if (!accessible) {
        return {};
    }
    // Reads no further than the event reach from start, so taking out many megabytes copies only
    // their first characters.
    const auto shownFrom = [accessible](qsizetype start, qsizetype end) {
        return accessible->shown({start, accessible->endWithin(start, end, AccessibleEventReach)});
    };
    // The opening is read on each edit, since whether the view will change is known only after it,
    // when the old characters are gone.
    return {{true, position, shownFrom(position, position + removed)}, area->textView(), shownFrom(0, area->length())};
}

void TextAreaAccessible::notifyReplaced(TextArea* area, const TextAreaChange& change, qsizetype inserted)
{
    const auto* accessible = static_cast<const TextAreaAccessible*>(of(area));
    const auto shown = [accessible](AccessibleSpan span) { return accessible->shown(span); };
    // The bytes C3 A9 are one character in UTF-8 and two in a code page, so after a switch the
    // offsets behind them differ by one, which a change at one position could not describe.
    if (change.told && change.view != area->textView()) {
        // A text that stops or starts being UTF-8 gives every offset anew: told as a new text.
        tellReplaced(area, AccessibleChange{true, 0, change.opening}, area->length(), shown);
        return;
    }
    tellReplaced(area, change, inserted, shown);
}

QAccessible::State TextAreaAccessible::state() const
{
    QAccessible::State state = QAccessibleWidget::state();
    state.editable = true;
    state.multiLine = true;
    state.selectableText = true;
    return state;
}

QString TextAreaAccessible::text(QAccessible::Text t) const
{
    return QAccessibleWidget::text(t);
}

// Text

qsizetype TextAreaAccessible::length() const
{
    return editor()->m_text.size();
}

qsizetype TextAreaAccessible::offsetOf(qsizetype position) const
{
    return editor()->shownText().offsetOf(position);
}

qsizetype TextAreaAccessible::positionOf(qsizetype offset) const
{
    return editor()->shownText().positionOf(offset);
}

QString TextAreaAccessible::shown(AccessibleSpan span) const
{
    return editor()->shownText().characters(span.start, span.end);
}

bool TextAreaAccessible::endsWithLineBreak() const
{
    const qsizetype size = length();
    return size > 0 && isLineBreakByte(editor()->m_text.at(size - 1));
}

// Takes and gives byte positions, not character offsets.
AccessibleSpan TextAreaAccessible::unitAround(qsizetype offset, QAccessible::TextBoundaryType type) const
{
    const TextArea* area = editor();
    // Between the CR and LF of a pair stands the pair; within a cluster of
    // characters, where the caret never stands, the cluster.
    const qsizetype valid = area->m_moves.valid(offset) == offset ? offset : offset - 1;
    // Going on one character and back finds the start of the one at valid. With CR at 3 and LF at
    // 4, offset 4 gives valid 3, next 5 and position 3. At the end of the text next() stays put,
    // so previous() gives the last character.
    const qsizetype position = area->m_moves.previous(area->m_moves.next(valid));
    switch (type) {
    case QAccessible::CharBoundary:
        return {position, area->m_moves.next(position)};
    case QAccessible::LineBoundary: {
        const VisualLine line = area->m_layout.lineAround(position);
        return {line.start, line.next};
    }
    case QAccessible::WordBoundary:
    case QAccessible::SentenceBoundary:
    case QAccessible::ParagraphBoundary:
        // A paragraph, and so a sentence too, runs up to and with its line break.
        return unitNear(area->m_text, TextShape::Lines, position, type, area->textView());
    case QAccessible::NoBoundary:
        break;
    }
    return {0, length()};
}

// Geometry

template <typename Visit>
void TextAreaAccessible::forLinesInView(Visit visit) const
{
    const TextArea* area = editor();
    // One row more than fit whole, for the one cut off at the bottom: a height of 205 with lines
    // of 20 gives 10 + 1 rows.
    const int rows = area->viewport()->height() / area->m_glyphs->lineHeight() + 1;
    VisualLine line = area->m_layout.walk(area->m_scroll.top());
    for (int row = 0; row < rows && visit(line); ++row) {
        if (area->m_layout.isLast(line)) {
            break;
        }
        line = area->m_layout.walk(line.next);
    }
}

template <typename Visit>
void TextAreaAccessible::forCharactersOf(const VisualLine& line, Visit visit) const
{
    const TextArea* area = editor();
    for (qsizetype position = line.start; position < line.textEnd;) {
        // A character may reach past the line's text, so its end is held to textEnd; what lies
        // from there to the next line is not visited.
        const qsizetype next = std::min(area->m_moves.next(position), line.textEnd);
        const auto [left, right] = area->extentOf(line, position, next);
        visit(position, left, right);
        position = next;
    }
}

QRect TextAreaAccessible::characterRect(int offset) const
{
    if (offset < 0 || offset >= characterCount()) {
        return {};
    }
    const QRect rect = editor()->characterRect(positionOf(offset));
    return {editor()->viewport()->mapToGlobal(rect.topLeft()), rect.size()};
}

// The character whose box holds the point, and none where no character shows.
int TextAreaAccessible::offsetAtPoint(const QPoint& point) const
{
    const TextArea* area = editor();
    const QPoint local = area->viewport()->mapFromGlobal(point);
    if (!area->viewport()->rect().contains(local)) {
        return -1;
    }
    qsizetype found = -1;
    forLinesInView([&](const VisualLine& line) {
        const QRectF box = area->boxAt(line, 0, 0);
        if (local.y() < box.top()) {
            return false;
        }
        if (local.y() >= box.bottom()) {
            return true;
        }
        // The middle of the pixel at the point.
        const double x = local.x() + 0.5 - box.left();
        forCharactersOf(line, [&](qsizetype position, double left, double right) {
            if (x >= left && x < right) {
                found = position;
            }
        });
        return false;
    });
    return found < 0 ? -1 : AccessibleOffset(offsetOf(found));
}

QRect TextAreaAccessible::rangeRect(int startOffset, int endOffset) const
{
    const TextArea* area = editor();
    const qsizetype characters = characterCount();
    const qsizetype first = std::clamp<qsizetype>(startOffset, 0, characters);
    // A negative end means the end of the text. Of 10 characters, 2 to -1 becomes 2 to 10, while 4
    // to 2 becomes 4 to 4 and is empty.
    const qsizetype last = endOffset < 0 ? characters : std::clamp<qsizetype>(endOffset, first, characters);
    if (first >= last) {
        return {};
    }
    const qsizetype start = positionOf(first);
    const qsizetype end = positionOf(last);
    QRectF box;
    forLinesInView([&](const VisualLine& line) {
        const qsizetype from = std::max(start, line.start);
        const qsizetype to = std::min(end, line.next);
        if (from < to) {
            const auto [left, right] = area->extentOf(line, from, to);
            // A part with no width still gets one pixel, so that it does not vanish from the
            // union.
            box |= area->boxAt(line, left, std::max(1.0, right - left));
        }
        // Lines above the range add nothing but must be passed; the walk ends with the line that
        // holds its end.
        return line.next < end;
    });
    const QRect rect = box.toAlignedRect() & area->viewport()->rect();
    // None of the range shows, so its first character stands for it, perhaps outside the viewport.
    if (rect.isEmpty()) {
        return characterRect(AccessibleOffset(first));
    }
    return {area->viewport()->mapToGlobal(rect.topLeft()), rect.size()};
}

QList<AccessibleSpan> TextAreaAccessible::spansIn(const QRect& rect, uint xClip, uint yClip) const
{
    const TextArea* area = editor();
    const QRectF local(area->viewport()->mapFromGlobal(rect.topLeft()), rect.size());
    QList<AccessibleSpan> spans;
    forLinesInView([&](const VisualLine& line) {
        const QRectF row = area->boxAt(line, 0, 0);
        if (!AccessibleExtentFits(row.top(), row.bottom(), local.top(), local.bottom(), yClip)) {
            return true;
        }
        // Where the current run of fitting characters starts, or -1 between runs. If those at 11
        // and 12 fit and the one at 13 does not, the run closes as 11 to 13, both then turned into
        // offsets.
        qsizetype run = -1;
        const auto endRun = [&](qsizetype end) {
            spans.append({AccessibleOffset(offsetOf(run)), AccessibleOffset(offsetOf(end))});
            run = -1;
        };
        forCharactersOf(line, [&](qsizetype position, double left, double right) {
            const bool in
                = AccessibleExtentFits(row.left() + left, row.left() + right, local.left(), local.right(), xClip);
            if (in && run < 0) {
                run = position;
            } else if (!in && run >= 0) {
                endRun(position);
            }
        });
        if (run >= 0) {
            endRun(line.textEnd);
        }
        return true;
    });
    return spans;
}

void TextAreaAccessible::scrollToSubstring(int startIndex, int endIndex)
{
    Q_UNUSED(endIndex);
    editor()->scrollToPosition(positionOf(std::clamp<qsizetype>(startIndex, 0, characterCount())));
}

// Editing, as typing would edit

void TextAreaAccessible::deleteText(int startOffset, int endOffset)
{
    replaceText(startOffset, endOffset, {});
}

void TextAreaAccessible::insertText(int offset, const QString& text)
{
    replaceText(offset, offset, text);
}

void TextAreaAccessible::replaceText(int startOffset, int endOffset, const QString& text)
{
    // Text that toBytes() cannot give in the area's current view leaves the area unchanged, rather
    // than edited in part.
    if (const std::optional<Text> bytes = TypedText::toBytes(text, editor()->textView())) {
        editor()->replaceRange(positionOf(startOffset), positionOf(endOffset), *bytes);
    }
}
