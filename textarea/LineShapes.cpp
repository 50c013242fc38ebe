#include "textarea/LineShapes.h"

#include "core/ByteCodec.h"

#include <QTextOption>
#include <algorithm>

namespace {

// Lines kept; a screen holds a hundred or so.
constexpr qsizetype Kept = 1024;

} // namespace

qsizetype ShapedLine::indexOf(qsizetype offset) const
{
    return std::lower_bound(offsets.begin(), offsets.end(), offset) - offsets.begin();
}

void LineShapes::reset(const QFont& font, double tabStop)
{
    m_font = font;
    m_font.setKerning(false);
    m_tabStop = tabStop;
    m_lines.clear();
}

bool LineShapes::needsShaping(const PieceTable& text, const VisualLine& line)
{
    for (qsizetype i = line.start; i < line.textEnd;) {
        QByteArrayView run = text.runFrom(i);
        run = run.first(std::min(run.size(), line.textEnd - i));
        if (std::any_of(run.begin(), run.end(), [](char byte) { return static_cast<unsigned char>(byte) >= 0x80; })) {
            return true;
        }
        i += run.size();
    }
    return false;
}

std::shared_ptr<ShapedLine> LineShapes::layOut(const Text& bytes, qsizetype preeditOffset, const QString& preedit) const
{
    auto shaped = std::make_shared<ShapedLine>();
    shaped->characters = ByteCodec::decodeUtf8(bytes, ByteCodec::Breaks::Kept, &shaped->offsets);
    QString characters = shaped->characters;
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
    option.setWrapMode(QTextOption::NoWrap);
    option.setTabStopDistance(m_tabStop);
    shaped->layout.setTextOption(option);
    shaped->layout.setCacheEnabled(true);
    shaped->layout.beginLayout();
    shaped->layout.createLine();
    shaped->layout.endLayout();
    return shaped;
}

std::shared_ptr<const ShapedLine> LineShapes::shape(const PieceTable& text, const VisualLine& line) const
{
    const Text bytes = text.mid(line.start, line.textEnd - line.start);
    if (const auto found = m_lines.constFind(bytes); found != m_lines.cend()) {
        return *found;
    }
    if (m_lines.size() >= Kept) {
        m_lines.clear();
    }
    std::shared_ptr<const ShapedLine> shaped = layOut(bytes, 0, {});
    m_lines.insert(bytes, shaped);
    return shaped;
}

std::shared_ptr<const ShapedLine>
LineShapes::composed(const PieceTable& text, const VisualLine& line, qsizetype offset, const QString& preedit) const
{
    return layOut(text.mid(line.start, line.textEnd - line.start), offset, preedit);
}
