// Prints the code page that the locale of its environment gives; whether every
// byte comes back from what it shows as ("whole" or "lossy"); and the bytes of
// its argument (UTF-8) in that page in hex, or "refused".
#include "core/ByteCodec.h"
#include "core/CodePages.h"

#include <QList>
#include <cstdio>

int main(int argc, char* argv[])
{
    Text everyByte;
    for (int code = 0; code < 256; ++code) {
        everyByte.append(static_cast<char>(code));
    }
    const QString shown = ByteCodec::decode(everyByte, ByteCodec::Breaks::Symbols);
    const bool whole = ByteCodec::encode(shown) == everyByte;
    Text bytes;
    bool held = true;
    for (const char32_t character : QString::fromUtf8(argc > 1 ? argv[1] : "").toUcs4()) {
        held = held && ByteCodec::appendExactly(bytes, character);
    }
    std::printf("%s %s %s\n",
                qPrintable(CodePages::name(CodePages::current())),
                whole ? "whole" : "lossy",
                held ? bytes.toHex().constData() : "refused");
    return 0;
}
