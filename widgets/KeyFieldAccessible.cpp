/*
 * Presents a KeyField to screen readers as one line of editable text, masked or plain as the field
 * shows it. Queries read the field's bytes, scroll position and widths afresh, so this object
 * keeps no copy that could fall out of step. Offsets are byte positions in the key, whether it is
 * masked or not. The field calls aboutToReplace before an edit and hands its result to
 * notifyReplaced afterwards; edits from a reader travel the other way, through the field's own
 * selection and insertion.
 */
#include "widgets/KeyFieldAccessible.h"

#include "core/ByteCodec.h"
#include "textarea/AccessibleBus.h"
#include "widgets/KeyField.h"

#include <algorithm>

namespace {

// Null for other objects lets Qt go on to ask the other factories.
QAccessibleInterface* createFor(const QString&, QObject* object)
{
    auto* field = qobject_cast<KeyField*>(object);
    return field ? new KeyFieldAccessible(field) : nullptr;
}

// AT-SPI's roles of a text and a password text.
constexpr uint TextRole = 61;
constexpr uint PasswordTextRole = 40;

} // namespace

KeyFieldAccessible::KeyFieldAccessible(KeyField* field)
    : AccessibleEditor(field)
{ }

void KeyFieldAccessible::install()
{
    // The comma gives the void call a value, so the static's initialiser registers the factory
    // once however many fields are built.
    static const bool installed = (QAccessible::installFactory(createFor), true);
    Q_UNUSED(installed);
    AccessibleBus::watch();
}

AccessibleChange KeyFieldAccessible::aboutToReplace(KeyField* field, qsizetype position, qsizetype removed)
{
    // With nothing removed there is no old text to read, so the interface is not looked up; the
    // change still records whether anyone listens.
    if (!QAccessible::isActive() || removed == 0) {
        return {QAccessible::isActive(), position, {}};
    }
    const auto* accessible = static_cast<KeyFieldAccessible*>(QAccessible::queryAccessibleInterface(field));
    // The old text has to be read now, since the edit discards those bytes. The cap keeps
    // replacing a huge key from decoding all of it.
    return {true, position, accessible->shown({position, position + std::min(removed, AccessibleEventReach)})};
}

void KeyFieldAccessible::notifyReplaced(KeyField* field, const AccessibleChange& change, qsizetype inserted)
{
    tellReplaced(field, change, inserted, [field](AccessibleSpan span) {
        return static_cast<KeyFieldAccessible*>(QAccessible::queryAccessibleInterface(field))->shown(span);
    });
}

// Screen readers keep an object's role once read, so the new role is told with
// its value, and so is the description that says what Ctrl+H did.
void KeyFieldAccessible::notifyRevealed(KeyField* field)
{
    if (!QAccessible::isActive()) {
        return;
    }
    // The event names which state bits changed, not their new values. The field has already
    // switched m_revealed and its description, so what is read from here on is the new state.
    QAccessible::State changed;
    changed.passwordEdit = true;
    QAccessibleStateChangeEvent event(field, changed);
    QAccessible::updateAccessibility(&event);
    QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(field);
    AccessibleBus::tellPropertyChange(
        accessible, QStringLiteral("accessible-role"), field->isRevealed() ? TextRole : PasswordTextRole);
    AccessibleBus::tellPropertyChange(
        accessible, QStringLiteral("accessible-description"), accessible->text(QAccessible::Description));
}

bool KeyFieldAccessible::hidden() const
{
    return !editor()->isRevealed();
}

QAccessible::State KeyFieldAccessible::state() const
{
    QAccessible::State state = QAccessibleWidget::state();
    state.editable = true;
    state.selectableText = true;
    state.passwordEdit = hidden();
    return state;
}

QString KeyFieldAccessible::text(QAccessible::Text type) const
{
    if (type != QAccessible::Value) {
        return QAccessibleWidget::text(type);
    }
    return text(0, -1);
}

qsizetype KeyFieldAccessible::length() const
{
    return editor()->m_core.bytes().size();
}

QString KeyFieldAccessible::shown(AccessibleSpan span) const
{
    if (hidden()) {
        // One mask character for each byte keeps offsets and length the same as when the key is
        // revealed.
        return QString(span.end - span.start, editor()->maskCharacter());
    }
    return ByteCodec::decode(editor()->m_core.bytes().mid(span.start, span.end - span.start),
                             ByteCodec::Breaks::Symbols);
}

// A masked key shows no words, and one line holds the whole key.
AccessibleSpan KeyFieldAccessible::unitAround(qsizetype position, QAccessible::TextBoundaryType type) const
{
    if (type == QAccessible::CharBoundary) {
        return {position, position + 1};
    }
    // In a 12-byte masked key, the word around position 5 is therefore 0 to 12.
    if (type != QAccessible::WordBoundary || hidden()) {
        return {0, length()};
    }
    return unitNear(editor()->m_core.bytes(), TextShape::OneLine, position, type);
}

// Geometry: only the characters in view have a box.

AccessibleSpan KeyFieldAccessible::inView() const
{
    const KeyField* field = editor();
    const QRect area = field->textRect();
    qsizetype end = field->m_first;
    // A character cut by the right edge still counts. With the area from 4 to 30 and advances of
    // 10, characters start at 4, 14 and 24, so three are in view.
    for (qreal x = area.left(); end < length() && x <= area.right(); ++end) {
        x += field->advance(end);
    }
    return {field->m_first, end};
}

// Walks from the first byte in view without stopping at the right edge, so callers clamp the
// position to inView first to keep the loop short.
qreal KeyFieldAccessible::leftOf(qsizetype position) const
{
    const KeyField* field = editor();
    qreal x = field->textRect().left();
    for (qsizetype i = field->m_first; i < position; ++i) {
        x += field->advance(i);
    }
    return x;
}

QRect KeyFieldAccessible::boxOf(qsizetype from, qsizetype to) const
{
    const KeyField* field = editor();
    const QRect caret = field->caretRect();
    const qreal left = leftOf(from);
    const QRectF box(left, caret.top(), std::max<qreal>(1, leftOf(to) - left), caret.height());
    // A character at the edge shows in part.
    const QRect rect = box.toAlignedRect() & field->textRect();
    return {field->mapToGlobal(rect.topLeft()), rect.size()};
}

QRect KeyFieldAccessible::characterRect(int offset) const
{
    const AccessibleSpan view = inView();
    if (offset < view.start || offset >= view.end) {
        return {};
    }
    return boxOf(offset, offset + 1);
}

QRect KeyFieldAccessible::rangeRect(int startOffset, int endOffset) const
{
    const AccessibleSpan view = inView();
    // With bytes 5 to 20 in view, a range of 2 to 9 becomes 5 to 9, while 25 to 30 becomes 25 to
    // 20 and yields an empty rectangle.
    const qsizetype start = std::max<qsizetype>(startOffset, view.start);
    const qsizetype end = std::min<qsizetype>(endOffset < 0 ? length() : endOffset, view.end);
    return start < end ? boxOf(start, end) : QRect();
}

QList<AccessibleSpan> KeyFieldAccessible::spansIn(const QRect& rect, uint xClip, uint yClip) const
{
    const KeyField* field = editor();
    // In QRectF, right and bottom are left plus width and top plus height, without QRect's one
    // pixel less, so they compare directly with the summed advances.
    const QRectF local(field->mapFromGlobal(rect.topLeft()), rect.size());
    const QRect caret = field->caretRect();
    if (!AccessibleExtentFits(caret.top(), caret.top() + caret.height(), local.top(), local.bottom(), yClip)) {
        return {};
    }
    const AccessibleSpan view = inView();
    QList<AccessibleSpan> spans;
    qreal left = field->textRect().left();
    for (qsizetype i = view.start; i < view.end; ++i) {
        const qreal right = left + field->advance(i);
        if (AccessibleExtentFits(left, right, local.left(), local.right(), xClip)) {
            // Neighbours join into one span: if bytes 3, 4 and 6 fit, the result is 3 to 5 and 6
            // to 7.
            if (spans.isEmpty() || spans.last().end != i) {
                spans.append({i, i + 1});
            } else {
                spans.last().end = i + 1;
            }
        }
        left = right;
    }
    return spans;
}

// The character whose box holds the middle of the pixel at the point, and none
// where no character shows.
int KeyFieldAccessible::offsetAtPoint(const QPoint& point) const
{
    const KeyField* field = editor();
    const QPoint local = field->mapFromGlobal(point);
    const QRect area = field->textRect();
    if (!area.contains(local)) {
        return -1;
    }
    const qreal x = local.x() + 0.5;
    qreal left = area.left();
    for (qsizetype i = field->m_first; i < length() && left <= x; ++i) {
        const qreal width = field->advance(i);
        if (x >= left && x < left + width) {
            return AccessibleOffset(i);
        }
        left += width;
    }
    return -1;
}

void KeyFieldAccessible::scrollToSubstring(int startIndex, int)
{
    // The field's view only ever follows its cursor, so the cursor moves to the start of the
    // substring, and the end is ignored.
    setCursorPosition(startIndex);
}

void KeyFieldAccessible::deleteText(int startOffset, int endOffset)
{
    replaceText(startOffset, endOffset, {});
}

void KeyFieldAccessible::insertText(int offset, const QString& text)
{
    replaceText(offset, offset, text);
}

// What a screen reader types goes in as the field takes a paste.
void KeyFieldAccessible::replaceText(int startOffset, int endOffset, const QString& text)
{
    // The selection marks what the insertion replaces, so it must be set first; an empty range
    // only places the cursor. It has already moved if the field then refuses the text.
    editor()->setSelection(startOffset, endOffset);
    editor()->insertText(text);
}
