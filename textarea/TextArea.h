#pragma once

#include "core/Text.h"
#include "textarea/CharacterIndex.h"
#include "textarea/EditorCore.h"
#include "textarea/LineShapes.h"
#include "textarea/PieceTable.h"
#include "textarea/ShownText.h"
#include "textarea/TextAreaAccessible.h"
#include "textarea/TextScroll.h"
#include "textarea/TextScrollBar.h"
#include "textarea/TextView.h"
#include "textarea/TripleClick.h"
#include "textarea/Utf8Validity.h"
#include "textarea/WrapLayout.h"

#include <QAbstractScrollArea>
#include <QBasicTimer>
#include <memory>
#include <optional>

class QMimeData;

// The text area: a multi-line editor that holds any Text exactly. Where the
// locale's texts are UTF-8, a text of valid UTF-8 shows as UTF-8 and takes
// UTF-8; any other shows one character per byte of the code page. A CR LF
// pair, a lone CR and a lone LF each show as one line break; a line break typed
// or pasted is CR LF. Long lines wrap at blanks at the window's width. Texts of
// many megabytes, even in one line, stay quick: only the visible lines are laid
// out and drawn. It is a view of an editing core: the view keeps the layout,
// the scroll model, the mouse and the painting.
class TextArea : public QAbstractScrollArea, private EditorView
{
    Q_OBJECT
    Q_PROPERTY(QByteArray content READ content WRITE setContent NOTIFY contentChanged)

public:
    // The clipboard format that carries the bytes themselves between text areas.
    static const QString BytesMimeType;
    // Milliseconds after a key, a click, an edit or a scroll before the layout goes
    // on settling in the background, so that none of it comes between the user's
    // input and its frame, and a key typed soon after waits for none of it.
    static constexpr int SettlePause = 20;

    explicit TextArea(QWidget* parent = nullptr);
    ~TextArea() override;

    Text content() const;
    // The content as it stands, sharing its bytes where an edit left them rather
    // than putting them together: a copy for a run that needs its own.
    TextPieces pieces() const;
    // Replaces the whole text; the cursor goes to the start and the undo history is cleared.
    void setContent(const Text& text);
    // How a command's new text counts in the undo history.
    enum class Step {
        Own, // a step of its own
        JoinsLast, // one step with the whole-text replacement just before it
    };
    // Replaces the whole text as a step that undo takes back, keeping the old bytes
    // shared rather than copied; the caret and the view stay where they were.
    // False where memory ran out, and then nothing changed.
    bool replaceContent(const Text& text, Step step = Step::Own);
    // Gets ready for a new text that starts with these bytes, while the rest is
    // read: the rows of its first page are laid out as they will show and drawn
    // out of sight, so that Qt finds the fonts for their scripts and draws their
    // glyphs meanwhile. Nothing that shows changes.
    void prepareFor(QByteArrayView head) const;
    // Gets ready to show a text in the byte view, as Encrypt's result shows: every
    // byte's glyph is drawn out of sight, once for the font, so that the first frame
    // finds them drawn. Nothing that shows changes.
    void prepareForBytes() const;
    // Undo and redo of the last step run these too, for what its command changed beside the text.
    void accompanyLastStep(StepCompanion companion) { m_core.accompanyLast(std::move(companion)); }
    // The number of bytes, without copying them.
    qsizetype length() const;
    // How the text shows, chosen anew with every change.
    TextView textView() const { return m_view; }

    qsizetype cursorPosition() const { return m_core.cursor(); }
    qsizetype anchorPosition() const { return m_core.anchor(); }
    // Selects from anchor to cursor; a position between the CR and LF of a pair moves past the LF.
    void setSelection(qsizetype anchor, qsizetype cursor);
    Text selectedContent() const;
    // The caret in viewport coordinates.
    QRect cursorRect() const;
    // The lines as they show, for checking what the user sees.
    qsizetype lineCount() const;
    VisualLine visualLine(qsizetype index) const;
    bool isUndoAvailable() const { return m_core.isAvailable(EditHistory::Direction::Undo); }
    bool isRedoAvailable() const { return m_core.isAvailable(EditHistory::Direction::Redo); }

public Q_SLOTS:
    void undo();
    void redo();
    void cut();
    void copy() const;
    void paste();
    void selectAll();

Q_SIGNALS:
    void contentChanged();

protected:
    bool event(QEvent* event) override;
    void changeEvent(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void scrollContentsBy(int dx, int dy) override;
    void keyPressEvent(QKeyEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dragLeaveEvent(QDragLeaveEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void timerEvent(QTimerEvent* event) override;
    void inputMethodEvent(QInputMethodEvent* event) override;
    QVariant inputMethodQuery(Qt::InputMethodQuery query) const override;

private:
    friend class TextAreaAccessible;

    // Where a point or a goal column falls in a line.
    struct Spot
    {
        qsizetype position;
        bool upstream;
    };

    bool hasSelection() const { return m_core.hasSelection(); }
    qsizetype selectionStart() const { return m_core.selectionStart(); }
    qsizetype selectionEnd() const { return m_core.selectionEnd(); }

    // The view of the core.
    void aboutToApply(const Replay& edit) override;
    void applied(const Replay& edit) override;
    void selectionMoved(qsizetype oldAnchor, qsizetype oldCursor, bool reveal) override;
    void changed() override;
    std::optional<Text> bytesOf(QStringView characters) override;
    // Follows whether the text is UTF-8, and where its bytes fall in its characters,
    // before and after an edit, or for a whole new text.
    void aboutToChange(qsizetype position, qsizetype removed);
    void countAfresh();
    void counted(qsizetype position, qsizetype removed, qsizetype inserted);
    // Chooses the view for the text as it stands; true where it changed.
    bool chooseView();

    // Reveal scrolls the caret into view.
    void placeCursor(qsizetype anchor, qsizetype cursor, bool reveal = true);
    void rebuildGlyphs();
    void relayout();
    void settleLater();
    // Has Qt lay out the rows a page above and below the view, so that a page
    // key finds them ready rather than laying out a screenful of them. A few
    // milliseconds at a time, as the first rows in a script new to the fonts
    // take Qt long; false while rows are left.
    bool shapeAhead();
    double wrapWidth() const;
    int visibleLines() const;
    void scrollBarAction(int action);
    // Moves of the view, which repaints and lets the layout settle after them.
    void setTop(qsizetype top);
    void scrollLines(qsizetype lines);
    void scrolled();
    void ensureCursorVisible();
    void ensureLineVisible(const VisualLine& line);
    void scrollToPosition(qsizetype position);
    void restartBlink();

    // The text as other programs read and count it.
    ShownText shownText() const { return {m_text, m_characters, m_view}; }

    VisualLine cursorLine() const;
    // The line as Qt lays it out, in the UTF-8 view where it goes beyond ASCII; none otherwise.
    std::shared_ptr<const ShapedLine> shapedLine(const VisualLine& line) const;
    double xOf(const VisualLine& line, qsizetype position) const;
    // The left and right of the glyphs of the line's bytes from..to; where the
    // reading order turns inside them, the carets at their ends tell neither.
    std::pair<double, double> extentOf(const VisualLine& line, qsizetype from, qsizetype to) const;
    Spot spotInLine(const VisualLine& line, double x) const;
    Spot spotAt(const QPoint& point) const;
    // A character's box in viewport coordinates, at the caret's height.
    QRect characterRect(qsizetype position) const;
    // Unrounded, so that on a screen of more pixels than units it lines up with the glyphs.
    QRectF boxAt(const VisualLine& line, double left, double width) const;
    // A caret one unit wide.
    QRectF caretAt(const VisualLine& line, qsizetype position) const;
    QRectF cursorCaret() const;

    // What a key does that the core leaves to the view: new lines, tabs, the next field, moves by the layout.
    // Left and Right as they point on the screen: in a line that reads from right
    // to left, as in Qt's editors, forward through the text and back.
    KeyCommand onScreen(KeyCommand command) const;
    void runKey(KeyCommand command, const QKeyEvent* event);
    void move(KeyCommand command);
    Spot verticalTarget(qsizetype lines);
    void moveCursor(qsizetype position, bool extend, bool upstream = false);

    // Replaces the bytes from start to end as a paste would, for assistive tools.
    void replaceRange(qsizetype start, qsizetype end, const Text& bytes);
    // Selecting copies into the primary selection, where the window system has one.
    void offerSelection() const;

    void startDrag();
    // Accepts a drag that carries text and shows where it would drop.
    bool takesDrop(QDropEvent* event);

    EditorCore<PieceTable> m_core{*this, TextShape::Lines};
    // What the view reads of the core.
    const PieceTable& m_text = m_core.bytes();
    const TextMoves<PieceTable>& m_moves = m_core.moves();
    Utf8Validity m_validity{m_text};
    // Where each byte falls in the characters, for other programs that count them.
    CharacterIndex m_characters{m_text};
    TextView m_view = TextView::CodePage;
    WrapLayout m_layout{m_text};
    LineShapes m_shapes;
    TextScroll m_scroll{m_text, m_layout, TextScrollBar::installIn(this)};
    std::unique_ptr<ByteGlyphs> m_glyphs;
    // The caret stands at the end of a wrapped line rather than at the start of the next.
    bool m_upstream = false;
    double m_goalX = -1;
    // What an edit took out, for a listening screen reader, and the top line before a whole-text replacement.
    TextAreaChange m_readerChange;
    qsizetype m_lineBeforeWhole = -1;
    QBasicTimer m_blink;
    QBasicTimer m_autoScroll;
    // Settles the layout after an edit or a new text, in the background, once the user pauses.
    QBasicTimer m_settle;
    // Lays out the rows a page away from the view once the user pauses, in the UTF-8 view.
    QBasicTimer m_shapeAhead;
    // The settle timer waits out the pause before it steps.
    bool m_settlePaused = false;
    // Every byte's glyph has been drawn out of sight for the font as it is.
    mutable bool m_everyByteDrawn = false;
    bool m_caretShown = false;
    QPoint m_dragPoint;
    // What the left button's press began.
    enum class Press { None, Selecting, OnSelection };
    Press m_press = Press::None;
    QPoint m_pressPoint;
    TripleClick m_tripleClick;
    // Where a drag over the area would drop, or -1.
    qsizetype m_dropSpot = -1;
};
