#include "textarea/TextArea.h"

#include "core/ByteCodec.h"

#include <QApplication>
#include <QClipboard>
#include <QGlyphRun>
#include <QKeyEvent>
#include <QMenu>
#include <QMimeData>
#include <QPainter>
#include <QScrollBar>
#include <QStyleHints>
#include <array>
#include <limits>
#include <new>

const QString TextArea::BytesMimeType = QStringLiteral("application/x-scrivlock-bytes");

namespace {

constexpr int Margin = 2;
const Text LineBreak("\r\n");

bool isBreakCharacter(char32_t c)
{
    return c == '\r' || c == '\n' || c == 0x2028 || c == 0x2029;
}

// Typed or pasted characters as bytes: every line break becomes CR LF, and a
// character the code page lacks becomes "?".
Text bytesOf(QStringView string)
{
    const QList<uint> characters = string.toUcs4();
    Text bytes;
    bytes.reserve(characters.size());
    for (qsizetype i = 0; i < characters.size(); ++i) {
        if (!isBreakCharacter(characters[i])) {
            bytes.append(static_cast<char>(ByteCodec::toByte(characters[i])));
            continue;
        }
        if (characters[i] == '\r' && i + 1 < characters.size() && characters[i + 1] == '\n') {
            ++i;
        }
        bytes += LineBreak;
    }
    return bytes;
}

// Bytes as readable text for other programs: each line break is one newline.
QString readableText(const Text& bytes)
{
    QString string;
    string.reserve(bytes.size());
    for (qsizetype i = 0; i < bytes.size(); ++i) {
        const auto byte = static_cast<unsigned char>(bytes[i]);
        if (byte == '\r' && i + 1 < bytes.size() && bytes[i + 1] == '\n') {
            continue;
        }
        string.append(byte == '\r' ? QChar(u'\n') : ByteCodec::toChar(byte, ByteCodec::Breaks::Kept));
    }
    return string;
}

bool isPrintable(const QString& text)
{
    const QList<uint> characters = text.toUcs4();
    return !characters.isEmpty() && QChar::isPrint(characters.first());
}

// Runs what the user asked for; where memory runs out it has changed nothing, and a beep says so.
template <typename Action>
void orBeep(Action action)
{
    try {
        action();
    } catch (const std::bad_alloc&) {
        QApplication::beep();
    }
}

} // namespace

TextArea::TextArea(QWidget* parent)
    : QAbstractScrollArea(parent)
{
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setFocusPolicy(Qt::StrongFocus);
    setAttribute(Qt::WA_InputMethodEnabled);
    viewport()->setCursor(Qt::IBeamCursor);
    viewport()->setBackgroundRole(QPalette::Base);
    rebuildGlyphs();
}

TextArea::~TextArea() = default;

Text TextArea::content() const
{
    return m_text.toText();
}

void TextArea::setContent(const Text& text)
{
    m_text.assign(text);
    m_undo.clear();
    m_redo.clear();
    m_cursor = m_anchor = 0;
    m_upstream = false;
    m_goalX = -1;
    relayout();
    scrollTo(0);
    viewport()->update();
    Q_EMIT contentChanged();
}

qsizetype TextArea::length() const
{
    return m_text.size();
}

void TextArea::setSelection(qsizetype anchor, qsizetype cursor)
{
    closeTyping();
    placeCursor(anchor, cursor);
}

void TextArea::closeTyping()
{
    if (!m_undo.empty()) {
        m_undo.back().typing = false;
    }
}

void TextArea::placeCursor(qsizetype anchor, qsizetype cursor)
{
    const auto valid = [this](qsizetype p) {
        p = std::clamp<qsizetype>(p, 0, m_text.size());
        return p > 0 && m_text.at(p - 1) == '\r' && p < m_text.size() && m_text.at(p) == '\n' ? p + 1 : p;
    };
    m_anchor = valid(anchor);
    m_cursor = valid(cursor);
    m_upstream = false;
    m_goalX = -1;
    ensureCursorVisible();
    restartBlink();
    viewport()->update();
}

Text TextArea::selectedContent() const
{
    return m_text.mid(selectionStart(), selectionEnd() - selectionStart());
}

qsizetype TextArea::lineCount() const
{
    return m_layout.lineCount();
}

VisualLine TextArea::visualLine(qsizetype index) const
{
    return m_layout.line(index);
}

// Layout

void TextArea::rebuildGlyphs()
{
    m_glyphs = std::make_unique<ByteGlyphs>(font());
    relayout();
}

double TextArea::wrapWidth() const
{
    // One pixel stays free for the caret at the end of a full line.
    return std::max(1, viewport()->width() - 2 * Margin - 1);
}

void TextArea::relayout()
{
    m_layout.relayout(m_glyphs.get(), wrapWidth());
    settleLater();
    updateScrollBar();
}

void TextArea::settleLater()
{
    if (!m_layout.isSettled()) {
        m_settle.start(0, this);
    }
}

int TextArea::visibleLines() const
{
    return std::max(1, (viewport()->height() - 2 * Margin) / m_glyphs->lineHeight());
}

void TextArea::updateScrollBar()
{
    const int visible = visibleLines();
    verticalScrollBar()->setPageStep(visible);
    verticalScrollBar()->setSingleStep(1);
    // The scroll bar counts in int; a longer text scrolls as far as that reaches.
    const qsizetype last
        = std::clamp<qsizetype>(m_layout.estimatedLineCount() - visible, 0, std::numeric_limits<int>::max());
    verticalScrollBar()->setRange(0, static_cast<int>(last));
}

void TextArea::scrollTo(qsizetype line)
{
    verticalScrollBar()->setValue(static_cast<int>(std::clamp<qsizetype>(line, 0, verticalScrollBar()->maximum())));
}

void TextArea::ensureCursorVisible()
{
    const qsizetype line = cursorLine();
    const qsizetype first = verticalScrollBar()->value();
    const int visible = visibleLines();
    if (line < first) {
        scrollTo(line);
    } else if (line >= first + visible) {
        scrollTo(line - visible + 1);
    }
}

qsizetype TextArea::cursorLine() const
{
    const qsizetype line = m_layout.lineOf(m_cursor);
    if (m_upstream && line > 0) {
        const VisualLine previous = m_layout.line(line - 1);
        if (!previous.hasBreak && previous.next == m_cursor) {
            return line - 1;
        }
    }
    return line;
}

double TextArea::xOf(const VisualLine& line, qsizetype position) const
{
    double x = 0;
    for (qsizetype i = line.start; i < std::min(position, line.textEnd); ++i) {
        x += m_glyphs->advance(m_text.at(i), x);
    }
    return x;
}

TextArea::Spot TextArea::spotInLine(const VisualLine& line, double x) const
{
    double left = 0;
    for (qsizetype i = line.start; i < line.textEnd; ++i) {
        const double w = m_glyphs->advance(m_text.at(i), left);
        if (x < left + w / 2) {
            return {i, false};
        }
        left += w;
    }
    return {line.textEnd, !line.hasBreak && !m_layout.isLast(line)};
}

TextArea::Spot TextArea::spotAt(const QPoint& point) const
{
    const qsizetype row = point.y() < Margin ? -1 : (point.y() - Margin) / m_glyphs->lineHeight();
    const qsizetype index
        = std::clamp<qsizetype>(verticalScrollBar()->value() + row, 0, m_layout.estimatedLineCount() - 1);
    return spotInLine(m_layout.line(index), point.x() - Margin);
}

QRect TextArea::cursorRect() const
{
    const qsizetype line = cursorLine();
    // Far from the view the caret stays far outside it, within what a widget can measure.
    const qsizetype top = Margin + (line - verticalScrollBar()->value()) * m_glyphs->lineHeight();
    const int y = static_cast<int>(std::clamp<qsizetype>(top, -QWIDGETSIZE_MAX, QWIDGETSIZE_MAX));
    const VisualLine v = m_layout.line(line);
    const int left = Margin + static_cast<int>(xOf(v, m_cursor));
    return {left, y, 1, m_glyphs->lineHeight()};
}

// Positions

qsizetype TextArea::nextPosition(qsizetype position) const
{
    if (position >= m_text.size()) {
        return position;
    }
    const bool pair = m_text.at(position) == '\r' && position + 1 < m_text.size() && m_text.at(position + 1) == '\n';
    return position + (pair ? 2 : 1);
}

qsizetype TextArea::previousPosition(qsizetype position) const
{
    if (position <= 0) {
        return 0;
    }
    const bool pair = position >= 2 && m_text.at(position - 1) == '\n' && m_text.at(position - 2) == '\r';
    return position - (pair ? 2 : 1);
}

bool TextArea::isWordByte(qsizetype position) const
{
    const QChar c = ByteCodec::toChar(m_text.at(position), ByteCodec::Breaks::Kept);
    return c.isLetterOrNumber() || c == u'_';
}

qsizetype TextArea::nextWord(qsizetype position) const
{
    const qsizetype size = m_text.size();
    if (position < size && isWordByte(position)) {
        while (position < size && isWordByte(position)) {
            ++position;
        }
    } else {
        position = nextPosition(position);
    }
    while (position < size && (m_text.at(position) == ' ' || m_text.at(position) == '\t')) {
        ++position;
    }
    return position;
}

qsizetype TextArea::previousWord(qsizetype position) const
{
    while (position > 0 && (m_text.at(position - 1) == ' ' || m_text.at(position - 1) == '\t')) {
        --position;
    }
    if (position > 0 && isWordByte(position - 1)) {
        while (position > 0 && isWordByte(position - 1)) {
            --position;
        }
        return position;
    }
    return previousPosition(position);
}

void TextArea::selectWordAt(qsizetype position)
{
    if (position >= m_text.size() || !isWordByte(position)) {
        setSelection(position, nextPosition(position));
        return;
    }
    qsizetype start = position;
    qsizetype end = position;
    while (start > 0 && isWordByte(start - 1)) {
        --start;
    }
    while (end < m_text.size() && isWordByte(end)) {
        ++end;
    }
    setSelection(start, end);
}

// Editing

void TextArea::replace(qsizetype position, qsizetype removed, const Text& inserted, bool typing)
{
    // What needs memory comes first, so that running out of it leaves the text and its history as they were.
    m_text.reserve(inserted.size());
    record(position, m_text.mid(position, removed), inserted, typing);
    m_redo.clear();
    const qsizetype end = position + inserted.size();
    apply(position, removed, inserted, end, end);
}

void TextArea::record(qsizetype position, const Text& removed, const Text& inserted, bool typing)
{
    // Characters typed one after another undo together.
    Edit* last = m_undo.empty() ? nullptr : &m_undo.back();
    if (typing && last && last->typing && last->removed.isEmpty() && removed.isEmpty()
        && last->position + last->inserted.size() == position) {
        last->inserted += inserted;
        return;
    }
    closeTyping();
    m_undo.push_back({position, removed, inserted, m_cursor, m_anchor, typing});
}

// A slot of contentChanged may replace the whole text and both histories, so nothing is done after it.
void TextArea::apply(qsizetype position, qsizetype removed, const Text& inserted, qsizetype anchor, qsizetype cursor)
{
    m_layout.aboutToReplace(position, removed);
    m_text.replace(position, removed, inserted);
    m_layout.replaced(position, removed, inserted.size());
    placeCursor(anchor, cursor);
    updateScrollBar();
    ensureCursorVisible();
    settleLater();
    Q_EMIT contentChanged();
}

void TextArea::insert(const Text& bytes, bool typing)
{
    if (bytes.isEmpty() && !hasSelection()) {
        return;
    }
    replace(selectionStart(), selectionEnd() - selectionStart(), bytes, typing && !hasSelection());
}

void TextArea::removeSelectionOr(qsizetype from, qsizetype to)
{
    if (hasSelection()) {
        insert({});
    } else if (from < to) {
        replace(from, to - from, {}, false);
    }
}

void TextArea::undo()
{
    orBeep([this] { replay(m_undo, m_redo, true); });
}

void TextArea::redo()
{
    orBeep([this] { replay(m_redo, m_undo, false); });
}

void TextArea::replay(std::vector<Edit>& from, std::vector<Edit>& to, bool backwards)
{
    closeTyping();
    if (from.empty()) {
        return;
    }
    // A copy, sharing the bytes, that outlives both histories.
    const Edit edit = from.back();
    const Text& removed = backwards ? edit.inserted : edit.removed;
    const Text& inserted = backwards ? edit.removed : edit.inserted;
    m_text.reserve(inserted.size());
    to.push_back(std::move(from.back()));
    from.pop_back();
    to.back().typing = false;
    const qsizetype end = edit.position + inserted.size();
    apply(edit.position,
          removed.size(),
          inserted,
          backwards ? edit.anchorBefore : end,
          backwards ? edit.cursorBefore : end);
}

std::unique_ptr<QMimeData> TextArea::mimeFor(const Text& bytes) const
{
    auto data = std::make_unique<QMimeData>();
    data->setText(readableText(bytes));
    data->setData(BytesMimeType, bytes);
    return data;
}

void TextArea::copySelection() const
{
    if (hasSelection()) {
        QGuiApplication::clipboard()->setMimeData(mimeFor(selectedContent()).release());
    }
}

void TextArea::copy() const
{
    orBeep([this] { copySelection(); });
}

void TextArea::cut()
{
    orBeep([this] {
        if (hasSelection()) {
            copySelection();
            insert({});
        }
    });
}

void TextArea::paste()
{
    orBeep([this] {
        const QMimeData* data = QGuiApplication::clipboard()->mimeData();
        // Bytes copied from a text area come back exactly; text from elsewhere is typed.
        if (data && data->hasFormat(BytesMimeType)) {
            insert(data->data(BytesMimeType));
        } else if (data && data->hasText()) {
            insert(bytesOf(data->text()));
        }
    });
}

void TextArea::selectAll()
{
    setSelection(0, m_text.size());
}

// Keyboard

void TextArea::moveCursor(qsizetype position, bool extend, bool upstream)
{
    const qsizetype anchor = extend ? m_anchor : position;
    const double goal = m_goalX;
    setSelection(anchor, position);
    m_upstream = upstream;
    m_goalX = goal;
    ensureCursorVisible();
}

TextArea::Spot TextArea::verticalTarget(qsizetype lines)
{
    const qsizetype line = cursorLine();
    if (m_goalX < 0) {
        m_goalX = xOf(m_layout.line(line), m_cursor);
    }
    const qsizetype target = line + lines;
    if (target < 0) {
        return {0, false};
    }
    const VisualLine v = m_layout.line(target);
    if (m_layout.isLast(v) && target > m_layout.lineOf(v.start)) {
        return {m_text.size(), false};
    }
    return spotInLine(v, m_goalX);
}

bool TextArea::moveByKey(QKeyEvent* event)
{
    enum Move { Left, Right, WordLeft, WordRight, Up, Down, PageUp, PageDown, Home, End, Top, Bottom };
    struct Binding
    {
        QKeySequence::StandardKey move;
        QKeySequence::StandardKey select;
        Move kind;
    };
    static constexpr std::array<Binding, 12> bindings{{
        {QKeySequence::MoveToPreviousChar, QKeySequence::SelectPreviousChar, Left},
        {QKeySequence::MoveToNextChar, QKeySequence::SelectNextChar, Right},
        {QKeySequence::MoveToPreviousWord, QKeySequence::SelectPreviousWord, WordLeft},
        {QKeySequence::MoveToNextWord, QKeySequence::SelectNextWord, WordRight},
        {QKeySequence::MoveToPreviousLine, QKeySequence::SelectPreviousLine, Up},
        {QKeySequence::MoveToNextLine, QKeySequence::SelectNextLine, Down},
        {QKeySequence::MoveToPreviousPage, QKeySequence::SelectPreviousPage, PageUp},
        {QKeySequence::MoveToNextPage, QKeySequence::SelectNextPage, PageDown},
        {QKeySequence::MoveToStartOfLine, QKeySequence::SelectStartOfLine, Home},
        {QKeySequence::MoveToEndOfLine, QKeySequence::SelectEndOfLine, End},
        {QKeySequence::MoveToStartOfDocument, QKeySequence::SelectStartOfDocument, Top},
        {QKeySequence::MoveToEndOfDocument, QKeySequence::SelectEndOfDocument, Bottom},
    }};
    for (const Binding& binding : bindings) {
        const bool select = event->matches(binding.select);
        if (!select && !event->matches(binding.move)) {
            continue;
        }
        const bool collapse = !select && hasSelection();
        const qsizetype page = visibleLines();
        Spot to{m_cursor, false};
        switch (binding.kind) {
        case Left:
            to.position = collapse ? selectionStart() : previousPosition(m_cursor);
            break;
        case Right:
            to.position = collapse ? selectionEnd() : nextPosition(m_cursor);
            break;
        case WordLeft:
            to.position = previousWord(m_cursor);
            break;
        case WordRight:
            to.position = nextWord(m_cursor);
            break;
        case Up:
        case Down:
            to = verticalTarget(binding.kind == Up ? -1 : 1);
            break;
        case PageUp:
        case PageDown:
            to = verticalTarget(binding.kind == PageUp ? -page : page);
            scrollTo(verticalScrollBar()->value() + (binding.kind == PageUp ? -page : page));
            break;
        case Home:
            to.position = m_layout.line(cursorLine()).start;
            break;
        case End: {
            const VisualLine line = m_layout.line(cursorLine());
            to = {line.textEnd, !line.hasBreak && !m_layout.isLast(line)};
            break;
        }
        case Top:
            to.position = 0;
            break;
        case Bottom:
            to.position = m_text.size();
            break;
        }
        if (binding.kind != Up && binding.kind != Down && binding.kind != PageUp && binding.kind != PageDown) {
            m_goalX = -1;
        }
        moveCursor(to.position, select, to.upstream);
        return true;
    }
    return false;
}

bool TextArea::editByKey(QKeyEvent* event)
{
    if (event->matches(QKeySequence::Undo)) {
        undo();
    } else if (event->matches(QKeySequence::Redo)) {
        redo();
    } else if (event->matches(QKeySequence::Copy)) {
        copy();
    } else if (event->matches(QKeySequence::Cut)) {
        cut();
    } else if (event->matches(QKeySequence::Paste)) {
        paste();
    } else if (event->matches(QKeySequence::SelectAll)) {
        selectAll();
    } else if (event->matches(QKeySequence::DeleteStartOfWord)) {
        removeSelectionOr(previousWord(m_cursor), m_cursor);
    } else if (event->matches(QKeySequence::DeleteEndOfWord)) {
        removeSelectionOr(m_cursor, nextWord(m_cursor));
    } else if (event->matches(QKeySequence::Delete)) {
        removeSelectionOr(m_cursor, nextPosition(m_cursor));
    } else if (event->key() == Qt::Key_Backspace && !(event->modifiers() & Qt::ControlModifier)) {
        removeSelectionOr(previousPosition(m_cursor), m_cursor);
    } else if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        insert(LineBreak);
    } else if (event->key() == Qt::Key_Tab && !(event->modifiers() & Qt::ControlModifier)) {
        insert("\t", true);
    } else if (isPrintable(event->text()) && !(event->modifiers() & (Qt::ControlModifier | Qt::AltModifier))) {
        insert(bytesOf(event->text()), true);
    } else {
        return false;
    }
    return true;
}

bool TextArea::handlesShortcut(QKeyEvent* event) const
{
    for (const auto key : {QKeySequence::Undo,
                           QKeySequence::Redo,
                           QKeySequence::Copy,
                           QKeySequence::Cut,
                           QKeySequence::Paste,
                           QKeySequence::SelectAll,
                           QKeySequence::DeleteStartOfWord,
                           QKeySequence::DeleteEndOfWord,
                           QKeySequence::MoveToPreviousWord,
                           QKeySequence::MoveToNextWord,
                           QKeySequence::SelectPreviousWord,
                           QKeySequence::SelectNextWord,
                           QKeySequence::MoveToStartOfDocument,
                           QKeySequence::MoveToEndOfDocument,
                           QKeySequence::SelectStartOfDocument,
                           QKeySequence::SelectEndOfDocument}) {
        if (event->matches(key)) {
            return true;
        }
    }
    if (event->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier)) {
        return false;
    }
    static const QList<int> keys = {Qt::Key_Backspace,
                                    Qt::Key_Delete,
                                    Qt::Key_Return,
                                    Qt::Key_Enter,
                                    Qt::Key_Tab,
                                    Qt::Key_Left,
                                    Qt::Key_Right,
                                    Qt::Key_Up,
                                    Qt::Key_Down,
                                    Qt::Key_Home,
                                    Qt::Key_End,
                                    Qt::Key_PageUp,
                                    Qt::Key_PageDown};
    return isPrintable(event->text()) || keys.contains(event->key());
}

void TextArea::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Tab && (event->modifiers() & Qt::ControlModifier)) {
        focusNextPrevChild(true);
        return;
    }
    bool handled = true;
    orBeep([&] { handled = moveByKey(event) || editByKey(event); });
    if (handled) {
        event->accept();
        restartBlink();
        return;
    }
    QAbstractScrollArea::keyPressEvent(event);
}

bool TextArea::event(QEvent* event)
{
    if (event->type() == QEvent::ShortcutOverride && handlesShortcut(static_cast<QKeyEvent*>(event))) {
        event->accept();
        return true;
    }
    // A plain Tab is typed rather than moving the focus.
    if (event->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(event);
        if (key->key() == Qt::Key_Tab && !(key->modifiers() & (Qt::ControlModifier | Qt::AltModifier))) {
            keyPressEvent(key);
            return true;
        }
    }
    return QAbstractScrollArea::event(event);
}

void TextArea::inputMethodEvent(QInputMethodEvent* event)
{
    if (!event->commitString().isEmpty()) {
        orBeep([&] { insert(bytesOf(event->commitString()), true); });
    }
    event->accept();
}

QVariant TextArea::inputMethodQuery(Qt::InputMethodQuery query) const
{
    switch (query) {
    case Qt::ImEnabled:
        return true;
    case Qt::ImCursorRectangle:
        return cursorRect().translated(viewport()->pos());
    case Qt::ImFont:
        return font();
    case Qt::ImHints:
        return static_cast<int>(Qt::ImhMultiLine);
    default:
        return QAbstractScrollArea::inputMethodQuery(query);
    }
}

// Mouse

void TextArea::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton) {
        return;
    }
    const Spot spot = spotAt(event->position().toPoint());
    m_goalX = -1;
    moveCursor(spot.position, event->modifiers() & Qt::ShiftModifier, spot.upstream);
    restartBlink();
}

void TextArea::mouseMoveEvent(QMouseEvent* event)
{
    if (!(event->buttons() & Qt::LeftButton)) {
        return;
    }
    m_dragPoint = event->position().toPoint();
    const bool outside = m_dragPoint.y() < 0 || m_dragPoint.y() >= viewport()->height();
    if (outside && !m_autoScroll.isActive()) {
        m_autoScroll.start(50, this);
    } else if (!outside) {
        m_autoScroll.stop();
    }
    const Spot spot = spotAt(m_dragPoint);
    moveCursor(spot.position, true, spot.upstream);
}

void TextArea::mouseReleaseEvent(QMouseEvent*)
{
    m_autoScroll.stop();
}

void TextArea::mouseDoubleClickEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton) {
        selectWordAt(spotAt(event->position().toPoint()).position);
    }
}

void TextArea::contextMenuEvent(QContextMenuEvent* event)
{
    QMenu menu(this);
    const auto add = [&](const QString& caption, QKeySequence::StandardKey key, bool enabled, auto slot) {
        QAction* action
            = menu.addAction(caption + u'\t' + QKeySequence(key).toString(QKeySequence::NativeText), this, slot);
        action->setEnabled(enabled);
    };
    const bool selection = hasSelection();
    add(tr("&Undo"), QKeySequence::Undo, isUndoAvailable(), &TextArea::undo);
    add(tr("&Redo"), QKeySequence::Redo, isRedoAvailable(), &TextArea::redo);
    menu.addSeparator();
    add(tr("Cu&t"), QKeySequence::Cut, selection, &TextArea::cut);
    add(tr("&Copy"), QKeySequence::Copy, selection, &TextArea::copy);
    const QMimeData* data = QGuiApplication::clipboard()->mimeData();
    add(tr("&Paste"),
        QKeySequence::Paste,
        data && (data->hasText() || data->hasFormat(BytesMimeType)),
        &TextArea::paste);
    add(tr("Delete"), QKeySequence::Delete, selection, [this] { orBeep([this] { insert({}); }); });
    menu.addSeparator();
    add(tr("Select All"), QKeySequence::SelectAll, m_text.size() > 0, &TextArea::selectAll);
    menu.exec(event->globalPos());
}

// Focus, caret and scrolling

void TextArea::focusInEvent(QFocusEvent* event)
{
    restartBlink();
    QAbstractScrollArea::focusInEvent(event);
}

void TextArea::focusOutEvent(QFocusEvent* event)
{
    m_blink.stop();
    m_caretShown = false;
    viewport()->update();
    QAbstractScrollArea::focusOutEvent(event);
}

void TextArea::restartBlink()
{
    m_caretShown = hasFocus();
    const int flash = QGuiApplication::styleHints()->cursorFlashTime();
    if (m_caretShown && flash > 0) {
        m_blink.start(flash / 2, this);
    } else {
        m_blink.stop();
    }
    viewport()->update();
}

void TextArea::timerEvent(QTimerEvent* event)
{
    if (event->timerId() == m_blink.timerId()) {
        m_caretShown = !m_caretShown;
        viewport()->update(cursorRect());
    } else if (event->timerId() == m_settle.timerId()) {
        // A little at a time, so that the program stays responsive meanwhile.
        m_layout.settleSome(32 * 1024);
        if (m_layout.isSettled()) {
            m_settle.stop();
        }
        updateScrollBar();
    } else if (event->timerId() == m_autoScroll.timerId()) {
        scrollTo(qsizetype{verticalScrollBar()->value()} + (m_dragPoint.y() < 0 ? -1 : 1));
        const Spot spot = spotAt(m_dragPoint);
        moveCursor(spot.position, true, spot.upstream);
    } else {
        QAbstractScrollArea::timerEvent(event);
    }
}

void TextArea::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::FontChange) {
        rebuildGlyphs();
    }
    QAbstractScrollArea::changeEvent(event);
}

void TextArea::resizeEvent(QResizeEvent* event)
{
    QAbstractScrollArea::resizeEvent(event);
    relayout();
}

void TextArea::scrollContentsBy(int, int)
{
    viewport()->update();
}

// Painting

void TextArea::paintEvent(QPaintEvent* event)
{
    QPainter painter(viewport());
    painter.fillRect(event->rect(), palette().base());
    const int height = m_glyphs->lineHeight();
    VisualLine line = m_layout.line(verticalScrollBar()->value());
    for (int y = Margin; y < viewport()->height(); y += height) {
        if (y + height > event->rect().top()) {
            drawLine(painter, line, y);
        }
        if (m_layout.isLast(line)) {
            break;
        }
        line = m_layout.walk(line.next);
    }
    if (m_caretShown) {
        painter.fillRect(cursorRect(), palette().text());
    }
}

void TextArea::drawLine(QPainter& painter, const VisualLine& line, int y) const
{
    const qsizetype selectedFrom = std::clamp(selectionStart(), line.start, line.textEnd);
    const qsizetype selectedTo = std::clamp(selectionEnd(), line.start, line.textEnd);
    // Runs of glyphs by font, unselected ones first and then selected ones.
    const qsizetype fonts = m_glyphs->fonts().size();
    std::vector<QList<quint32>> glyphs(2 * fonts);
    std::vector<QList<QPointF>> positions(2 * fonts);
    double x = 0;
    double selectionLeft = 0;
    double selectionRight = 0;
    for (qsizetype i = line.start; i < line.textEnd; ++i) {
        const unsigned char byte = m_text.at(i);
        if (i == selectedFrom) {
            selectionLeft = x;
        }
        const bool selected = i >= selectedFrom && i < selectedTo;
        if (m_glyphs->width(byte) >= 0) {
            const qsizetype run = m_glyphs->fontIndex(byte) + (selected ? fonts : 0);
            glyphs[run].append(m_glyphs->glyph(byte));
            positions[run].append(QPointF(x, 0));
        }
        x += m_glyphs->advance(byte, x);
        if (selected && i + 1 == selectedTo) {
            selectionRight = x;
        }
    }
    // A selected line break shows as a little selected room after the line.
    if (line.hasBreak && selectionStart() <= line.textEnd && selectionEnd() > line.textEnd) {
        selectionLeft = selectedFrom == line.textEnd ? x : selectionLeft;
        selectionRight = x + m_glyphs->width(' ');
    }
    if (selectionRight > selectionLeft) {
        painter.fillRect(QRectF(Margin + selectionLeft, y, selectionRight - selectionLeft, m_glyphs->lineHeight()),
                         palette().highlight());
    }
    for (qsizetype run = 0; run < 2 * fonts; ++run) {
        if (glyphs[run].isEmpty()) {
            continue;
        }
        QGlyphRun glyphRun;
        glyphRun.setRawFont(m_glyphs->fonts()[run % fonts]);
        glyphRun.setGlyphIndexes(glyphs[run]);
        glyphRun.setPositions(positions[run]);
        painter.setPen(run < fonts ? palette().text().color() : palette().highlightedText().color());
        painter.drawGlyphRun(QPointF(Margin, y + m_glyphs->ascent()), glyphRun);
    }
}
