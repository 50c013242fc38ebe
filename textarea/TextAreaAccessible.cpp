#include "textarea/TextAreaAccessible.h"

#include "core/ByteCodec.h"
#include "textarea/LineBreak.h"
#include "textarea/TextArea.h"
#include "textarea/TypedText.h"

namespace {

QAccessibleInterface* createFor(const QString&, QObject* object)
{
    auto* area = qobject_cast<TextArea*>(object);
    return area ? new TextAreaAccessible(area) : nullptr;
}

QString shown(const Text& bytes)
{
    return ByteCodec::decode(bytes, ByteCodec::Breaks::Kept);
}

} // namespace

TextAreaAccessible::TextAreaAccessible(TextArea* area)
    : AccessibleEditor(area)
{ }

void TextAreaAccessible::install()
{
    static const bool installed = (QAccessible::installFactory(createFor), true);
    Q_UNUSED(installed);
}

void TextAreaAccessible::notifyReplaced(TextArea* area, qsizetype position, const Text& removed, const Text& inserted)
{
    if (!QAccessible::isActive() || (removed.isEmpty() && inserted.isEmpty())) {
        return;
    }
    const int at = AccessibleOffset(position);
    if (removed.isEmpty()) {
        QAccessibleTextInsertEvent event(area, at, shown(inserted));
        QAccessible::updateAccessibility(&event);
    } else if (inserted.isEmpty()) {
        QAccessibleTextRemoveEvent event(area, at, shown(removed));
        QAccessible::updateAccessibility(&event);
    } else {
        QAccessibleTextUpdateEvent event(area, at, shown(removed), shown(inserted));
        QAccessible::updateAccessibility(&event);
    }
}

void TextAreaAccessible::notifyMoved(TextArea* area, qsizetype oldAnchor, qsizetype oldCursor)
{
    if (!QAccessible::isActive()) {
        return;
    }
    const qsizetype anchor = area->anchorPosition();
    const qsizetype cursor = area->cursorPosition();
    const auto selected = [](qsizetype a, qsizetype c) {
        return a == c ? std::pair<qsizetype, qsizetype>{-1, -1} : std::pair{std::min(a, c), std::max(a, c)};
    };
    if (selected(anchor, cursor) != selected(oldAnchor, oldCursor)) {
        QAccessibleTextSelectionEvent event(
            area, AccessibleOffset(std::min(anchor, cursor)), AccessibleOffset(std::max(anchor, cursor)));
        event.setCursorPosition(AccessibleOffset(cursor));
        QAccessible::updateAccessibility(&event);
    }
    if (cursor != oldCursor) {
        QAccessibleTextCursorEvent event(area, AccessibleOffset(cursor));
        QAccessible::updateAccessibility(&event);
    }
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

int TextAreaAccessible::characterCount() const
{
    return AccessibleOffset(editor()->m_text.size());
}

QString TextAreaAccessible::text(int startOffset, int endOffset) const
{
    const qsizetype size = editor()->m_text.size();
    const qsizetype start = std::clamp<qsizetype>(startOffset, 0, size);
    const qsizetype end = endOffset < 0 ? size : std::clamp<qsizetype>(endOffset, start, size);
    return shown(editor()->m_text.mid(start, end - start));
}

TextAreaAccessible::Span TextAreaAccessible::spanAt(qsizetype position,
                                                    QAccessible::TextBoundaryType boundaryType) const
{
    switch (boundaryType) {
    case QAccessible::CharBoundary: {
        const qsizetype start = editor()->m_moves.valid(position) == position ? position : position - 1;
        return {start, editor()->m_moves.next(start)};
    }
    case QAccessible::WordBoundary: {
        const auto [start, end] = editor()->m_moves.wordAt(position);
        return {start, end};
    }
    case QAccessible::LineBoundary: {
        const VisualLine line = editor()->m_layout.lineAround(position);
        return {line.start, line.next};
    }
    case QAccessible::SentenceBoundary:
    case QAccessible::ParagraphBoundary: {
        // A paragraph, and so a sentence too, runs up to and with its line break.
        const auto [start, end] = editor()->m_moves.lineAt(position);
        return {start, end};
    }
    case QAccessible::NoBoundary:
        break;
    }
    return {0, editor()->m_text.size()};
}

QString TextAreaAccessible::textOf(std::optional<Span> span, int* startOffset, int* endOffset) const
{
    if (!span) {
        *startOffset = *endOffset = -1;
        return {};
    }
    *startOffset = AccessibleOffset(span->start);
    *endOffset = AccessibleOffset(span->end);
    return shown(editor()->m_text.mid(span->start, span->end - span->start));
}

TextAreaAccessible::Span TextAreaAccessible::unitAt(qsizetype offset, QAccessible::TextBoundaryType boundaryType) const
{
    const qsizetype size = editor()->m_text.size();
    if (offset < size || boundaryType == QAccessible::NoBoundary) {
        return spanAt(offset, boundaryType);
    }
    // After the last character the caret stands on the last line, or on an empty one after a line break.
    const bool byLine = boundaryType == QAccessible::LineBoundary || boundaryType == QAccessible::SentenceBoundary
        || boundaryType == QAccessible::ParagraphBoundary;
    const unsigned char last = size > 0 ? editor()->m_text.at(size - 1) : '\n';
    if (byLine && !isLineBreakByte(last)) {
        return spanAt(size - 1, boundaryType);
    }
    return {size, size};
}

QString TextAreaAccessible::textAtOffset(int offset,
                                         QAccessible::TextBoundaryType boundaryType,
                                         int* startOffset,
                                         int* endOffset) const
{
    if (offset < 0 || offset > editor()->m_text.size()) {
        return textOf(std::nullopt, startOffset, endOffset);
    }
    return textOf(unitAt(offset, boundaryType), startOffset, endOffset);
}

QString TextAreaAccessible::textBeforeOffset(int offset,
                                             QAccessible::TextBoundaryType boundaryType,
                                             int* startOffset,
                                             int* endOffset) const
{
    if (offset < 0 || offset > editor()->m_text.size() || boundaryType == QAccessible::NoBoundary) {
        return textOf(std::nullopt, startOffset, endOffset);
    }
    const qsizetype start = unitAt(offset, boundaryType).start;
    return textOf(start > 0 ? std::optional(spanAt(start - 1, boundaryType)) : std::nullopt, startOffset, endOffset);
}

QString TextAreaAccessible::textAfterOffset(int offset,
                                            QAccessible::TextBoundaryType boundaryType,
                                            int* startOffset,
                                            int* endOffset) const
{
    const qsizetype size = editor()->m_text.size();
    if (offset < 0 || offset > size || boundaryType == QAccessible::NoBoundary) {
        return textOf(std::nullopt, startOffset, endOffset);
    }
    const qsizetype end = unitAt(offset, boundaryType).end;
    return textOf(end < size ? std::optional(spanAt(end, boundaryType)) : std::nullopt, startOffset, endOffset);
}

QString TextAreaAccessible::attributes(int offset, int* startOffset, int* endOffset) const
{
    // One font and colour for the whole text.
    Q_UNUSED(offset);
    *startOffset = 0;
    *endOffset = characterCount();
    return {};
}

// Geometry

QRect TextAreaAccessible::characterRect(int offset) const
{
    if (offset < 0 || offset >= editor()->m_text.size()) {
        return {};
    }
    const QRect rect = editor()->characterRect(offset);
    return {editor()->viewport()->mapToGlobal(rect.topLeft()), rect.size()};
}

int TextAreaAccessible::offsetAtPoint(const QPoint& point) const
{
    const QPoint local = editor()->viewport()->mapFromGlobal(point);
    if (!editor()->viewport()->rect().contains(local)) {
        return -1;
    }
    return AccessibleOffset(editor()->spotAt(local).position);
}

void TextAreaAccessible::scrollToSubstring(int startIndex, int endIndex)
{
    Q_UNUSED(endIndex);
    editor()->scrollToPosition(std::clamp<qsizetype>(startIndex, 0, editor()->m_text.size()));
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
    editor()->replaceRange(startOffset, endOffset, TypedText::toBytes(text));
}
