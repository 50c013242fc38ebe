#include "widgets/KeyField.h"

#include "core/ByteCodec.h"
#include "core/CodePages.h"
#include "textarea/EditMenu.h"
#include "textarea/PreeditCaret.h"
#include "textarea/Refusal.h"
#include "textarea/RunOrBeep.h"
#include "widgets/KeyFieldAccessible.h"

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
#include <QWindow>
#include <algorithm>

namespace {

// Room between the frame and the characters, as a line edit leaves it.
constexpr int Margin = 2;
// What the input method is told of a revealed key, either side of the cursor.
constexpr qsizetype SurroundingReach = 256;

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
    KeyFieldAccessible::install();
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
    const qsizetype anchor = m_core.anchor();
    const qsizetype cursor = m_core.cursor();
    const AccessibleChange change = KeyFieldAccessible::aboutToReplace(this, 0, size());
    m_core.reset(key, key.size());
    m_first = 0;
    scrollToCursor();
    update();
    KeyFieldAccessible::notifyReplaced(this, change, key.size());
    KeyFieldAccessible::notifyMoved(this, anchor, cursor);
    Q_EMIT contentChanged();
}

void KeyField::setRevealed(bool revealed)
{
    const bool changed = revealed != m_revealed;
    m_revealed = revealed;
    m_core.setMasked(!revealed);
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
    // The input method keeps nothing of the key, shown or not, and offers no
    // words for it; a masked key it is not even told.
    const Qt::InputMethodHints hints = Qt::ImhSensitiveData | Qt::ImhNoPredictiveText | Qt::ImhNoAutoUppercase;
    setInputMethodHints(revealed ? hints : hints | Qt::ImhHiddenText);
    if (QWindow* shownIn = window()->windowHandle(); shownIn && hasFocus()) {
        // An input method that takes no hidden text (ibus) is off, and was given
        // no focus, while the key is masked; told only of new hints it stays off
        // after revealing, and a dead key then comes in as a character of its
        // own. The window tells it of the field afresh, as when the focus moves.
        QGuiApplication::inputMethod()->reset();
        Q_EMIT shownIn->focusObjectChanged(this);
    }
    scrollToCursor();
    update();
    if (changed) {
        KeyFieldAccessible::notifyRevealed(this);
    }
}

void KeyField::setSelection(qsizetype anchor, qsizetype cursor)
{
    m_core.closeTyping();
    m_core.select(anchor, cursor);
}

void KeyField::insertText(QStringView text)
{
    RunOrBeep([&] { m_core.insertCharacters(text); });
}

Key KeyField::selectedContent() const
{
    return m_core.selected();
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

// Editing, as the core tells it

void KeyField::aboutToApply(const Replay& edit)
{
    m_readerChange = edit.whole ? KeyFieldAccessible::aboutToReplace(this, 0, size())
                                : KeyFieldAccessible::aboutToReplace(this, edit.position, edit.removed);
}

void KeyField::applied(const Replay& edit)
{
    KeyFieldAccessible::notifyReplaced(this, std::exchange(m_readerChange, {}), edit.inserted.size());
}

void KeyField::selectionMoved(qsizetype oldAnchor, qsizetype oldCursor, bool)
{
    scrollToCursor();
    restartBlink();
    update();
    KeyFieldAccessible::notifyMoved(this, oldAnchor, oldCursor);
}

void KeyField::changed()
{
    Q_EMIT contentChanged();
}

std::optional<Text> KeyField::bytesOf(QStringView characters)
{
    Key bytes;
    for (const char32_t character : characters.toUcs4()) {
        if (!ByteCodec::appendExactly(bytes, character)) {
            ShowRefusal(
                this,
                caretRect(),
                QStringLiteral("The key can hold only characters of %1.").arg(CodePages::name(CodePages::current())));
            return std::nullopt;
        }
    }
    return bytes;
}

void KeyField::undo()
{
    RunOrBeep([this] { m_core.replay(EditHistory::Direction::Undo); });
}

void KeyField::redo()
{
    RunOrBeep([this] { m_core.replay(EditHistory::Direction::Redo); });
}

void KeyField::copy() const
{
    RunOrBeep([this] { m_core.copy(QClipboard::Clipboard); });
}

void KeyField::cut()
{
    RunOrBeep([this] { m_core.cut(); });
}

void KeyField::paste()
{
    RunOrBeep([this] { m_core.paste(QClipboard::Clipboard); });
}

void KeyField::selectAll()
{
    m_core.selectAll();
}

void KeyField::offerSelection() const
{
    RunOrBeep([this] { m_core.copy(QClipboard::Selection); });
}

// Keyboard

bool KeyField::event(QEvent* event)
{
    // Keys the field handles are not taken by a window's shortcut first.
    if (event->type() == QEvent::ShortcutOverride) {
        const std::optional<KeyCommand> command = KeyBindings::find(static_cast<QKeyEvent*>(event));
        if (command && m_core.takes(command->action)) {
            event->accept();
            return true;
        }
    }
    return QWidget::event(event);
}

void KeyField::keyPressEvent(QKeyEvent* event)
{
    const std::optional<KeyCommand> command = KeyBindings::find(event);
    if (!command || !m_core.takes(command->action)) {
        event->ignore();
        return;
    }
    RunOrBeep([&] { m_core.runKey(*command, event->text()); });
    if (command->select || command->action == KeyAction::SelectAll) {
        offerSelection();
    }
    event->accept();
}

// Mouse and drops

void KeyField::mousePressEvent(QMouseEvent* event)
{
    const QPoint point = event->position().toPoint();
    const qsizetype position = positionAt(point.x());
    if (event->button() == Qt::MiddleButton && QGuiApplication::clipboard()->supportsSelection()) {
        // The primary selection goes where the middle button clicks, also into a masked key.
        m_core.moveTo(position, false);
        RunOrBeep([this] { m_core.paste(QClipboard::Selection); });
    } else if (event->button() == Qt::LeftButton && m_tripleClick.isThirdClick(point)) {
        const auto [start, end] = m_core.moves().lineAt(position);
        setSelection(start, end);
        offerSelection();
    } else if (event->button() == Qt::LeftButton) {
        m_core.moveTo(position, event->modifiers() & Qt::ShiftModifier);
    }
}

void KeyField::mouseMoveEvent(QMouseEvent* event)
{
    if (event->buttons() & Qt::LeftButton) {
        m_core.moveTo(positionAt(event->position().toPoint().x()), true);
    }
}

void KeyField::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton) {
        offerSelection();
    }
}

void KeyField::mouseDoubleClickEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton) {
        return;
    }
    // A masked key shows no words: the whole of it is selected.
    const qsizetype position = positionAt(event->position().toPoint().x());
    const auto [start, end] = m_revealed ? m_core.moves().wordAt(position) : std::pair<qsizetype, qsizetype>(0, size());
    setSelection(start, end);
    offerSelection();
    // A third click soon after selects the whole key.
    m_tripleClick.doubleClicked(event->position().toPoint());
}

void KeyField::contextMenuEvent(QContextMenuEvent* event)
{
    const bool copyable = m_revealed && hasSelection();
    ExecEditMenu(this,
                 event->globalPos(),
                 {isUndoAvailable(),
                  isRedoAvailable(),
                  copyable,
                  hasSelection(),
                  EditorCore<ByteBuffer>::canPaste(QGuiApplication::clipboard()->mimeData()),
                  size() > 0},
                 [this] { RunOrBeep([this] { m_core.insert({}); }); });
}

void KeyField::dragEnterEvent(QDragEnterEvent* event)
{
    dragMoveEvent(event);
}

void KeyField::dragMoveEvent(QDragMoveEvent* event)
{
    if (EditorCore<ByteBuffer>::canPaste(event->mimeData())) {
        event->acceptProposedAction();
    }
}

void KeyField::dropEvent(QDropEvent* event)
{
    m_core.moveTo(positionAt(event->position().toPoint().x()), false);
    bool taken = false;
    RunOrBeep([&] { taken = m_core.pasteFrom(event->mimeData()); });
    // A drop the key refused is refused to its source too, which then keeps what it would have moved.
    if (taken) {
        event->acceptProposedAction();
    } else {
        event->ignore();
    }
}

// Input method

void KeyField::inputMethodEvent(QInputMethodEvent* event)
{
    if (!event->commitString().isEmpty()) {
        RunOrBeep([&] { m_core.insertCharacters(event->commitString(), true); });
    }
    // Shown until the input method commits it; only then does it become bytes.
    m_core.setPreedit(*event);
    restartBlink();
    update();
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
        return m_revealed ? int(m_core.cursor() - surroundingStart()) : 0;
    case Qt::ImAnchorPosition:
        return m_revealed ? int(std::clamp<qsizetype>(m_core.anchor() - surroundingStart(), 0, 2 * SurroundingReach))
                          : 0;
    case Qt::ImCurrentSelection:
        return m_revealed && hasSelection() && selectionEnd() - selectionStart() <= SurroundingReach
            ? ByteCodec::decode(selectedContent(), ByteCodec::Breaks::Symbols)
            : QString();
    case Qt::ImTextBeforeCursor:
        return m_revealed ? surroundingText().left(m_core.cursor() - surroundingStart()) : QString();
    case Qt::ImTextAfterCursor:
        return m_revealed ? surroundingText().mid(m_core.cursor() - surroundingStart()) : QString();
    default:
        return QWidget::inputMethodQuery(query);
    }
}

qsizetype KeyField::surroundingStart() const
{
    return std::max<qsizetype>(0, m_core.cursor() - SurroundingReach);
}

QString KeyField::surroundingText() const
{
    const qsizetype start = surroundingStart();
    const qsizetype end = std::min(size(), m_core.cursor() + SurroundingReach);
    return ByteCodec::decode(m_core.bytes().mid(start, end - start), ByteCodec::Breaks::Symbols);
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
    const auto byte = static_cast<unsigned char>(m_core.bytes().at(position));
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
    m_first = std::min(m_first, firstFitting(size()));
    m_first = m_core.cursor() < m_first ? m_core.cursor() : std::max(m_first, firstFitting(m_core.cursor()));
}

qsizetype KeyField::positionAt(int x) const
{
    const QRect area = textRect();
    qreal left = area.left();
    qsizetype position = m_first;
    while (position < size() && left + advance(position) / 2 < x && left < area.right()) {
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
    // Within the text in progress, where the input method puts it.
    const int preedit = qRound(
        PreeditCaretX(shownPreedit(m_core.preedit().size()), shownPreedit(m_core.preeditCursor()).size(), font()));
    return {xOf(m_core.cursor()) + preedit, area.top() + (area.height() - height) / 2, 1, height};
}

QString KeyField::shownPreedit(qsizetype units) const
{
    const QStringView preedit = QStringView(m_core.preedit()).left(units);
    return m_revealed ? preedit.toString() : QString(preedit.toUcs4().size(), m_mask);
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
    // The input method's text in progress stands at the cursor, underlined, masked like the key.
    const QString preedit = shownPreedit(m_core.preedit().size());
    const auto drawPreedit = [&](qreal left) {
        painter.setPen(colours.color(QPalette::Text));
        painter.drawText(QPointF(left, baseline), preedit);
        const qreal width = metrics.horizontalAdvance(preedit);
        painter.fillRect(QRectF(left, baseline + metrics.underlinePos(), width, std::max(1.0, metrics.lineWidth())),
                         colours.text());
        return width;
    };
    qreal x = area.left();
    for (qsizetype i = m_first; i < size() && x <= area.right(); ++i) {
        if (i == m_core.cursor() && !preedit.isEmpty()) {
            x += drawPreedit(x);
        }
        const qreal width = advance(i);
        const bool selected = i >= selectionStart() && i < selectionEnd();
        if (selected) {
            painter.fillRect(QRectF(x, area.top(), width, area.height()), colours.brush(QPalette::Highlight));
        }
        painter.setPen(colours.color(selected ? QPalette::HighlightedText : QPalette::Text));
        painter.drawText(QPointF(x, baseline), m_revealed ? QString(shown(m_core.bytes().at(i))) : mask);
        x += width;
    }
    if (m_core.cursor() == size() && !preedit.isEmpty()) {
        drawPreedit(x);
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
    // Tabbing into the field selects the key, as in a line edit, so that typing replaces it.
    const Qt::FocusReason reason = event->reason();
    if ((reason == Qt::TabFocusReason || reason == Qt::BacktabFocusReason || reason == Qt::ShortcutFocusReason)
        && !hasSelection()) {
        m_core.select(0, size());
    }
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
