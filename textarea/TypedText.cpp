/*
 * Turns strings into the text area's bytes and back, with line breaks made uniform each way.
 * toBytes copies whole stretches between breaks for the UTF-8 view and goes character by character
 * for the code page, where it can fail.
 */
#include "textarea/TypedText.h"

#include "core/ByteCodec.h"
#include "textarea/LineBreak.h"

#include <QList>

namespace {

bool isBreakCharacter(char32_t c)
{
    // Unicode's line and paragraph separators count as breaks too.
    return c == '\r' || c == '\n' || c == 0x2028 || c == 0x2029;
}

// The UTF-8 view's bytes: UTF-8 between the line breaks.
Text toUtf8(QStringView string)
{
    Text bytes;
    bytes.reserve(string.size());
    qsizetype from = 0;
    for (qsizetype i = 0; i < string.size(); ++i) {
        if (!isBreakCharacter(string[i].unicode())) {
            continue;
        }
        bytes += string.sliced(from, i - from).toUtf8();
        bytes += LineBreak;
        // The LF of a pair is skipped so that it adds no second break: in "a\r\nb", i moves from 1
        // to 2 and the next stretch starts at 3.
        i += string[i] == u'\r' && i + 1 < string.size() && string[i + 1] == u'\n' ? 1 : 0;
        from = i + 1;
    }
    return bytes + string.sliced(from).toUtf8();
}

} // namespace

namespace TypedText {

std::optional<Text> toBytes(QStringView string, TextView view)
{
    if (view == TextView::Utf8) {
        return toUtf8(string);
    }
    const QList<uint> characters = string.toUcs4();
    Text bytes;
    bytes.reserve(characters.size());
    for (qsizetype i = 0; i < characters.size(); ++i) {
        if (!isBreakCharacter(characters[i])) {
            // One character that the page lacks discards the whole result, so no caller gets part
            // of a text.
            if (!ByteCodec::appendExactly(bytes, characters[i])) {
                return std::nullopt;
            }
            continue;
        }
        if (isLineBreakPair(characters, i + 1)) {
            ++i;
        }
        bytes += LineBreak;
    }
    return bytes;
}

QString toReadable(const Text& bytes, TextView view)
{
    const QString shown = view == TextView::Utf8 ? ByteCodec::decodeUtf8(bytes, ByteCodec::Breaks::Kept)
                                                 : ByteCodec::decode(bytes, ByteCodec::Breaks::Kept);
    QString string;
    string.reserve(shown.size());
    for (qsizetype i = 0; i < shown.size(); ++i) {
        // The CR of a pair is dropped and its LF kept; a lone CR becomes a newline below.
        if (shown[i] == u'\r' && i + 1 < shown.size() && shown[i + 1] == u'\n') {
            continue;
        }
        string.append(shown[i] == u'\r' ? QChar(u'\n') : shown[i]);
    }
    return string;
}

} // namespace TypedText
