#include "widgets/KeyField.h"

#include "core/ByteClipboard.h"
#include "core/ByteCodec.h"
#include "core/CodePages.h"
#include "widgets/KeyFieldAccessible.h"

#include <QAccessible>
#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QIconEngine>
#include <QInputMethod>
#include <QInputMethodEvent>
#include <QMenu>
#include <QMimeData>
#include <QPainter>
#include <QPainterPath>
#include <QStyleHints>
#include <QStyleOptionFrame>
#include <QToolButton>
#include <QToolTip>
#include <algorithm>
#include <new>

namespace {

// Room between the frame and the characters, as a line edit leaves it.
constexpr int Margin = 2;
// What the input method is told of a revealed key, either side of the cursor.
constexpr qsizetype SurroundingReach = 256;
constexpr int NoteShownMs = 4000;

// The eye, struck through while the key is hidden. It is drawn as lines for
// the size and pixel ratio it is shown at, so that it stays sharp when scaled.
class EyeIconEngine : public QIconEngine
{
public:
    explicit EyeIconEngine(bool struck)
        : m_struck(struck)
    { }

    void paint(QPainter* painter, const QRect& rect, QIcon::Mode, QIcon::State) override
    {
        constexpr double DesignSize = 16.0;
        const QColor ink(60, 60, 60);
        painter->save();
        painter->setRenderHint(QPainter::Antialiasing);
        painter->translate(rect.topLeft());
        painter->scale(rect.width() / DesignSize, rect.height() / DesignSize);
        painter->setPen(QPen(ink, 1.4));
        QPainterPath lid;
        lid.moveTo(1.5, 8);
        lid.quadTo(8, 1, 14.5, 8);
        lid.quadTo(8, 15, 1.5, 8);
        painter->drawPath(lid);
        painter->setBrush(ink);
        painter->drawEllipse(QPointF(8, 8), 2.2, 2.2);
        if (m_struck) {
            painter->setPen(QPen(ink, 1.6));
            painter->drawLine(QPointF(2.5, 13.5), QPointF(13.5, 2.5));
        }
        painter->restore();
    }

    QPixmap pixmap(const QSize& size, QIcon::Mode mode, QIcon::State state) override
    {
        QPixmap pixmap(size);
        pixmap.fill(Qt::transparent);
        QPainter painter(&pixmap);
        paint(&painter, pixmap.rect(), mode, state);
        return pixmap;
    }

    QIconEngine* clone() const override { return new EyeIconEngine(m_struck); }

private:
    bool m_struck;
};

QIcon eyeIcon(bool struck)
{
    return QIcon(new EyeIconEngine(struck));
}

const QKeySequence RevealShortcut(Qt::CTRL | Qt::Key_H);

int frameWidth(const QWidget* widget)
{
    return widget->style()->pixelMetric(QStyle::PM_DefaultFrameWidth, nullptr, widget);
}

} // namespace

KeyField::KeyField(QWidget* parent)
    : QWidget(parent)
    , m_revealAction(new QAction(this))
    , m_revealButton(new QToolButton(this))
{
    setFocusPolicy(Qt::StrongFocus);
    setAttribute(Qt::WA_InputMethodEnabled);
    setAcceptDrops(true);
    setCursor(Qt::IBeamCursor);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    static const bool accessible = [] {
        QAccessible::installFactory(KeyFieldAccessible::create);
        return true;
    }();
    Q_UNUSED(accessible);
    m_revealAction->setObjectName(QStringLiteral("revealKey"));
    m_revealAction->setText(QStringLiteral("Show key"));
    m_revealAction->setCheckable(true);
    // The eye takes no focus, so that the tab order stays as designed; the
    // key field hands it Ctrl+H instead.
    m_revealAction->setShortcut(RevealShortcut);
    m_revealAction->setShortcutContext(Qt::WidgetShortcut);
    addAction(m_revealAction);
    connect(m_revealAction, &QAction::toggled, this, &KeyField::setRevealed);
    m_revealButton->setDefaultAction(m_revealAction);
    m_revealButton->setAutoRaise(true);
    m_revealButton->setFocusPolicy(Qt::NoFocus);
    m_revealButton->setCursor(Qt::ArrowCursor);
    measure();
    setRevealed(false);
}

void KeyField::setContent(const Key& key)
{
    m_key = key;
    m_cursor = m_anchor = m_key.size();
    m_first = 0;
    scrollToCursor();
    update();
    Q_EMIT contentChanged();
}

void KeyField::setRevealed(bool revealed)
{
    m_revealed = revealed;
    m_revealAction->setChecked(revealed);
    m_revealAction->setIcon(eyeIcon(!revealed));
    const QString shortcut = RevealShortcut.toString(QKeySequence::NativeText);
    m_revealAction->setToolTip(
        (revealed ? QStringLiteral("Hide the key (%1)") : QStringLiteral("Show the key (%1)")).arg(shortcut));
    // A screen reader tells the focused field's new description, so the user
    // hears what the shortcut did.
    setAccessibleDescription((revealed ? QStringLiteral("The key is shown; %1 hides it.")
                                       : QStringLiteral("The key is hidden; %1 shows it."))
                                 .arg(shortcut));
    // The input method learns nothing of a masked key and offers no words for it.
    setInputMethodHints(revealed ? Qt::ImhNoPredictiveText | Qt::ImhNoAutoUppercase
                                 : Qt::ImhHiddenText | Qt::ImhSensitiveData | Qt::ImhNoPredictiveText
                                | Qt::ImhNoAutoUppercase);
    scrollToCursor();
    update();
}

void KeyField::setSelection(qsizetype anchor, qsizetype cursor)
{
    m_anchor = std::clamp<qsizetype>(anchor, 0, m_key.size());
    m_cursor = std::clamp<qsizetype>(cursor, 0, m_key.size());
    scrollToCursor();
    restartBlink();
    update();
}

void KeyField::insertText(QStringView text)
{
    insertTyped(text);
}

Key KeyField::selectedContent() const
{
    return m_key.mid(selectionStart(), selectionEnd() - selectionStart());
}

QSize KeyField::sizeHint() const
{
    const int frame = 2 * (frameWidth(this) + Margin);
    return {fontMetrics().averageCharWidth() * 17 + frame + m_revealButton->sizeHint().width(),
            std::max(fontMetrics().height(), 16) + frame};
}

QSize KeyField::minimumSizeHint() const
{
    return {m_revealButton->sizeHint().width() + 2 * (frameWidth(this) + Margin), sizeHint().height()};
}

// Editing

void KeyField::insert(const Key& bytes)
{
    const qsizetype start = selectionStart();
    const qsizetype removed = selectionEnd() - start;
    try {
        // The one allocation comes first, so that a failure leaves the key whole;
        // growing by half again keeps typing at the end of a long key quick.
        const qsizetype needed = m_key.size() - removed + bytes.size();
        if (needed > m_key.capacity()) {
            m_key.reserve(needed + needed / 2);
        }
        m_key.replace(start, removed, bytes);
    } catch (const std::bad_alloc&) {
        QApplication::beep();
        return;
    }
    m_cursor = m_anchor = start + bytes.size();
    scrollToCursor();
    restartBlink();
    update();
    Q_EMIT contentChanged();
}

void KeyField::insertTyped(QStringView text)
{
    Key bytes;
    for (const char32_t character : text.toUcs4()) {
        if (!ByteCodec::appendExactly(bytes, character)) {
            refuse(
                QStringLiteral("The key can hold only characters of %1.").arg(CodePages::name(CodePages::current())));
            return;
        }
    }
    insert(bytes);
}

void KeyField::insertFrom(const QMimeData* data)
{
    // Bytes copied from one of the program's fields come back exactly; text from elsewhere is typed.
    if (const auto bytes = ByteClipboard::bytesIn(data)) {
        insert(*bytes);
    } else if (data && data->hasText()) {
        insertTyped(data->text());
    }
}

void KeyField::removeSelectionOr(qsizetype to)
{
    if (!hasSelection()) {
        moveCursor(to, true);
    }
    insert({});
}

void KeyField::refuse(const QString& note)
{
    QApplication::beep();
    const QRect caret = caretRect();
    QToolTip::showText(mapToGlobal(caret.bottomLeft()), note, this, caret, NoteShownMs);
}

void KeyField::copy() const
{
    if (!m_revealed || !hasSelection()) {
        return;
    }
    try {
        const Key bytes = selectedContent();
        QGuiApplication::clipboard()->setMimeData(
            ByteClipboard::mimeFor(bytes, ByteCodec::decode(bytes, ByteCodec::Breaks::Kept)).release());
    } catch (const std::bad_alloc&) {
        QApplication::beep();
    }
}

void KeyField::cut()
{
    if (m_revealed && hasSelection()) {
        copy();
        insert({});
    }
}

void KeyField::paste()
{
    insertFrom(QGuiApplication::clipboard()->mimeData());
}

void KeyField::selectAll()
{
    setSelection(0, m_key.size());
}

// Keyboard

void KeyField::keyPressEvent(QKeyEvent* event)
{
    if (moveByKey(event) || editByKey(event)) {
        event->accept();
        return;
    }
    // Alt with a letter is a window's command, never a character of the key;
    // AltGr characters come without the Alt modifier.
    const bool command = (event->modifiers() & Qt::AltModifier) && !(event->modifiers() & Qt::ControlModifier);
    const QString text = event->text();
    if (!command && !text.isEmpty() && QChar::isPrint(text.toUcs4().constFirst())) {
        insertTyped(text);
        event->accept();
        return;
    }
    event->ignore();
}

bool KeyField::moveByKey(QKeyEvent* event)
{
    const qsizetype end = m_key.size();
    const auto wordBefore = [this] { return previousWord(); };
    const auto wordAfter = [this] { return nextWord(); };
    const struct
    {
        QKeySequence::StandardKey key;
        bool extend;
        std::function<qsizetype()> target;
    } moves[] = {
        {QKeySequence::MoveToPreviousChar, false, [&] { return hasSelection() ? selectionStart() : m_cursor - 1; }},
        {QKeySequence::MoveToNextChar, false, [&] { return hasSelection() ? selectionEnd() : m_cursor + 1; }},
        {QKeySequence::SelectPreviousChar, true, [&] { return m_cursor - 1; }},
        {QKeySequence::SelectNextChar, true, [&] { return m_cursor + 1; }},
        {QKeySequence::MoveToPreviousWord, false, wordBefore},
        {QKeySequence::MoveToNextWord, false, wordAfter},
        {QKeySequence::SelectPreviousWord, true, wordBefore},
        {QKeySequence::SelectNextWord, true, wordAfter},
        {QKeySequence::MoveToStartOfLine, false, [] { return 0; }},
        {QKeySequence::MoveToEndOfLine, false, [&] { return end; }},
        {QKeySequence::SelectStartOfLine, true, [] { return 0; }},
        {QKeySequence::SelectEndOfLine, true, [&] { return end; }},
        {QKeySequence::MoveToStartOfDocument, false, [] { return 0; }},
        {QKeySequence::MoveToEndOfDocument, false, [&] { return end; }},
        {QKeySequence::SelectStartOfDocument, true, [] { return 0; }},
        {QKeySequence::SelectEndOfDocument, true, [&] { return end; }},
    };
    for (const auto& move : moves) {
        if (event->matches(move.key)) {
            moveCursor(move.target(), move.extend);
            return true;
        }
    }
    return false;
}

bool KeyField::editByKey(QKeyEvent* event)
{
    if (event->matches(QKeySequence::SelectAll)) {
        selectAll();
    } else if (event->matches(QKeySequence::Copy)) {
        copy();
    } else if (event->matches(QKeySequence::Cut)) {
        cut();
    } else if (event->matches(QKeySequence::Paste)) {
        paste();
    } else if (event->matches(QKeySequence::DeleteStartOfWord)) {
        removeSelectionOr(previousWord());
    } else if (event->matches(QKeySequence::DeleteEndOfWord)) {
        removeSelectionOr(nextWord());
    } else if (event->key() == Qt::Key_Backspace) {
        removeSelectionOr(m_cursor - 1);
    } else if (event->matches(QKeySequence::Delete)) {
        removeSelectionOr(m_cursor + 1);
    } else {
        return false;
    }
    return true;
}

// A masked key shows no words: moving by words goes to its ends.
qsizetype KeyField::previousWord() const
{
    qsizetype p = m_revealed ? m_cursor : 0;
    while (p > 0 && shown(m_key.at(p - 1)).isSpace()) {
        --p;
    }
    while (p > 0 && !shown(m_key.at(p - 1)).isSpace()) {
        --p;
    }
    return p;
}

qsizetype KeyField::nextWord() const
{
    qsizetype p = m_revealed ? m_cursor : m_key.size();
    while (p < m_key.size() && !shown(m_key.at(p)).isSpace()) {
        ++p;
    }
    while (p < m_key.size() && shown(m_key.at(p)).isSpace()) {
        ++p;
    }
    return p;
}

void KeyField::moveCursor(qsizetype position, bool extend)
{
    const qsizetype cursor = std::clamp<qsizetype>(position, 0, m_key.size());
    setSelection(extend ? m_anchor : cursor, cursor);
}

// Mouse and drops

void KeyField::mousePressEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton) {
        moveCursor(positionAt(event->position().toPoint().x()), event->modifiers() & Qt::ShiftModifier);
    }
}

void KeyField::mouseMoveEvent(QMouseEvent* event)
{
    if (event->buttons() & Qt::LeftButton) {
        moveCursor(positionAt(event->position().toPoint().x()), true);
    }
}

void KeyField::mouseDoubleClickEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton) {
        selectAll();
    }
}

void KeyField::contextMenuEvent(QContextMenuEvent* event)
{
    QMenu menu(this);
    const bool copyable = m_revealed && hasSelection();
    menu.addAction(tr("Cu&t"), this, &KeyField::cut)->setEnabled(copyable);
    menu.addAction(tr("&Copy"), this, &KeyField::copy)->setEnabled(copyable);
    const QMimeData* data = QGuiApplication::clipboard()->mimeData();
    menu.addAction(tr("&Paste"), this, &KeyField::paste)
        ->setEnabled(data && (data->hasText() || data->hasFormat(ByteClipboard::mimeType())));
    menu.addAction(tr("Delete"), this, [this] { insert({}); })->setEnabled(hasSelection());
    menu.addSeparator();
    menu.addAction(tr("Select All"), this, &KeyField::selectAll)->setEnabled(!m_key.isEmpty());
    menu.exec(event->globalPos());
}

void KeyField::dragEnterEvent(QDragEnterEvent* event)
{
    dragMoveEvent(event);
}

void KeyField::dragMoveEvent(QDragMoveEvent* event)
{
    const QMimeData* data = event->mimeData();
    if (data->hasText() || data->hasFormat(ByteClipboard::mimeType())) {
        event->acceptProposedAction();
    }
}

void KeyField::dropEvent(QDropEvent* event)
{
    moveCursor(positionAt(event->position().toPoint().x()), false);
    insertFrom(event->mimeData());
    event->acceptProposedAction();
}

// Input method

void KeyField::inputMethodEvent(QInputMethodEvent* event)
{
    if (!event->commitString().isEmpty()) {
        insertTyped(event->commitString());
    }
    event->accept();
}

QVariant KeyField::inputMethodQuery(Qt::InputMethodQuery query) const
{
    switch (query) {
    case Qt::ImEnabled:
        return true;
    case Qt::ImCursorRectangle:
        return caretRect();
    case Qt::ImFont:
        return font();
    case Qt::ImHints:
        return int(inputMethodHints());
    case Qt::ImMaximumTextLength:
        return {};
    case Qt::ImSurroundingText:
        return m_revealed ? surroundingText() : QString();
    case Qt::ImCursorPosition:
        return m_revealed ? int(m_cursor - surroundingStart()) : 0;
    case Qt::ImAnchorPosition:
        return m_revealed ? int(std::clamp<qsizetype>(m_anchor - surroundingStart(), 0, 2 * SurroundingReach)) : 0;
    case Qt::ImCurrentSelection:
        return m_revealed && hasSelection() && selectionEnd() - selectionStart() <= SurroundingReach
            ? ByteCodec::decode(selectedContent(), ByteCodec::Breaks::Symbols)
            : QString();
    case Qt::ImTextBeforeCursor:
        return m_revealed ? surroundingText().left(m_cursor - surroundingStart()) : QString();
    case Qt::ImTextAfterCursor:
        return m_revealed ? surroundingText().mid(m_cursor - surroundingStart()) : QString();
    default:
        return QWidget::inputMethodQuery(query);
    }
}

qsizetype KeyField::surroundingStart() const
{
    return std::max<qsizetype>(0, m_cursor - SurroundingReach);
}

QString KeyField::surroundingText() const
{
    const qsizetype start = surroundingStart();
    const qsizetype end = std::min(m_key.size(), m_cursor + SurroundingReach);
    return ByteCodec::decode(m_key.mid(start, end - start), ByteCodec::Breaks::Symbols);
}

// Layout and drawing

QChar KeyField::shown(unsigned char byte) const
{
    return ByteCodec::toChar(byte, ByteCodec::Breaks::Symbols);
}

void KeyField::measure()
{
    // A revealed character is measured when first shown: finding fonts for the
    // symbols would slow the start, and a masked key needs only the mask.
    m_advances.fill(-1);
    m_mask = QChar(style()->styleHint(QStyle::SH_LineEdit_PasswordCharacter, nullptr, this));
    m_maskAdvance = std::max<qreal>(1, QFontMetricsF(font()).horizontalAdvance(m_mask));
}

qreal KeyField::advance(qsizetype position) const
{
    if (!m_revealed) {
        return m_maskAdvance;
    }
    const auto byte = static_cast<unsigned char>(m_key.at(position));
    // At least a pixel each, so that a view of characters without width stays bounded.
    if (m_advances[byte] < 0) {
        m_advances[byte] = std::max<qreal>(1, QFontMetricsF(font()).horizontalAdvance(shown(byte)));
    }
    return m_advances[byte];
}

QRect KeyField::textRect() const
{
    const int inset = frameWidth(this) + Margin;
    QRect area = rect().adjusted(inset, frameWidth(this), -inset, -frameWidth(this));
    area.setRight(m_revealButton->geometry().left() - 1);
    return area;
}

qsizetype KeyField::firstFitting(qsizetype end) const
{
    const qreal room = textRect().width() - 1;
    qreal width = 0;
    qsizetype first = end;
    while (first > 0 && width + advance(first - 1) <= room) {
        width += advance(--first);
    }
    return first;
}

void KeyField::scrollToCursor()
{
    // No room is left empty at the right while the key would fill it.
    m_first = std::min(m_first, firstFitting(m_key.size()));
    m_first = m_cursor < m_first ? m_cursor : std::max(m_first, firstFitting(m_cursor));
}

qsizetype KeyField::positionAt(int x) const
{
    const QRect area = textRect();
    qreal left = area.left();
    qsizetype position = m_first;
    while (position < m_key.size() && left + advance(position) / 2 < x && left < area.right()) {
        left += advance(position++);
    }
    return position;
}

int KeyField::xOf(qsizetype position) const
{
    const QRect area = textRect();
    qreal x = area.left();
    for (qsizetype i = m_first; i < position && x <= area.right(); ++i) {
        x += advance(i);
    }
    return qRound(x);
}

QRect KeyField::caretRect() const
{
    const QRect area = textRect();
    const int height = fontMetrics().height();
    return {xOf(m_cursor), area.top() + (area.height() - height) / 2, 1, height};
}

void KeyField::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    QStyleOptionFrame panel;
    panel.initFrom(this);
    panel.lineWidth = frameWidth(this);
    panel.midLineWidth = 0;
    panel.state |= QStyle::State_Sunken;
    style()->drawPrimitive(QStyle::PE_PanelLineEdit, &panel, &painter, this);

    const QRect area = textRect();
    painter.setClipRect(area);
    const QFontMetricsF metrics(font());
    const qreal baseline = area.top() + (area.height() - metrics.height()) / 2 + metrics.ascent();
    const QString mask(1, m_mask);
    const QPalette& colours = palette();
    qreal x = area.left();
    for (qsizetype i = m_first; i < m_key.size() && x <= area.right(); ++i) {
        const qreal width = advance(i);
        const bool selected = i >= selectionStart() && i < selectionEnd();
        if (selected) {
            painter.fillRect(QRectF(x, area.top(), width, area.height()), colours.brush(QPalette::Highlight));
        }
        painter.setPen(colours.color(selected ? QPalette::HighlightedText : QPalette::Text));
        painter.drawText(QPointF(x, baseline), m_revealed ? QString(shown(m_key.at(i))) : mask);
        x += width;
    }
    if (hasFocus() && m_caretShown) {
        painter.fillRect(caretRect(), colours.color(QPalette::Text));
    }
}

void KeyField::resizeEvent(QResizeEvent*)
{
    const QSize button = m_revealButton->sizeHint();
    const int side = std::min(button.height(), height() - 2 * frameWidth(this));
    m_revealButton->setGeometry(width() - frameWidth(this) - side, (height() - side) / 2, side, side);
    scrollToCursor();
}

void KeyField::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::FontChange || event->type() == QEvent::StyleChange) {
        measure();
        scrollToCursor();
        update();
    }
    QWidget::changeEvent(event);
}

// Focus and the caret

void KeyField::focusInEvent(QFocusEvent* event)
{
    restartBlink();
    QWidget::focusInEvent(event);
}

void KeyField::focusOutEvent(QFocusEvent* event)
{
    m_blink.stop();
    m_caretShown = false;
    update();
    QWidget::focusOutEvent(event);
}

void KeyField::restartBlink()
{
    // The caret moved: the input method places its window by it.
    if (hasFocus()) {
        QGuiApplication::inputMethod()->update(Qt::ImQueryInput);
    }
    m_caretShown = true;
    const int flash = QGuiApplication::styleHints()->cursorFlashTime();
    if (hasFocus() && flash > 0) {
        m_blink.start(flash / 2, this);
    } else {
        m_blink.stop();
    }
    update(caretRect());
}

void KeyField::timerEvent(QTimerEvent* event)
{
    if (event->timerId() == m_blink.timerId()) {
        m_caretShown = !m_caretShown;
        // Only the caret is drawn again.
        update(caretRect());
        return;
    }
    QWidget::timerEvent(event);
}
