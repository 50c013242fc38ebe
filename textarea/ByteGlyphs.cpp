#include "textarea/ByteGlyphs.h"

#include "core/ByteCodec.h"
#include "textarea/LineShapes.h"

#include <QFontMetrics>
#include <QGlyphRun>
#include <QTextLayout>
#include <cmath>

namespace {

struct Shaped
{
    QRawFont font;
    quint32 glyph = 0;
    double advance = 0;
};

// One character laid out on its own, with the font fallback Qt applies.
Shaped shapeOne(const QString& character, const QFont& font)
{
    QTextLayout layout(character, font);
    layout.beginLayout();
    QTextLine line = layout.createLine();
    layout.endLayout();
    const QList<QGlyphRun> runs = layout.glyphRuns();
    if (runs.isEmpty() || runs.first().glyphIndexes().isEmpty()) {
        return {};
    }
    return {runs.first().rawFont(), runs.first().glyphIndexes().first(), line.naturalTextWidth()};
}

// The glyph's advance as the screen draws it: the font at the screen's pixel
// size, in units of the widget.
double advanceOnScreen(const Shaped& shaped, double devicePixelRatio)
{
    QRawFont onScreen(shaped.font);
    onScreen.setPixelSize(shaped.font.pixelSize() * devicePixelRatio);
    const QList<QPointF> advances = onScreen.advancesForGlyphIndexes(QList<quint32>{shaped.glyph});
    return advances.isEmpty() ? shaped.advance : advances.first().x() / devicePixelRatio;
}

} // namespace

ByteGlyphs::ByteGlyphs(const QFont& baseFont, double devicePixelRatio)
    : m_font(baseFont)
    , m_devicePixelRatio(devicePixelRatio)
{
    m_font.setKerning(false);
    const QFontMetrics metrics(m_font);
    m_ascent = metrics.ascent();
    m_lineHeight = std::max(1, metrics.lineSpacing());
}

void ByteGlyphs::shape() const
{
    const QFont& font = m_font;
    const Shaped hyphen = shapeOne(QString(QLatin1Char('-')), font);
    for (int code = 0; code < 256; ++code) {
        const auto byte = static_cast<unsigned char>(code);
        if (byte == '\t' || byte == '\r' || byte == '\n') {
            m_widths[byte] = byte == '\t' ? Tab : (byte == '\r' ? CarriageReturn : LineFeed);
            continue;
        }
        const QChar character = ByteCodec::toChar(byte, ByteCodec::Breaks::Kept);
        if (character.isMark()) {
            m_marks[byte] = true;
            continue;
        }
        Shaped shaped = shapeOne(QString(character), font);
        if (shaped.advance <= 0) {
            // The soft hyphen shapes to nothing; it shows as a hyphen so that it can be seen.
            shaped = hyphen;
        }
        qsizetype index = m_fonts.indexOf(shaped.font);
        if (index < 0) {
            index = m_fonts.size();
            m_fonts.append(shaped.font);
        }
        m_fontIndexes[byte] = static_cast<int>(index);
        m_glyphs[byte] = shaped.glyph;
        m_widths[byte] = advanceOnScreen(shaped, m_devicePixelRatio);
    }
    m_tabStop = std::max(1.0, 8 * m_widths[' ']);
    m_shaped = true;
}

QList<QGlyphRun> ByteGlyphs::cluster(const QString& characters) const
{
    if (const auto found = m_clusters.constFind(characters); found != m_clusters.cend()) {
        return *found;
    }
    // Few clusters recur in a text, but an enciphered one may hold many.
    if (m_clusters.size() >= 4096) {
        m_clusters.clear();
    }
    QTextLayout layout(characters, m_font);
    layout.beginLayout();
    const QTextLine line = layout.createLine();
    layout.endLayout();
    QList<QGlyphRun> runs = layout.glyphRuns();
    for (QGlyphRun& run : runs) {
        QList<QPointF> positions = run.positions();
        for (QPointF& position : positions) {
            position.ry() -= line.ascent();
        }
        run.setPositions(positions);
    }
    m_clusters.insert(characters, runs);
    return runs;
}

double ByteGlyphs::measureCharacter(char32_t character) const
{
    double width = 0;
    const QChar::Category category = QChar::category(character);
    // A skin tone or a joined emoji counts whole: without a colour emoji font it
    // shows as a glyph of its own, and a line wraps early rather than too late.
    const bool joins
        = category == QChar::Mark_NonSpacing || category == QChar::Mark_Enclosing || category == QChar::Other_Format;
    if (!joins) {
        // As Qt lays out a line of it: every glyph it shapes into, such as Thai's SARA AM's two.
        width = shapeOne(LineShapes::shownAs(character), m_font).advance;
    }
    if (character < Characters) {
        std::unique_ptr<float[]>& block = m_characterWidths[character / Block];
        if (!block) {
            block = std::make_unique<float[]>(Block);
            std::fill_n(block.get(), Block, -1.0F);
        }
        block[character % Block] = static_cast<float>(width);
    }
    return width;
}

double ByteGlyphs::tabAdvance(double x) const
{
    shaped();
    return (std::floor(x / m_tabStop) + 1) * m_tabStop - x;
}
