// Prints the code page that the locale of its environment gives and whether
// every byte comes back from what it shows as ("whole" or "lossy"); then, for
// each argument (UTF-8), a line of three fields: its bytes in that page as the
// key field takes them, in hex, or "refused"; its bytes as the text area takes
// them, in hex; and those bytes shown again, composed, in UTF-8.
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
    std::printf("%s %s\n", qPrintable(CodePages::name(CodePages::current())), whole ? "whole" : "lossy");
    for (int i = 1; i < argc; ++i) {
        const QString argument = QString::fromUtf8(argv[i]);
        Text bytes;
        bool held = true;
        for (const char32_t character : argument.toUcs4()) {
            held = held && ByteCodec::appendExactly(bytes, character);
        }
        const Text typed = ByteCodec::encode(argument);
        const QString back
            = ByteCodec::decode(typed, ByteCodec::Breaks::Symbols).normalized(QString::NormalizationForm_C);
        std::printf("%s %s %s\n",
                    held ? bytes.toHex().constData() : "refused",
                    typed.toHex().constData(),
                    back.toUtf8().constData());
    }
    return 0;
}
