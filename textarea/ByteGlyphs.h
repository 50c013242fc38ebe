#pragma once

#include <QFont>
#include <QGlyphRun>
#include <QHash>
#include <QList>
#include <QRawFont>
#include <array>
#include <memory>

// How each of the 256 byte values is drawn in one font: its glyph, the font
// that holds it (a fallback font for the control pictures) and its advance.
// Kerning and ligatures stay off, so the advances of a line add up to its width.
// The advances are measured at the pixel size the screen draws, and kept
// unrounded in the widget's units, so that on a screen of more pixels than
// units the letters keep the spacing that the font gives them there.
class ByteGlyphs
{
public:
    // Advance codes of the bytes that are no glyph.
    static constexpr double Tab = -1;
    static constexpr double CarriageReturn = -2;
    static constexpr double LineFeed = -3;

    explicit ByteGlyphs(const QFont& font, double devicePixelRatio = 1);

    // The advance of a glyph, or one of the codes above.
    double width(unsigned char byte) const { return shaped().m_widths[byte]; }
    // The advances of all bytes, for walking many.
    const std::array<double, 256>& widths() const { return shaped().m_widths; }
    // The advance of a byte drawn at x: a tab reaches the next tab stop.
    double advance(unsigned char byte, double x) const
    {
        const double w = shaped().m_widths[byte];
        return w >= 0 ? w : (w == Tab ? tabAdvance(x) : 0);
    }
    double tabAdvance(double x) const;
    quint32 glyph(unsigned char byte) const { return shaped().m_glyphs[byte]; }
    int fontIndex(unsigned char byte) const { return shaped().m_fontIndexes[byte]; }
    // A combining mark: no advance of its own, drawn on the character before it.
    bool isMark(unsigned char byte) const { return shaped().m_marks[byte]; }
    // The advance of a character of a UTF-8 text as Qt shapes it alone, with its
    // fonts' fallback; none for one drawn with the character before it (a
    // combining mark, a joiner, a variation selector, a skin tone).
    double characterWidth(char32_t character) const
    {
        if (character < 0x80) {
            return width(static_cast<unsigned char>(character));
        }
        if (character < Characters) {
            if (const float* block = m_characterWidths[character / Block].get();
                block && block[character % Block] >= 0) {
                return block[character % Block];
            }
        }
        return measureCharacter(character);
    }
    // A character and the marks after it as Qt lays them out together, the
    // glyphs placed from the cluster's start on the baseline.
    QList<QGlyphRun> cluster(const QString& characters) const;
    const QList<QRawFont>& fonts() const { return shaped().m_fonts; }
    int ascent() const { return m_ascent; }
    int lineHeight() const { return m_lineHeight; }

private:
    // The glyphs are shaped when first asked for: shaping all 256, with font
    // fallback for the symbols, would slow the program's start, when the text
    // area is still empty. Inline, since the layout asks it for every byte it walks.
    const ByteGlyphs& shaped() const
    {
        if (!m_shaped) {
            shape();
        }
        return *this;
    }
    void shape() const;
    double measureCharacter(char32_t character) const;

    QFont m_font;
    double m_devicePixelRatio = 1;
    mutable bool m_shaped = false;
    mutable std::array<double, 256> m_widths{};
    mutable std::array<quint32, 256> m_glyphs{};
    mutable std::array<int, 256> m_fontIndexes{};
    mutable std::array<bool, 256> m_marks{};
    mutable QHash<QString, QList<QGlyphRun>> m_clusters;
    // The characters' advances, -1 until measured, in blocks made as a text first
    // holds one of theirs: emoji and CJK stand far apart.
    static constexpr char32_t Characters = 0x110000;
    static constexpr char32_t Block = 256;
    mutable std::array<std::unique_ptr<float[]>, Characters / Block> m_characterWidths;
    mutable QList<QRawFont> m_fonts;
    mutable double m_tabStop = 1;
    int m_ascent = 0;
    int m_lineHeight = 1;
};
