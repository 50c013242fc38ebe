#include "textarea/TypedText.h"

#include "core/ByteCodec.h"
#include "textarea/LineBreak.h"

#include <QList>

namespace {

bool isBreakCharacter(char32_t c)
{
    return c == '\r' || c == '\n' || c == 0x2028 || c == 0x2029;
}

} // namespace

namespace TypedText {

Text toBytes(QStringView string)
{
    const QList<uint> characters = string.toUcs4();
    Text bytes;
    bytes.reserve(characters.size());
    for (qsizetype i = 0; i < characters.size(); ++i) {
        if (!isBreakCharacter(characters[i])) {
            ByteCodec::append(bytes, characters[i]);
            continue;
        }
        if (isLineBreakPair(characters, i + 1)) {
            ++i;
        }
        bytes += LineBreak;
    }
    return bytes;
}

QString toReadable(const Text& bytes)
{
    QString string;
    string.reserve(bytes.size());
    for (qsizetype i = 0; i < bytes.size(); ++i) {
        const auto byte = static_cast<unsigned char>(bytes[i]);
        if (isLineBreakPair(bytes, i + 1)) {
            continue;
        }
        string.append(byte == '\r' ? QChar(u'\n') : ByteCodec::toChar(byte, ByteCodec::Breaks::Kept));
    }
    return string;
}

} // namespace TypedText
