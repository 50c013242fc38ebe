#pragma once

#include "core/Text.h"

#include <QRandomGenerator>
#include <cstring>
#include <iterator>
#include <string_view>
#include <vector>

enum class Shape { Lines, OneLine };

// Text in CR LF lines of every code but 0, which Scintilla's setText would end
// at, or one line of every code but 0 and the line breaks.
inline Text SampleText(qsizetype size, Shape shape = Shape::Lines)
{
    Text text(size, Qt::Uninitialized);
    QRandomGenerator random(7);
    for (qsizetype i = 0; i < size; ++i) {
        const qsizetype column = i % 80;
        if (shape == Shape::Lines) {
            text[i] = column == 78 ? '\r' : column == 79 ? '\n' : static_cast<char>(random.bounded(32, 256));
        } else {
            const auto code = static_cast<char>(random.bounded(1, 256));
            text[i] = code == '\r' || code == '\n' ? 'x' : code;
        }
    }
    return text;
}

enum class Scripts { Ascii, Mixed };

namespace SampleWords {

using Words = std::vector<std::string_view>;
// Runs of words of one script after another, as notes written in several
// languages hold them; the first list is also the whole of an ASCII text.
inline const Words Lists[] = {
    {"the", "quick", "brown", "fox", "jumps", "over", "lazy", "dog", "notes", "of", "today", "and", "meeting"},
    {"Grüße", "aus", "Köln", "café", "naïve", "señor", "Łódź", "příliš", "žluťoučký", "façade", "smörgåsbord"},
    {"привет", "мир", "съешь", "ещё", "этих", "мягких", "французских", "булок", "Москва", "ёлка"},
    {"καλημέρα", "κόσμε", "Ελλάδα", "ψυχή", "ωραία", "ξεσκεπάζω", "γλώσσα", "Αθήνα"},
    {"مرحبا", "بالعالم", "العربية", "السلام", "عليكم", "كتاب", "القاهرة", "شكرا"},
    {"שלום", "עולם", "עברית", "ספר", "ירושלים", "תודה", "בוקר", "טוב"},
    {"नमस्ते", "दुनिया", "हिन्दी", "भाषा", "क्षत्रिय", "विद्यालय", "धन्यवाद", "श्री"},
    {"สวัสดี", "ภาษาไทย", "น้ำ", "ที่", "กรุงเทพ", "ขอบคุณ", "ผู้ใหญ่", "เด็ก"},
    {"你好", "世界", "漢字", "日本語", "こんにちは", "カタカナ", "한국어", "東京", "北京", "서울"},
    // Emoji with skin tones, joined by zero-width joiners, a flag, and one with a variation selector.
    {"\U0001F44B\U0001F3FD",
     "\U0001F44D\U0001F3FF",
     "\U0001F64B\U0001F3FB\u200D\u2640\uFE0F",
     "\U0001F469\U0001F3FE\u200D\U0001F4BB",
     "\U0001F9D1\U0001F3FC\u200D\U0001F91D\u200D\U0001F9D1\U0001F3FB",
     "\U0001F389",
     "\U0001F600",
     "\U0001F1E9\U0001F1EA",
     "\u2764\uFE0F"},
    // Letters written as a base and combining marks: e + acute, a + ring, n + tilde, Vietnamese e + dot below +
    // circumflex.
    {"cafe\u0301", "a\u030Angstro\u0308m", "man\u0303ana", "Vie\u0323\u0302t", "Z\u0327\u0308", "o\u0328\u0304"},
};

// The same numbers from the same seed everywhere: splitmix64.
class Random
{
public:
    quint64 next()
    {
        quint64 z = (m_state += 0x9E3779B97F4A7C15ull);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        return z ^ (z >> 31);
    }
    int below(size_t n) { return static_cast<int>(next() % n); }

private:
    quint64 m_state = 20;
};

} // namespace SampleWords

// Words separated by blanks, in LF lines of 6 to 16 words or in one line
// without a break, exactly size bytes of valid UTF-8, the same bytes on every
// machine: ASCII words only, or runs of one to six words of each script in
// turn (accented Latin, Cyrillic, Greek, Arabic, Hebrew, Devanagari, Thai,
// CJK, emoji with skin tones and joiners, combining marks) among English.
inline Text ScriptText(qsizetype size, Shape shape, Scripts scripts)
{
    using namespace SampleWords;
    Text text(size, Qt::Uninitialized);
    char* out = text.data();
    // A text in lines ends with a line break.
    const qsizetype end = shape == Shape::Lines ? size - 1 : size;
    qsizetype at = 0;
    Random random;
    int lineLeft = 0;
    const Words* list = &Lists[0];
    int runLeft = 0;
    while (true) {
        if (runLeft-- == 0) {
            list = &Lists[scripts == Scripts::Ascii ? 0 : random.below(std::size(Lists))];
            runLeft = random.below(6);
        }
        const std::string_view word = (*list)[random.below(list->size())];
        const bool lineEnds = shape == Shape::Lines && lineLeft-- == 0;
        if (lineEnds) {
            lineLeft = 6 + random.below(11);
        }
        if (at + 1 + qsizetype(word.size()) > end) {
            break;
        }
        if (at > 0) {
            out[at++] = lineEnds ? '\n' : ' ';
        }
        std::memcpy(out + at, word.data(), word.size());
        at += qsizetype(word.size());
    }
    // The rest in blanks.
    if (end > at) {
        std::memset(out + at, ' ', end - at);
    }
    if (end < size && size > 0) {
        out[end] = '\n';
    }
    return text;
}
