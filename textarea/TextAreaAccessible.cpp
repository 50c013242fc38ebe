#include "textarea/TextAreaAccessible.h"

#include "core/ByteCodec.h"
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

QString shownBytes(const TextArea* area, const Text& bytes)
{
    return area->textView() == TextView::Utf8 ? ByteCodec::decodeUtf8(bytes, ByteCodec::Breaks::Kept)
                                              : ByteCodec::decode(bytes, ByteCodec::Breaks::Kept);
}

} // namespace

TextAreaAccessible::TextAreaAccessible(TextArea* area)
    : AccessibleEditor(area)
{ }

void TextAreaAccessible::install()
{
    static const bool installed = (QAccessible::installFactory(createFor), true);
    Q_UNUSED(installed);
    AccessibleBus::watch();
}

AccessibleChange TextAreaAccessible::aboutToReplace(TextArea* area, qsizetype position, qsizetype removed)
{
    if (!QAccessible::isActive()) {
        return {};
    }
    return {true, position, shownBytes(area, area->m_text.mid(position, std::min(removed, AccessibleEventReach)))};
}

void TextAreaAccessible::notifyReplaced(TextArea* area, const AccessibleChange& change, qsizetype inserted)
{
    tellReplaced(area, change, inserted, [area](AccessibleSpan span) {
        return shownBytes(area, area->m_text.mid(span.start, span.end - span.start));
    });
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

QString TextAreaAccessible::shown(AccessibleSpan span) const
{
    return shownBytes(editor(), editor()->m_text.mid(span.start, span.end - span.start));
}

bool TextAreaAccessible::endsWithLineBreak() const
{
    const qsizetype size = length();
    return size > 0 && isLineBreakByte(editor()->m_text.at(size - 1));
}

AccessibleSpan TextAreaAccessible::unitAround(qsizetype offset, QAccessible::TextBoundaryType type) const
{
    const TextArea* area = editor();
    // Between the CR and LF of a pair stands the pair.
    const qsizetype position = area->m_moves.valid(offset) == offset ? offset : offset - 1;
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
        return unitNear(area->m_text, TextShape::Lines, position, type);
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
    const int rows = area->viewport()->height() / area->m_glyphs->lineHeight() + 1;
    VisualLine line = area->m_layout.walk(area->m_scroll.top());
    for (int row = 0; row < rows && visit(line); ++row) {
        if (area->m_layout.isLast(line)) {
            break;
        }
        line = area->m_layout.walk(line.next);
    }
}

QRect TextAreaAccessible::characterRect(int offset) const
{
    if (offset < 0 || offset >= length()) {
        return {};
    }
    const QRect rect = editor()->characterRect(offset);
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
        double left = 0;
        for (qsizetype i = line.start; i < line.textEnd && left <= x; ++i) {
            const double width = area->m_glyphs->advance(area->m_text.at(i), left);
            if (x >= left && x < left + width) {
                found = i;
            }
            left += width;
        }
        return false;
    });
    return AccessibleOffset(found);
}

QRect TextAreaAccessible::rangeRect(int startOffset, int endOffset) const
{
    const TextArea* area = editor();
    const qsizetype start = std::clamp<qsizetype>(startOffset, 0, length());
    const qsizetype end = endOffset < 0 ? length() : std::clamp<qsizetype>(endOffset, start, length());
    if (start >= end) {
        return {};
    }
    QRectF box;
    forLinesInView([&](const VisualLine& line) {
        const qsizetype from = std::max(start, line.start);
        const qsizetype to = std::min(end, line.next);
        if (from < to) {
            const double left = area->xOf(line, from);
            box |= area->boxAt(line, left, std::max(1.0, area->xOf(line, to) - left));
        }
        return line.next < end;
    });
    const QRect rect = box.toAlignedRect() & area->viewport()->rect();
    if (rect.isEmpty()) {
        return characterRect(AccessibleOffset(start));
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
        qsizetype run = -1;
        double left = row.left();
        for (qsizetype i = line.start; i < line.textEnd; ++i) {
            const double right = left + area->m_glyphs->advance(area->m_text.at(i), left - row.left());
            const bool in = AccessibleExtentFits(left, right, local.left(), local.right(), xClip);
            if (in && run < 0) {
                run = i;
            } else if (!in && run >= 0) {
                spans.append({run, i});
                run = -1;
            }
            left = right;
        }
        if (run >= 0) {
            spans.append({run, line.textEnd});
        }
        return true;
    });
    return spans;
}

void TextAreaAccessible::scrollToSubstring(int startIndex, int endIndex)
{
    Q_UNUSED(endIndex);
    editor()->scrollToPosition(std::clamp<qsizetype>(startIndex, 0, length()));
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
    if (const std::optional<Text> bytes = TypedText::toBytes(text, editor()->textView())) {
        editor()->replaceRange(startOffset, endOffset, *bytes);
    }
}
