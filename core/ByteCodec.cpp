#include "core/ByteCodec.h"

#include "core/CodePages.h"
#include "core/Utf8.h"

#include <QHash>
#include <QStringView>
#include <algorithm>
#include <array>
#include <bit>

namespace {

constexpr char16_t ControlPictures = 0x2400; // U+2400 to U+241F stand for codes 0 to 31
constexpr char16_t DeletePicture = 0x2421;
// A code the page leaves unassigned shows as the Braille pattern whose dots are its bits.
constexpr char16_t BraillePatterns = 0x2800;
constexpr unsigned char Unknown = '?';

// The character shown for every byte, in the code page in use.
const std::array<char16_t, 256>& shownTable()
{
    static const std::array<char16_t, 256> table = [] {
        std::array<char16_t, 256> t{};
        const auto& upper = CodePages::upperHalf(CodePages::current());
        for (int byte = 0; byte < 256; ++byte) {
            if (byte < 0x20) {
                t[byte] = char16_t(ControlPictures + byte);
            } else if (byte == 0x7F) {
                t[byte] = DeletePicture;
            } else if (byte < 0x80) {
                t[byte] = char16_t(byte);
            } else {
                const char16_t assigned = upper[byte - 0x80];
                t[byte] = assigned ? assigned : char16_t(BraillePatterns + byte);
            }
        }
        return t;
    }();
    return table;
}

// Every character that some byte shows as, mapped back to that byte.
const QHash<char32_t, unsigned char>& reverseTable()
{
    static const QHash<char32_t, unsigned char> table = [] {
        QHash<char32_t, unsigned char> t;
        for (int byte = 0; byte < 256; ++byte) {
            t.insert(shownTable()[byte], static_cast<unsigned char>(byte));
        }
        return t;
    }();
    return table;
}

bool isKeptBreak(unsigned char byte)
{
    return byte == '\t' || byte == '\r' || byte == '\n';
}

// The bytes of a letter's base and marks, parts as decomposed, when the base
// precomposed with the marks chosen by the bits of inBase is one character of
// the page and every other mark is too.
std::optional<Text> baseAndMarks(const QList<uint>& parts, unsigned inBase)
{
    QString base = QString::fromUcs4(reinterpret_cast<const char32_t*>(parts.constData()), 1);
    Text marks;
    for (qsizetype i = 1; i < parts.size(); ++i) {
        const char32_t mark = parts[i];
        if (inBase & (1U << (i - 1))) {
            base += QString::fromUcs4(&mark, 1);
        } else if (const auto byte = ByteCodec::byteOf(mark)) {
            marks.append(static_cast<char>(*byte));
        } else {
            return std::nullopt;
        }
    }
    const QList<uint> composed = base.normalized(QString::NormalizationForm_C).toUcs4();
    const auto byte = composed.size() == 1 ? ByteCodec::byteOf(composed.first()) : std::nullopt;
    if (!byte) {
        return std::nullopt;
    }
    return Text(1, static_cast<char>(*byte)) + marks;
}

} // namespace

namespace ByteCodec {

QChar toChar(unsigned char byte, Breaks breaks)
{
    if (breaks == Breaks::Kept && isKeptBreak(byte)) {
        return QChar(char16_t(byte));
    }
    return QChar(shownTable()[byte]);
}

std::optional<unsigned char> byteOf(char32_t character)
{
    // ASCII, real control characters (a pasted tab or line break) included, is its own code.
    if (character < 0x80) {
        return static_cast<unsigned char>(character);
    }
    const auto found = reverseTable().constFind(character);
    if (found == reverseTable().constEnd()) {
        return std::nullopt;
    }
    return *found;
}

unsigned char toByte(char32_t character)
{
    return byteOf(character).value_or(Unknown);
}

bool appendExactly(Text& bytes, char32_t character)
{
    if (const auto byte = byteOf(character)) {
        bytes.append(static_cast<char>(*byte));
        return true;
    }
    // A page with combining marks (Vietnamese) holds a precomposed letter as a
    // base letter it has, itself perhaps precomposed with some of the marks, and
    // the other marks after it: ệ is ê and the dot below, as the page has no
    // combining circumflex.
    const QString letter = QString::fromUcs4(&character, 1);
    const QList<uint> parts = letter.normalized(QString::NormalizationForm_D).toUcs4();
    const int marks = int(parts.size()) - 1;
    // The fewest bytes first: as many marks in the base as it can take.
    for (int taken = marks - 1; taken >= 0; --taken) {
        for (unsigned inBase = 0; inBase < (1U << marks); ++inBase) {
            if (std::popcount(inBase) != taken) {
                continue;
            }
            // The bytes show as the letter again only where no mark moved past one of its own class.
            const std::optional<Text> held = baseAndMarks(parts, inBase);
            if (held
                && ByteCodec::decode(*held, ByteCodec::Breaks::Symbols).normalized(QString::NormalizationForm_C)
                    == letter) {
                bytes.append(*held);
                return true;
            }
        }
    }
    return false;
}

QString decode(const Text& text, Breaks breaks)
{
    QString string(text.size(), Qt::Uninitialized);
    QChar* out = string.data();
    for (const char byte : text) {
        *out++ = toChar(static_cast<unsigned char>(byte), breaks);
    }
    return string;
}

namespace {

QString decodeUtf8Into(QByteArrayView bytes, Breaks breaks, std::vector<qsizetype>* offsets)
{
    QString string;
    string.reserve(bytes.size());
    if (offsets) {
        offsets->clear();
        offsets->reserve(bytes.size() + 1);
    }
    for (qsizetype i = 0; i < bytes.size();) {
        char32_t character = 0;
        const auto byte = static_cast<unsigned char>(bytes[i]);
        const int length = byte < 0x80 ? 1 : std::max(1, Utf8::sequenceAt(bytes.sliced(i), &character));
        const qsizetype before = string.size();
        if (byte < 0x80 || character == 0) {
            string.append(toChar(byte, breaks));
        } else {
            string.append(QChar::fromUcs4(character));
        }
        if (offsets) {
            offsets->insert(offsets->end(), string.size() - before, i);
        }
        i += length;
    }
    if (offsets) {
        offsets->push_back(bytes.size());
    }
    return string;
}

} // namespace

QString decodeUtf8(QByteArrayView bytes, Breaks breaks)
{
    return decodeUtf8Into(bytes, breaks, nullptr);
}

qsizetype Utf8Characters::indexOf(qsizetype offset) const
{
    return std::lower_bound(offsets.begin(), offsets.end(), offset) - offsets.begin();
}

Utf8Characters charactersOf(QByteArrayView bytes, Breaks breaks)
{
    Utf8Characters shown;
    shown.characters = decodeUtf8Into(bytes, breaks, &shown.offsets);
    return shown;
}

void append(Text& bytes, char32_t character)
{
    if (!appendExactly(bytes, character)) {
        bytes.append(static_cast<char>(Unknown));
    }
}

Text encode(QStringView string)
{
    Text text;
    text.reserve(string.size());
    for (const char32_t character : string.toUcs4()) {
        append(text, character);
    }
    return text;
}

} // namespace ByteCodec
