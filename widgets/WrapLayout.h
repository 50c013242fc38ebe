#pragma once

#include "widgets/ByteGlyphs.h"
#include "widgets/GapBuffer.h"

#include <vector>

// One line on screen: the bytes from start to textEnd show, those from textEnd
// to next are its line break (none where the line wraps).
struct VisualLine
{
    qsizetype start = 0;
    qsizetype textEnd = 0;
    qsizetype next = 0;
    bool hasBreak = false;
};

// Wraps a text anywhere at a width. Only the start of every few lines is kept;
// the lines between are found again by walking their bytes, and an edit lays
// out again only from shortly before it until the lines fall back into step.
class WrapLayout
{
public:
    explicit WrapLayout(const GapBuffer& text);

    void relayout(const ByteGlyphs* glyphs, double width);
    // After the bytes from position were replaced: removed old ones by inserted new ones.
    void update(qsizetype position, qsizetype removed, qsizetype inserted);

    qsizetype lineCount() const { return m_lineCount; }
    VisualLine line(qsizetype index) const;
    qsizetype lineOf(qsizetype position) const;
    // The line that starts at start.
    VisualLine walk(qsizetype start) const;
    bool isLast(const VisualLine& line) const { return !line.hasBreak && line.next >= m_text.size(); }

private:
    struct Mark
    {
        qsizetype line;
        qsizetype position;
    };

    const GapBuffer& m_text;
    const ByteGlyphs* m_glyphs = nullptr;
    double m_width = 0;
    std::vector<Mark> m_marks{{0, 0}};
    qsizetype m_lineCount = 1;
};
