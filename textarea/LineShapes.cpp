/*
 * Turns rows of UTF-8 text into Qt layouts of one line each, which can be drawn and asked for
 * caret positions. A row's bytes are decoded to characters, its direction is read from the line it
 * belongs to, and both go into the layout. Finished layouts are kept by bytes and direction, so
 * equal rows share one wherever they stand. Font and tab stop are part of every layout but not of
 * its key, so a change of either has to empty what is kept.
 */
#include "textarea/LineShapes.h"

#include "core/ByteCodec.h"
#include "core/Utf8.h"

#include <QTextOption>
#include <algorithm>

namespace {

// Lines kept; a screen holds a hundred or so.
constexpr qsizetype Kept = 1024;
// How far back a row's line is looked for, to take its direction; beyond, the row's own.
constexpr qsizetype LineReach = 64 * 1024;

} // namespace

void LineShapes::reset(const QFont& font, double tabStop)
{
    m_font = font;
    // Without kerning a letter's advance doesn't depend on the letter beside it.
    m_font.setKerning(false);
    m_tabStop = tabStop;
    m_lines.clear();
}

QString LineShapes::shownAs(char32_t character)
{
    return character == QChar::LineSeparator ? QStringLiteral(" ") : QString::fromUcs4(&character, 1);
}

Qt::LayoutDirection LineShapes::directionOf(const PieceTable& text, const VisualLine& row)
{
    const qsizetype from = std::max<qsizetype>(0, row.start - LineReach);
    const qsizetype lineBreak = text.lastBreakByteIn(from, row.start);
    // A row at 500 with no break before it reads from 0; one at 100000 with none back to 34464
    // reads from its own start, so a huge line costs a bounded search.
    qsizetype at = lineBreak >= 0 ? lineBreak + 1 : (from == 0 ? 0 : row.start);
    while (at < row.textEnd) {
        char32_t character = 0;
        // Bytes that form no sequence give 0 here; stepping at least one byte keeps the loop from
        // standing still.
        const int length = std::max(1, text.sequenceAt(at, row.textEnd, &character));
        switch (QChar::direction(character)) {
        case QChar::DirL:
            return Qt::LeftToRight;
        case QChar::DirR:
        case QChar::DirAL:
            return Qt::RightToLeft;
        default:
            break;
        }
        at += length;
    }
    return Qt::LeftToRight;
}

bool LineShapes::needsShaping(const PieceTable& text, const VisualLine& line)
{
    for (qsizetype i = line.start; i < line.textEnd;) {
        QByteArrayView run = text.runFrom(i);
        // A piece may reach past the row, and bytes beyond it must not decide for it.
        run = run.first(std::min(run.size(), line.textEnd - i));
        if (std::any_of(run.begin(), run.end(), [](char byte) { return static_cast<unsigned char>(byte) >= 0x80; })) {
            return true;
        }
        i += run.size();
    }
    return false;
}

std::shared_ptr<ShapedLine> LineShapes::layOut(QByteArrayView bytes,
                                               Qt::LayoutDirection direction,
                                               qsizetype preeditOffset,
                                               const QString& preedit) const
{
    auto shaped = std::make_shared<ShapedLine>(ByteCodec::charactersOf(bytes, ByteCodec::Breaks::Kept));
    // Only this copy is changed: the characters and offsets in shaped stay those of the row's
    // bytes, so indexOf counts without the preedit and callers add their place in it themselves.
    QString characters = shaped->characters;
    characters.replace(QChar::LineSeparator, shownAs(QChar::LineSeparator));
    QList<QTextLayout::FormatRange> formats;
    if (!preedit.isEmpty()) {
        const qsizetype at = shaped->indexOf(preeditOffset);
        characters.insert(at, preedit);
        QTextLayout::FormatRange underline{static_cast<int>(at), static_cast<int>(preedit.size()), {}};
        underline.format.setFontUnderline(true);
        formats.append(underline);
    }
    shaped->layout.setText(characters);
    shaped->layout.setFont(m_font);
    shaped->layout.setFormats(formats);
    // Left to right on the screen whatever the line's direction, as the text area's lines start at its left.
    QTextOption option(Qt::AlignLeft | Qt::AlignAbsolute);
    option.setTextDirection(direction);
    option.setWrapMode(QTextOption::NoWrap);
    option.setTabStopDistance(m_tabStop);
    shaped->layout.setTextOption(option);
    shaped->layout.setCacheEnabled(true);
    shaped->layout.beginLayout();
    // With no wrapping and no separator left in the row's characters, this one line takes them
    // all; line() relies on it.
    shaped->layout.createLine();
    shaped->layout.endLayout();
    return shaped;
}

std::shared_ptr<const ShapedLine> LineShapes::shape(const PieceTable& text, const VisualLine& line, bool* laidOut) const
{
    const Qt::LayoutDirection direction = directionOf(text, line);
    // Kept by the row's bytes and, after them, its direction, which its line gives it;
    // copied once where they lie in one piece, as every paint looks each row up.
    const qsizetype length = line.textEnd - line.start;
    const QByteArrayView run = text.runFrom(line.start);
    // One byte longer than the row: "ab" in a left-to-right line is kept under "abL", so the same
    // bytes in a right-to-left line get a layout of their own.
    Text key(length + 1, Qt::Uninitialized);
    std::copy_n(run.size() >= length ? run.data() : text.mid(line.start, length).constData(), length, key.data());
    key[length] = direction == Qt::RightToLeft ? 'R' : 'L';
    if (const auto found = m_lines.constFind(key); found != m_lines.cend()) {
        return *found;
    }
    if (laidOut) {
        *laidOut = true;
    }
    // Emptied all at once rather than row by row; a layout a caller still holds lives on through
    // its shared pointer.
    if (m_lines.size() >= Kept) {
        m_lines.clear();
    }
    std::shared_ptr<const ShapedLine> shaped = layOut(QByteArrayView(key).first(length), direction, 0, {});
    m_lines.insert(key, shaped);
    return shaped;
}

std::shared_ptr<const ShapedLine>
LineShapes::composed(const PieceTable& text, const VisualLine& line, qsizetype offset, const QString& preedit) const
{
    return layOut(text.mid(line.start, line.textEnd - line.start), directionOf(text, line), offset, preedit);
}
