/*
 * A scrolling, wrapping text editor widget. Key, mouse, input method and drag events become
 * positions and commands for m_core, which holds the selection and carries out the edits. Each
 * edit comes back in two halves, aboutToApply while the old bytes stand and applied once the new
 * ones do, where layout, scroll place, UTF-8 counts and screen reader are brought into step. Rows
 * are found by walking m_layout from the scroll's top, and m_view decides whether they are
 * measured byte by byte or by Qt's shaping. Timers finish the layout and shape nearby rows while
 * the user pauses.
 */
#include "textarea/TextArea.h"

#include "core/ByteClipboard.h"
#include "core/CodePages.h"
#include "core/EventPump.h"
#include "core/Utf8.h"
#include "textarea/EditMenu.h"
#include "textarea/LineBreak.h"
#include "textarea/LinePainter.h"
#include "textarea/PreeditCaret.h"
#include "textarea/Refusal.h"
#include "textarea/RunOrBeep.h"
#include "textarea/TextAreaAccessible.h"
#include "textarea/TypedText.h"

#include <QApplication>
#include <QClipboard>
#include <QDrag>
#include <QElapsedTimer>
#include <QGlyphRun>
#include <QImage>
#include <QKeyEvent>
#include <QMenu>
#include <QMimeData>
#include <QPainter>
#include <QScrollBar>
#include <QStyleHints>
#include <new>

const QString TextArea::BytesMimeType = ByteClipboard::mimeType();

namespace {

// Pixels left free around the text; drawing adds them and spotAt takes them off, so both have to
// use this one value.
constexpr int Margin = 2;
// The most, in milliseconds, that the rows laid out ahead keep a key waiting, beyond the row in hand.
constexpr qint64 ShapeAheadStep = 4;

// A row of a view out of sight: what is drawn there stays in Qt's glyph caches.
QImage rowOutOfSight(const QWidget* view, int height)
{
    // Sized in device pixels: a view 400 wide with rows of 20 at a ratio of 1.5 gives 600 by 30.
    // The width is at least 1, as a painter can't open on an empty image.
    QImage row(QSize(std::max(1, view->width()), height) * view->devicePixelRatioF(), QImage::Format_RGB32);
    row.setDevicePixelRatio(view->devicePixelRatioF());
    return row;
}

QString refusalNote()
{
    return QStringLiteral("The text can hold only characters of %1.").arg(CodePages::name(CodePages::current()));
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
    setAcceptDrops(true);
    viewport()->setAcceptDrops(true);
    viewport()->setBackgroundRole(QPalette::Base);
    connect(verticalScrollBar(), &QAbstractSlider::actionTriggered, this, &TextArea::scrollBarAction);
    // The empty text is UTF-8 too.
    chooseView();
    // After chooseView, as the relayout in here wraps the text in the view chosen.
    rebuildGlyphs();
    TextAreaAccessible::install();
}

TextArea::~TextArea() = default;

Text TextArea::content() const
{
    return m_text.toText();
}

TextPieces TextArea::pieces() const
{
    return m_text.pieces();
}

void TextArea::setContent(const Text& text)
{
    // The old ends of the selection, read before the reset, for the screen reader to be told of at
    // the end.
    const qsizetype anchor = m_core.anchor();
    const qsizetype cursor = m_core.cursor();
    // Has to come before the reset, while the bytes that go can still be read.
    const TextAreaChange change = TextAreaAccessible::aboutToReplace(this, 0, m_text.size());
    m_core.reset(text, 0);
    // Before chooseView, which decides by the validity counted here.
    countAfresh();
    chooseView();
    m_upstream = false;
    m_goalX = -1;
    m_scroll.reset();
    relayout();
    viewport()->update();
    TextAreaAccessible::notifyReplaced(this, change, text.size());
    TextAreaAccessible::notifyMoved(this, anchor, cursor);
    Q_EMIT contentChanged();
}

bool TextArea::replaceContent(const Text& text, Step step)
{
    // Stays false when memory runs out inside the call, as RunOrBeep swallows the exception and
    // returns as usual.
    bool replaced = false;
    RunOrBeep([&] {
        m_core.replaceWhole(text, step == Step::JoinsLast);
        replaced = true;
    });
    return replaced;
}

qsizetype TextArea::length() const
{
    return m_text.size();
}

void TextArea::setSelection(qsizetype anchor, qsizetype cursor)
{
    m_core.closeTyping();
    placeCursor(anchor, cursor);
}

void TextArea::placeCursor(qsizetype anchor, qsizetype cursor, bool reveal)
{
    m_core.select(anchor, cursor, reveal);
}

void TextArea::selectionMoved(qsizetype oldAnchor, qsizetype oldCursor, bool reveal)
{
    // A move of the selection forgets the row the caret was held on and the x that Up and Down aim
    // for; moveCursor puts both back after its own moves.
    m_upstream = false;
    m_goalX = -1;
    if (reveal) {
        ensureCursorVisible();
    }
    restartBlink();
    viewport()->update();
    settleLater();
    TextAreaAccessible::notifyMoved(this, oldAnchor, oldCursor);
}

Text TextArea::selectedContent() const
{
    return m_core.selected();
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
    m_glyphs = std::make_unique<ByteGlyphs>(font(), devicePixelRatioF());
    // The new glyphs have been drawn nowhere yet, so prepareForBytes has to run through the bytes
    // again.
    m_everyByteDrawn = false;
    // A tab's advance from x 0 becomes Qt's tab stop, so that shaped rows take their tabs from the
    // same glyphs as rows drawn byte by byte.
    m_shapes.reset(font(), m_glyphs->tabAdvance(0));
    relayout();
}

// Warms up for a text about to be shown: its first screenful is laid out in a table and a layout
// of its own, so this area's text stays untouched, while the shapes land in m_shapes, where the
// later paint looks them up by their bytes.
void TextArea::prepareFor(QByteArrayView head) const
{
    // The head's last sequence may be cut short, and go on in the rest of the text.
    const qsizetype error = Utf8::firstErrorIn(head, Utf8::Threads::One);
    // Of 100 bytes an error at 97 or later is let through, as a sequence of four bytes cut short
    // leaves up to three; one at 96 means the text is not UTF-8.
    if (!Utf8::isSystemUtf8() || (error >= 0 && error < head.size() - 3)) {
        return;
    }
    try {
        PieceTable bytes;
        bytes.assign((error < 0 ? head : head.first(error)).toByteArray());
        WrapLayout layout(bytes);
        // Wrapped at the width the area uses now, since only rows with the very same bytes are
        // found again later.
        layout.relayout(m_glyphs.get(), wrapWidth(), TextView::Utf8);
        // Each row is drawn once out of sight too, so that Qt's caches hold its glyphs.
        const int height = m_glyphs->lineHeight();
        QImage drawn = rowOutOfSight(viewport(), height);
        QPainter painter(&drawn);
        painter.setPen(palette().text().color());
        // Every row that shows, the last perhaps in part; the head's last row may go on beyond it.
        const int rows = (viewport()->height() - Margin + height - 1) / height;
        VisualLine line = layout.walk(0);
        for (int row = 0; row < rows && !layout.isLast(line); ++row, line = layout.walk(line.next)) {
            if (LineShapes::needsShaping(bytes, line)) {
                m_shapes.shape(bytes, line)->layout.draw(&painter, QPointF(Margin, 0));
            }
        }
    } catch (const std::bad_alloc&) {
        // Only time was to be saved.
    }
}

// Draws each of the 256 bytes once out of sight, so that the first paint in the code-page view
// finds its glyphs in Qt's caches. It does so once for each set of glyphs.
void TextArea::prepareForBytes() const
{
    if (m_everyByteDrawn) {
        return;
    }
    try {
        Text every(256, Qt::Uninitialized);
        for (int code = 0; code < 256; ++code) {
            every[code] = static_cast<char>(code);
        }
        PieceTable bytes;
        bytes.assign(every);
        const LinePainter lines(
            bytes, *m_glyphs, nullptr, font(), palette(), devicePixelRatioF(), Margin, -1, -1, -1, {});
        QImage drawn = rowOutOfSight(viewport(), m_glyphs->lineHeight());
        QPainter painter(&drawn);
        // Glyphs stand on half pixels, and Qt draws a glyph anew at each: every byte at both.
        for (int half = 0; half < 2; ++half) {
            // Half a device pixel, in logical units: at a ratio of 2 the second round moves by
            // 0.25. The first round moves by nothing.
            painter.translate(half / (2 * devicePixelRatioF()), 0);
            // A made-up row from 0 to 256 without a break, so that CR and LF are drawn as bytes
            // like the rest.
            lines.draw(painter, {0, every.size(), every.size(), false}, 0, false);
        }
        // Set only once all is drawn; where memory ran out, the next call tries again.
        m_everyByteDrawn = true;
    } catch (const std::bad_alloc&) {
        // Only time was to be saved.
    }
}

double TextArea::wrapWidth() const
{
    // One pixel stays free for the caret at the end of a full line.
    return std::max(1, viewport()->width() - 2 * Margin - 1);
}

void TextArea::relayout()
{
    // The layout comes first, as the scroll then finds its place again among the new rows.
    m_layout.relayout(m_glyphs.get(), wrapWidth(), m_view);
    m_scroll.setRows(visibleLines());
    m_scroll.relaidOut();
    settleLater();
}

// Lays out the rows near the view before they are scrolled to, and returns false when its time is
// spent. The next call starts over from the top, but the rows done before are found as kept and
// cost only a lookup.
bool TextArea::shapeAhead()
{
    QElapsedTimer spent;
    spent.start();
    const qsizetype page = visibleLines();
    VisualLine line = m_layout.walk(m_layout.linesBefore(m_scroll.top(), page).first);
    // A page above the view, the view and a page below it, down to the row that shows in part at its foot.
    for (qsizetype row = 0; row <= 3 * page && !m_layout.isLast(line); ++row, line = m_layout.walk(line.next)) {
        // Only rows laid out now count against the step, so that every step gets on.
        bool laidOut = false;
        if (m_view == TextView::Utf8 && LineShapes::needsShaping(m_text, line)) {
            m_shapes.shape(m_text, line, &laidOut);
        }
        // Time is looked at only after a row was laid out, so even a row slower than the whole
        // step is finished and the next call gets past it.
        if (laidOut && spent.elapsed() >= ShapeAheadStep) {
            return false;
        }
    }
    return true;
}

void TextArea::settleLater()
{
    // Every call starts the pause again, so settling waits until typing, scrolling and resizing
    // rest. The flag tells timerEvent that the next tick is the end of the pause.
    if (!m_layout.isSettled()) {
        m_settlePaused = true;
        m_settle.start(SettlePause, this);
    }
}

int TextArea::visibleLines() const
{
    // Rows that fit whole, unlike the count in prepareFor: a view 101 high with rows of 20 has 4.
    // Never 0, or Page Up and Page Down would stand still.
    return std::max(1, (viewport()->height() - 2 * Margin) / m_glyphs->lineHeight());
}

void TextArea::scrollBarAction(int action)
{
    if (m_scroll.stepBar(action)) {
        scrolled();
    }
}

void TextArea::setTop(qsizetype top)
{
    m_scroll.setTop(top);
    scrolled();
}

void TextArea::scrollLines(qsizetype lines)
{
    m_scroll.scrollLines(lines);
    scrolled();
}

void TextArea::scrolled()
{
    viewport()->update();
    settleLater();
}

void TextArea::ensureCursorVisible()
{
    ensureLineVisible(cursorLine());
}

void TextArea::scrollToPosition(qsizetype position)
{
    // Brings a position's row into view and leaves the caret where it is.
    ensureLineVisible(m_layout.lineAround(position));
}

void TextArea::ensureLineVisible(const VisualLine& line)
{
    if (m_scroll.ensureVisible(line)) {
        scrolled();
    }
}

VisualLine TextArea::cursorLine() const
{
    const VisualLine line = m_layout.lineAround(m_core.cursor());
    // Where a line wraps at 80, position 80 is both the end of one row and the start of the next,
    // and m_upstream picks the former. The row before is checked all the same: after a real line
    // break the caret belongs below it.
    if (m_upstream && line.start == m_core.cursor() && m_core.cursor() > 0) {
        const VisualLine previous = m_layout.lineAround(m_core.cursor() - 1);
        if (!previous.hasBreak && previous.next == m_core.cursor()) {
            return previous;
        }
    }
    return line;
}

std::shared_ptr<const ShapedLine> TextArea::shapedLine(const VisualLine& line) const
{
    // An empty pointer means that the row is measured byte by byte from m_glyphs; callers branch
    // on it.
    if (m_view != TextView::Utf8 || !LineShapes::needsShaping(m_text, line)) {
        return {};
    }
    return m_shapes.shape(m_text, line);
}

double TextArea::xOf(const VisualLine& line, qsizetype position) const
{
    if (const auto shaped = shapedLine(line)) {
        // A position within the line break or beyond the row counts as the end of its text.
        const qsizetype offset = std::clamp(position, line.start, line.textEnd) - line.start;
        return shaped->line().cursorToX(static_cast<int>(shaped->indexOf(offset)));
    }
    double x = 0;
    for (qsizetype i = line.start; i < std::min(position, line.textEnd); ++i) {
        // The x so far is passed in because a tab's width depends on where it starts, so advances
        // can't be summed in another order.
        x += m_glyphs->advance(m_text.at(i), x);
    }
    return x;
}

std::pair<double, double> TextArea::extentOf(const VisualLine& line, qsizetype from, qsizetype to) const
{
    if (const auto shaped = shapedLine(line)) {
        // Byte positions to character indexes in the shaped row, held within it.
        const auto index = [&](qsizetype position) {
            return static_cast<int>(shaped->indexOf(std::clamp(position, line.start, line.textEnd) - line.start));
        };
        QRectF glyphs;
        // Where directions mix, the ends of a range don't bound what it shows, so the boxes of its
        // glyphs are joined instead.
        for (const QGlyphRun& run : shaped->line().glyphRuns(index(from), index(to) - index(from))) {
            glyphs |= run.boundingRect();
        }
        // Glyphs without a width fall through to the caret positions below.
        if (glyphs.width() > 0) {
            return {glyphs.left(), glyphs.right()};
        }
    }
    const double a = xOf(line, from);
    const double b = xOf(line, to);
    // In right-to-left text the later position stands further left.
    return {std::min(a, b), std::max(a, b)};
}

TextArea::Spot TextArea::spotInLine(const VisualLine& line, double x) const
{
    if (const auto shaped = shapedLine(line)) {
        const int index = shaped->line().xToCursor(x, QTextLine::CursorBetweenCharacters);
        const qsizetype position
            = line.start + shaped->offsets[std::clamp<qsizetype>(index, 0, shaped->characters.size())];
        // The end of a wrapped row is also the start of the next; upstream keeps the caret on the
        // row that was clicked.
        return {position, position == line.textEnd && !line.hasBreak && !m_layout.isLast(line)};
    }
    double left = 0;
    for (qsizetype i = line.start; i < line.textEnd; ++i) {
        const double w = m_glyphs->advance(m_text.at(i), left);
        // The nearer side of a glyph wins: with glyphs 10 wide, x 14 falls before the middle of
        // the second and gives 1, while x 16 gives 2.
        if (x < left + w / 2) {
            return {i, false};
        }
        left += w;
    }
    return {line.textEnd, !line.hasBreak && !m_layout.isLast(line)};
}

TextArea::Spot TextArea::spotAt(const QPoint& point) const
{
    // With rows of 20, y 45 is (45 - 2) / 20 = 2 rows below the top. Above the margin it is the
    // row just out of view, so that dragging upwards selects on; below the text the walk stops at
    // the last row.
    qsizetype row = point.y() < Margin ? -1 : (point.y() - Margin) / m_glyphs->lineHeight();
    VisualLine line = m_layout.walk(row < 0 ? m_layout.linesBefore(m_scroll.top(), 1).first : m_scroll.top());
    for (; row > 0 && !m_layout.isLast(line); --row) {
        line = m_layout.walk(line.next);
    }
    return spotInLine(line, point.x() - Margin);
}

QRectF TextArea::boxAt(const VisualLine& line, double left, double width) const
{
    // Out of view a box stands just outside it, above or below.
    const std::optional<qsizetype> row = m_scroll.rowOf(line.start);
    // Two rows up clears the top margin as well; one past the whole rows clears the one cut off at
    // the foot.
    const qsizetype shown = row ? *row : (line.start < m_scroll.top() ? -2 : visibleLines() + 1);
    return {Margin + left, double(Margin + shown * m_glyphs->lineHeight()), width, double(m_glyphs->lineHeight())};
}

QRectF TextArea::caretAt(const VisualLine& line, qsizetype position) const
{
    return boxAt(line, xOf(line, position), 1);
}

QRectF TextArea::cursorCaret() const
{
    const VisualLine line = cursorLine();
    const qsizetype cursor = m_core.cursor();
    const QString& preedit = m_core.preedit();
    if (preedit.isEmpty()) {
        return caretAt(line, cursor);
    }
    // Composing, where the input method puts the caret in its text, which stands at the cursor.
    const qsizetype within = m_core.preeditCursor();
    if (m_view == TextView::Utf8 && LineShapes::needsShaping(m_text, line)) {
        const auto composed = m_shapes.composed(m_text, line, cursor - line.start, preedit);
        // The composed layout holds the preedit, but its indexes count without it: a cursor after
        // three characters and a place of 2 in the preedit make index 5.
        return boxAt(line, composed->line().cursorToX(int(composed->indexOf(cursor - line.start) + within)), 1);
    }
    // Here the row is drawn byte by byte, so the preedit is measured by itself and added to the
    // cursor's x.
    return boxAt(line, xOf(line, cursor) + PreeditCaretX(preedit, within, font()), 1);
}

QRect TextArea::cursorRect() const
{
    const QRectF caret = cursorCaret();
    return {static_cast<int>(caret.left()), static_cast<int>(caret.top()), 1, static_cast<int>(caret.height())};
}

QRect TextArea::characterRect(qsizetype position) const
{
    const VisualLine line = m_layout.lineAround(position);
    if (shapedLine(line)) {
        // Up to the next character, as one character may be several bytes.
        const auto [left, right] = extentOf(line, position, m_moves.next(position));
        return boxAt(line, left, right - left).toAlignedRect();
    }
    const double left = xOf(line, position);
    return boxAt(line, left, m_glyphs->advance(m_text.at(position), left)).toAlignedRect();
}

// Editing, as the core tells it

void TextArea::aboutToApply(const Replay& edit)
{
    // What a listening screen reader is told went, before it goes.
    if (edit.whole) {
        m_readerChange = TextAreaAccessible::aboutToReplace(this, 0, m_text.size());
        // The top's line number has to be read from the old layout; -1 says that the scroll bar
        // doesn't count lines and the place is kept by byte.
        m_lineBeforeWhole = m_scroll.countsLines() ? m_layout.lineOf(m_scroll.top()) : -1;
        return;
    }
    // Everything here runs before the bytes change: reader, counts and layout are each told of the
    // range while its old bytes are still in the table. applied then has to follow with the same
    // edit.
    m_readerChange = TextAreaAccessible::aboutToReplace(this, edit.position, edit.removed);
    aboutToChange(edit.position, edit.removed);
    m_layout.aboutToReplace(edit.position, edit.removed);
}

void TextArea::applied(const Replay& edit)
{
    // Taken out of the member, so that nothing of this edit is left for the next.
    const TextAreaChange change = std::exchange(m_readerChange, {});
    if (edit.whole) {
        countAfresh();
        chooseView();
        // The new bytes are shared, not copied, and the view keeps its place: as the scroll
        // bar counts, the same line where the new text has settled at once, the same byte otherwise.
        relayout();
        setTop(m_lineBeforeWhole >= 0 && m_layout.isSettled() ? m_layout.line(m_lineBeforeWhole).start
                                                              : m_scroll.top());
        TextAreaAccessible::notifyReplaced(this, change, edit.inserted.size());
        return;
    }
    // Before chooseView, which asks the counts whether the text is still valid UTF-8.
    counted(edit.position, edit.removed, edit.inserted.size());
    // A text that stops or starts being UTF-8 shows anew: none of it is laid out in the view it leaves.
    if (chooseView()) {
        relayout();
        viewport()->update();
    } else {
        // The usual course for typing: the view stays and only the edit's surroundings change. It
        // pairs with the layout's aboutToReplace in aboutToApply.
        m_layout.replaced(edit.position, edit.removed, edit.inserted.size());
    }
    // After the layout knows the new rows, by whichever of the two ways.
    m_scroll.edited(edit.position, edit.removed, edit.inserted.size());
    TextAreaAccessible::notifyReplaced(this, change, edit.inserted.size());
}

void TextArea::aboutToChange(qsizetype position, qsizetype removed)
{
    // On a system whose code page isn't UTF-8 the view stays the code page's and neither count is
    // kept. The same condition stands in countAfresh and counted, so that no edit is told by half.
    if (Utf8::isSystemUtf8()) {
        m_validity.aboutToReplace(position, removed);
        m_characters.aboutToReplace(position, removed);
    }
}

void TextArea::countAfresh()
{
    if (Utf8::isSystemUtf8()) {
        m_validity.reset();
        m_characters.reset();
    }
}

void TextArea::counted(qsizetype position, qsizetype removed, qsizetype inserted)
{
    if (Utf8::isSystemUtf8()) {
        m_validity.replaced(position, removed, inserted);
        m_characters.replaced(position, removed, inserted);
    }
}

// Takes the view that the text's bytes allow and returns whether it changed. Rows laid out in the
// former view are then worthless, so the caller has to lay out again; callers that ignore the
// result do so anyway.
bool TextArea::chooseView()
{
    const TextView view = Utf8::isSystemUtf8() && m_validity.isValid() ? TextView::Utf8 : TextView::CodePage;
    if (view == m_view) {
        return false;
    }
    m_view = view;
    // The core has its own copy of the view, and the two must not differ.
    m_core.setView(view);
    return true;
}

// A slot of contentChanged may replace the whole text and both histories, so nothing is done after it.
void TextArea::changed()
{
    m_scroll.updateBar();
    TakeBackRefusal(refusalNote());
    Q_EMIT contentChanged();
}

// Characters as bytes of the text's encoding, or nothing where some can't be written in it. The
// user has then been told already, so the caller only has to leave the text alone.
std::optional<Text> TextArea::bytesOf(QStringView characters)
{
    std::optional<Text> bytes = TypedText::toBytes(characters, m_view);
    if (!bytes) {
        ShowRefusal(viewport(), cursorRect(), refusalNote());
    }
    return bytes;
}

void TextArea::replaceRange(qsizetype start, qsizetype end, const Text& bytes)
{
    RunOrBeep([&] { m_core.replaceRange(start, end, bytes); });
}

void TextArea::undo()
{
    RunOrBeep([this] { m_core.replay(EditHistory::Direction::Undo); });
}

void TextArea::redo()
{
    RunOrBeep([this] { m_core.replay(EditHistory::Direction::Redo); });
}

void TextArea::offerSelection() const
{
    RunOrBeep([this] { m_core.copy(QClipboard::Selection); });
}

void TextArea::copy() const
{
    RunOrBeep([this] { m_core.copy(QClipboard::Clipboard); });
}

void TextArea::cut()
{
    RunOrBeep([this] { m_core.cut(); });
}

void TextArea::paste()
{
    RunOrBeep([this] { m_core.paste(QClipboard::Clipboard); });
}

void TextArea::selectAll()
{
    m_core.selectAll();
}

// Keyboard

void TextArea::moveCursor(qsizetype position, bool extend, bool upstream)
{
    // Saved across the core's move, as selectionMoved clears it on the way.
    const double goal = m_goalX;
    // Revealed once it stands where it shows: at the end of a wrapped row, the
    // row below would scroll into view for nothing.
    m_core.moveTo(position, extend, false);
    // Set after the move for the same reason, and before the reveal, which asks cursorLine which
    // row the caret is on.
    m_upstream = upstream;
    m_goalX = goal;
    ensureCursorVisible();
}

TextArea::Spot TextArea::verticalTarget(qsizetype lines)
{
    VisualLine line = cursorLine();
    // Taken at the first of several vertical moves and kept: from x 300 through a row 50 wide the
    // caret comes back to 300 in the next long row.
    if (m_goalX < 0) {
        m_goalX = xOf(line, m_core.cursor());
    }
    if (lines < 0) {
        const auto [start, moved] = m_layout.linesBefore(line.start, -lines);
        // Fewer rows above than asked for: Up in the first row goes to the text's start, as Down
        // in the last goes to its end.
        if (moved < -lines) {
            return {0, false};
        }
        line = m_layout.walk(start);
    }
    for (; lines > 0; --lines) {
        if (m_layout.isLast(line)) {
            return {m_text.size(), false};
        }
        line = m_layout.walk(line.next);
    }
    return spotInLine(line, m_goalX);
}

void TextArea::move(KeyCommand command)
{
    using enum KeyAction;
    const qsizetype page = visibleLines();
    Spot to{m_core.cursor(), false};
    switch (command.action) {
    case Up:
    case Down:
        to = verticalTarget(command.action == Up ? -1 : 1);
        break;
    case PageUp:
    case PageDown:
        to = verticalTarget(command.action == PageUp ? -page : page);
        // Scrolled by as many rows as the caret moves, so that it keeps its height on the screen
        // where there is text enough.
        scrollLines(command.action == PageUp ? -page : page);
        break;
    case LineStart:
        // cursorLine heeds m_upstream, so Home at the end of a wrapped row goes to the start of
        // that row, not of the one below.
        to.position = cursorLine().start;
        break;
    case LineEnd: {
        const VisualLine line = cursorLine();
        // Upstream where the row merely wraps, or End would show the caret at the start of the
        // next row.
        to = {line.textEnd, !line.hasBreak && !m_layout.isLast(line)};
        break;
    }
    default:
        break;
    }
    if (command.action != Up && command.action != Down && command.action != PageUp && command.action != PageDown) {
        // Cleared before moveCursor, which would otherwise carry the old goal over.
        m_goalX = -1;
    }
    moveCursor(to.position, command.select, to.upstream);
}

// Swaps left and right in a right-to-left line, so that the arrow keys go the way they point:
// forward in the text is leftward there. The line's direction decides, not that of the run under
// the caret.
KeyCommand TextArea::onScreen(KeyCommand command) const
{
    using enum KeyAction;
    if (m_view != TextView::Utf8 || LineShapes::directionOf(m_text, cursorLine()) != Qt::RightToLeft) {
        return command;
    }
    switch (command.action) {
    case Left:
        command.action = Right;
        break;
    case Right:
        command.action = Left;
        break;
    case WordLeft:
        command.action = WordRight;
        break;
    case WordRight:
        command.action = WordLeft;
        break;
    default:
        break;
    }
    return command;
}

void TextArea::runKey(KeyCommand command, const QKeyEvent* event)
{
    using enum KeyAction;
    command = onScreen(command);
    // The core takes what needs no rows; what is left below depends on the layout or on the focus.
    if (m_core.runKey(command, event->text())) {
        return;
    }
    switch (command.action) {
    case NewLine:
        m_core.insert(LineBreak);
        break;
    case Tab:
        m_core.insert("\t", true);
        break;
    case NextField:
        focusNextPrevChild(true);
        break;
    default:
        move(command);
    }
}

void TextArea::keyPressEvent(QKeyEvent* event)
{
    const std::optional<KeyCommand> command = KeyBindings::find(event);
    if (!command) {
        QAbstractScrollArea::keyPressEvent(event);
        return;
    }
    // The whole command is wrapped, as no exception may pass through Qt's event loop.
    RunOrBeep([&] { runKey(*command, event); });
    // Keys that select also offer the selection for pasting with the middle button, as a finished
    // mouse selection does.
    if (command->select || command->action == KeyAction::SelectAll) {
        offerSelection();
    }
    event->accept();
    restartBlink();
}

bool TextArea::event(QEvent* event)
{
    // Keys the text area handles are not taken by a window's shortcut first.
    if (event->type() == QEvent::ShortcutOverride && KeyBindings::find(static_cast<QKeyEvent*>(event))) {
        // Once accepted, the key comes back as an ordinary key press.
        event->accept();
        return true;
    }
    // A plain Tab is typed rather than moving the focus.
    if (event->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(event);
        // QWidget would move the focus before keyPressEvent saw the key, so it is called directly.
        // With Ctrl or Alt held, Tab goes the usual way.
        if (key->key() == Qt::Key_Tab && !(key->modifiers() & (Qt::ControlModifier | Qt::AltModifier))) {
            keyPressEvent(key);
            return true;
        }
    }
    return QAbstractScrollArea::event(event);
}

void TextArea::inputMethodEvent(QInputMethodEvent* event)
{
    // The characters around the caret that the input method replaces, counted as it reads them.
    if (event->replacementLength() > 0 || event->replacementStart() != 0) {
        const ShownText shown = shownText();
        const qsizetype caret = m_core.cursor();
        // Counted from the caret in UTF-16 units and negative before it: after é, a start of -1
        // and a length of 1 give the two bytes before the caret.
        const qsizetype start = shown.moved(caret, event->replacementStart());
        const qsizetype end = shown.moved(caret, event->replacementStart() + event->replacementLength());
        if (event->commitString().isEmpty()) {
            // A deletion alone leaves the caret where it stood among the characters.
            if (start < end) {
                RunOrBeep([&] { m_core.replaceRange(start, end, {}); });
            }
            // With the caret at 10, deleting 4 to 6 puts it at 8, deleting 8 to 12 holds it at 8,
            // and deleting 12 to 14 leaves it at 10.
            const qsizetype stays = caret <= start ? caret : std::max(start, caret - (end - start));
            m_core.select(stays, stays);
        } else if (const std::optional<Text> bytes = bytesOf(event->commitString())) {
            // Only what it replaces goes, though that be a part of a character, such as its accent.
            RunOrBeep([&] { m_core.replaceRange(start, end, *bytes); });
        }
    } else if (!event->commitString().isEmpty()) {
        RunOrBeep([&] { m_core.insertCharacters(event->commitString(), true); });
    }
    // Shown until the input method commits it; only then does it become bytes.
    m_core.setPreedit(*event);
    // Even without a commit the text in progress may have changed.
    viewport()->update();
    event->accept();
}

QVariant TextArea::inputMethodQuery(Qt::InputMethodQuery query) const
{
    switch (query) {
    case Qt::ImEnabled:
        return true;
    case Qt::ImCursorRectangle:
        // cursorRect counts from the viewport, while Qt asks in the widget's own coordinates.
        return cursorRect().translated(viewport()->pos());
    case Qt::ImFont:
        return font();
    case Qt::ImHints:
        return static_cast<int>(Qt::ImhMultiLine);
    case Qt::ImSurroundingText:
        // This and the next two queries build the same window from the same cursor and anchor, so
        // the offsets they give fit the text given here.
        return shownText().around(m_core.cursor(), m_core.anchor()).text;
    case Qt::ImCursorPosition:
        return shownText().around(m_core.cursor(), m_core.anchor()).cursor;
    case Qt::ImAnchorPosition:
        return shownText().around(m_core.cursor(), m_core.anchor()).anchor;
    case Qt::ImCurrentSelection:
        return shownText().selection(m_core.cursor(), m_core.anchor());
    default:
        return QAbstractScrollArea::inputMethodQuery(query);
    }
}

// Mouse

void TextArea::mousePressEvent(QMouseEvent* event)
{
    const QPoint point = event->position().toPoint();
    const Spot spot = spotAt(point);
    // A click starts a new column for Up and Down; moveCursor alone would keep the old one.
    m_goalX = -1;
    if (event->button() == Qt::MiddleButton && QGuiApplication::clipboard()->supportsSelection()) {
        // The primary selection goes where the middle button clicks, as on every X11 desktop.
        moveCursor(spot.position, false, spot.upstream);
        RunOrBeep([this] { m_core.paste(QClipboard::Selection); });
        return;
    }
    if (event->button() != Qt::LeftButton) {
        return;
    }
    m_pressPoint = point;
    if (m_tripleClick.isThirdClick(point)) {
        // The second click left the word selected; this one replaces it with the line around the
        // clicked spot.
        const auto [start, end] = m_moves.lineAt(spot.position);
        setSelection(start, end);
        offerSelection();
        // With no press in hand, moving or letting go of the button leaves this selection as it
        // is.
        m_press = Press::None;
    } else if (!(event->modifiers() & Qt::ShiftModifier) && hasSelection() && spot.position >= selectionStart()
               && spot.position < selectionEnd()) {
        // A press on the selection may start dragging it; a click without a drag places the caret.
        m_press = Press::OnSelection;
    } else {
        // Shift extends from the anchor that stands; without it the anchor moves to the click.
        moveCursor(spot.position, event->modifiers() & Qt::ShiftModifier, spot.upstream);
        m_press = Press::Selecting;
    }
    restartBlink();
}

void TextArea::mouseMoveEvent(QMouseEvent* event)
{
    if (!(event->buttons() & Qt::LeftButton)) {
        return;
    }
    m_dragPoint = event->position().toPoint();
    if (m_press == Press::OnSelection) {
        // A hand that trembles during a click must not start a drag.
        if ((m_dragPoint - m_pressPoint).manhattanLength() >= QApplication::startDragDistance()) {
            // Cleared first, as the drag runs an event loop of its own before startDrag returns.
            m_press = Press::None;
            startDrag();
        }
        return;
    }
    if (m_press != Press::Selecting) {
        return;
    }
    const bool outside = m_dragPoint.y() < 0 || m_dragPoint.y() >= viewport()->height();
    // A pointer held still outside the view sends no events, so a timer goes on scrolling; it
    // isn't started again at each move, which would put off its tick.
    if (outside && !m_autoScroll.isActive()) {
        m_autoScroll.start(50, this);
    } else if (!outside) {
        m_autoScroll.stop();
    }
    const Spot spot = spotAt(m_dragPoint);
    moveCursor(spot.position, true, spot.upstream);
}

void TextArea::mouseReleaseEvent(QMouseEvent* event)
{
    m_autoScroll.stop();
    if (m_press == Press::OnSelection) {
        const Spot spot = spotAt(event->position().toPoint());
        // The press on the selection never became a drag, so it was a click after all.
        moveCursor(spot.position, false, spot.upstream);
    } else if (m_press == Press::Selecting) {
        // Offered once, at the end, rather than at each move of the mouse.
        offerSelection();
    }
    m_press = Press::None;
}

void TextArea::mouseDoubleClickEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton) {
        const auto [start, end] = m_moves.wordAt(spotAt(event->position().toPoint()).position);
        setSelection(start, end);
        offerSelection();
        m_press = Press::None;
        // A third click soon after selects the whole line.
        m_tripleClick.doubleClicked(event->position().toPoint());
    }
}

// Dragging and dropping

void TextArea::startDrag()
{
    // Kept to compare with after the drag, during which events still arrive and the selection may
    // change.
    const qsizetype start = selectionStart();
    const qsizetype end = selectionEnd();
    auto* drag = new QDrag(this);
    // The drag takes ownership of the data, hence the release.
    drag->setMimeData(m_core.mimeFor(m_core.selectedPieces()).release());
    const Qt::DropAction action = drag->exec(Qt::CopyAction | Qt::MoveAction, Qt::MoveAction);
    // A move into another program takes the bytes away from here; one within this area has moved them already.
    const bool here = drag->target() == this || drag->target() == viewport();
    // Deleted only while the selection is still the range that was dragged; otherwise other bytes
    // would go.
    if (action == Qt::MoveAction && !here && start == selectionStart() && end == selectionEnd()) {
        RunOrBeep([this] { m_core.insert({}); });
    }
}

// Shared by entering, moving and dropping: says whether the data can be pasted here and, if so,
// notes where and accepts the action.
bool TextArea::takesDrop(QDropEvent* event)
{
    if (!EditorCore<PieceTable>::canPaste(event->mimeData())) {
        m_dropSpot = -1;
        return false;
    }
    // The caret shows where the drop would go.
    m_dropSpot = spotAt(event->position().toPoint()).position;
    viewport()->update();
    event->acceptProposedAction();
    return true;
}

void TextArea::dragEnterEvent(QDragEnterEvent* event)
{
    takesDrop(event);
}

void TextArea::dragMoveEvent(QDragMoveEvent* event)
{
    takesDrop(event);
}

void TextArea::dragLeaveEvent(QDragLeaveEvent*)
{
    m_dropSpot = -1;
    viewport()->update();
}

void TextArea::dropEvent(QDropEvent* event)
{
    if (!takesDrop(event)) {
        return;
    }
    // Read before the spot is cleared; clearing it takes the drop caret away at the next paint.
    const qsizetype position = m_moves.valid(m_dropSpot);
    m_dropSpot = -1;
    const bool fromHere = event->source() == this || event->source() == viewport();
    RunOrBeep([&] {
        if (fromHere && event->dropAction() == Qt::MoveAction) {
            // The core takes the bytes out and puts them in; startDrag sees that the target was
            // this area and deletes nothing more.
            m_core.moveSelectionTo(position);
        } else {
            setSelection(position, position);
            m_core.pasteFrom(event->mimeData());
        }
    });
    activateWindow();
    setFocus(Qt::MouseFocusReason);
}

void TextArea::contextMenuEvent(QContextMenuEvent* event)
{
    const bool selection = hasSelection();
    // The callback at the end deletes the selection by inserting nothing in its place.
    ExecEditMenu(this,
                 event->globalPos(),
                 {isUndoAvailable(),
                  isRedoAvailable(),
                  selection,
                  selection,
                  EditorCore<PieceTable>::canPaste(QGuiApplication::clipboard()->mimeData()),
                  m_text.size() > 0},
                 [this] { RunOrBeep([this] { m_core.insert({}); }); });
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
    // Together with the stopped timer this keeps the caret hidden until the focus is back.
    m_caretShown = false;
    viewport()->update();
    QAbstractScrollArea::focusOutEvent(event);
}

// Shows the caret at once and starts its rhythm anew, so that it doesn't vanish just as it moves.
// Without the focus it only hides it.
void TextArea::restartBlink()
{
    m_caretShown = hasFocus();
    const int flash = QGuiApplication::styleHints()->cursorFlashTime();
    // The flash time is a whole cycle: 1000 means 500 shown and 500 hidden. At 0 the caret stands
    // without blinking.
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
        // The caret drawn between pixels touches the one on each side.
        viewport()->update(cursorRect().adjusted(-1, 0, 1, 0));
    } else if (event->timerId() == m_settle.timerId()) {
        // The first tick after the pause: from here on the timer fires whenever the event loop is
        // idle. This tick does its share of the work too.
        if (m_settlePaused) {
            m_settlePaused = false;
            m_settle.start(0, this);
        }
        // A little at a time, so that a frame or a key waits for no more than a few microseconds of it.
        m_layout.settleSome(8 * 1024);
        if (m_layout.isSettled()) {
            m_settle.stop();
            // Lines laid out from a guessed start give way to the settled ones, and the scroll bar counts lines.
            m_scroll.relaidOut();
            viewport()->update();
        }
    } else if (event->timerId() == m_shapeAhead.timerId()) {
        // A run's pump is no pause: rows in a script new to the fonts would stall the run.
        // Tried again after a pause, as a zero interval would spin while a dialog of the run is open.
        if (RunHoldsTheLoop()) {
            m_shapeAhead.start(SettlePause, this);
            return;
        }
        // One try for each start; a paint or unfinished work below starts it again.
        m_shapeAhead.stop();
        // On at the next pass of the event loop, after whatever the user did meanwhile.
        if (!shapeAhead()) {
            m_shapeAhead.start(0, this);
        }
    } else if (event->timerId() == m_autoScroll.timerId()) {
        // One row a tick, with the selection drawn along to the pointer's last place, as the text
        // has moved beneath it.
        scrollLines(m_dragPoint.y() < 0 ? -1 : 1);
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
    // A new width wraps the lines differently, and a new height changes how many rows fit.
    relayout();
}

void TextArea::scrollContentsBy(int, int)
{
    // Qt calls this when a scroll bar's value changes; the top row is taken from the bar, and
    // paintEvent starts from it.
    if (m_scroll.followBar()) {
        settleLater();
    }
    viewport()->update();
}

// Painting

void TextArea::paintEvent(QPaintEvent* event)
{
    QPainter painter(viewport());
    painter.fillRect(event->rect(), palette().base());
    const int height = m_glyphs->lineHeight();
    // The row is chosen with m_upstream in mind, so at a wrap the caret's row is the one that
    // shows the caret.
    const VisualLine caretLine = cursorLine();
    const LinePainter lines(m_text,
                            *m_glyphs,
                            m_view == TextView::Utf8 ? &m_shapes : nullptr,
                            font(),
                            palette(),
                            devicePixelRatioF(),
                            Margin,
                            selectionStart(),
                            selectionEnd(),
                            m_core.cursor(),
                            m_core.preedit());
    VisualLine line = m_layout.walk(m_scroll.top());
    for (int y = Margin; y < viewport()->height(); y += height) {
        // Rows above the part to be painted are not drawn, but still walked, as each row is found
        // from the one before it.
        if (y + height > event->rect().top()) {
            lines.draw(painter, line, y, line.start == caretLine.start);
        }
        if (m_layout.isLast(line)) {
            break;
        }
        line = m_layout.walk(line.next);
    }
    if (m_caretShown) {
        // After the rows, so that the caret lies on top of the text.
        painter.fillRect(cursorCaret(), palette().text());
    }
    if (m_dropSpot >= 0) {
        // The drop's caret comes beside the text's own, and is placed by position alone, without
        // regard to m_upstream.
        painter.fillRect(caretAt(m_layout.lineAround(m_dropSpot), m_dropSpot), palette().text());
    }
    if (m_view == TextView::Utf8) {
        // Each paint starts the pause again, so rows are shaped ahead only once the view has
        // rested.
        m_shapeAhead.start(SettlePause, this);
    }
}
