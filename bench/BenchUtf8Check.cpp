// Utf8::errorsIn, which tells the text area whether a text is shown as UTF-8,
// against reading the same bytes with memchr and copying them with memcpy, on
// ASCII, mixed-script UTF-8 and random bytes from 1 KB to 256 MB; beside it the
// same check on one thread, in pieces too short to be shared out.
#include "bench/Median.h"
#include "core/Utf8.h"

#include <QByteArray>
#include <QRandomGenerator>
#include <QStringList>
#include <array>
#include <chrono>
#include <cstdio>
#include <cstring>

namespace {

constexpr qsizetype KB = 1024;
constexpr qsizetype MB = 1024 * KB;
// The pieces of the one-thread column, and what a 1 KB case repeats to be timed at all.
constexpr qsizetype Piece = 256 * KB;
constexpr qsizetype TimedAtLeast = 64 * MB;

template <typename F>
double medianSeconds(F&& run)
{
    std::array<double, 7> times;
    for (double& time : times) {
        const auto start = std::chrono::steady_clock::now();
        run();
        time = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    }
    return Median(times);
}

template <typename T>
void keep(const T& value)
{
    asm volatile("" : : "r"(&value) : "memory");
}

// Words of many scripts between blanks and line breaks: Latin with accents,
// Cyrillic, Greek, Arabic, Hebrew, Devanagari, Thai, CJK and emoji.
QByteArray mixedScript(qsizetype size)
{
    const QStringList words = QString::fromUtf8("Grüße aus Köln naïve façade über jalapeño "
                                                "привет мир съешь этих мягких булок "
                                                "Καλημέρα κόσμε γλώσσα "
                                                "مرحبا بالعالم اللغة العربية "
                                                "שלום עולם עברית "
                                                "नमस्ते दुनिया हिन्दी भाषा "
                                                "สวัสดีชาวโลก ภาษาไทย "
                                                "你好世界 日本語のテキスト 한국어 문장 "
                                                "👋🏽 🎉 👩‍💻 🇩🇪 ✨")
                                  .split(u' ');
    QRandomGenerator random(7);
    QByteArray text;
    text.reserve(size + 64);
    qsizetype line = 0;
    while (text.size() < size) {
        const QByteArray word = words[random.bounded(words.size())].toUtf8();
        text += word;
        line += word.size() + 1;
        text += line > 70 ? '\n' : ' ';
        line = line > 70 ? 0 : line;
    }
    // Cut where a sequence starts, so that the text stays valid.
    qsizetype end = size;
    while (Utf8::isContinuation(text[end])) {
        --end;
    }
    text.truncate(end);
    return text.leftJustified(size, ' ');
}

QByteArray ascii(qsizetype size)
{
    QByteArray text(size, Qt::Uninitialized);
    QRandomGenerator random(5);
    for (qsizetype i = 0; i < size; ++i) {
        text[i] = i % 72 == 71 ? '\n' : static_cast<char>(random.bounded(0x20, 0x7F));
    }
    return text;
}

// Bytes 1 to 255, so that memchr's search for 0 reads them all.
QByteArray randomBytes(qsizetype size)
{
    QByteArray text(size, Qt::Uninitialized);
    QRandomGenerator random(3);
    for (char& byte : text) {
        byte = static_cast<char>(random.bounded(1, 256));
    }
    return text;
}

// The same bytes over and over up to the size: a few MB of them are generated,
// too many for any pattern of their own to help, and cut where a sequence starts.
constexpr qsizetype Generated = 4 * MB;

QByteArray tiled(const QByteArray& unit, qsizetype size)
{
    QByteArray text(size, Qt::Uninitialized);
    for (qsizetype at = 0; at < size; at += unit.size()) {
        std::memcpy(text.data() + at, unit.constData(), std::min(unit.size(), size - at));
    }
    return text;
}

// The check on one thread: pieces cut where sequences start add up to the whole.
qsizetype errorsInPieces(QByteArrayView bytes)
{
    qsizetype errors = 0;
    for (qsizetype from = 0; from < bytes.size();) {
        qsizetype to = std::min(bytes.size(), from + Piece);
        while (to < bytes.size() && Utf8::isContinuation(bytes[to])) {
            ++to;
        }
        errors += Utf8::errorsIn(bytes.sliced(from, to - from));
        from = to;
    }
    return errors;
}

} // namespace

int main()
{
    std::printf("medians of 7; ratios are times against memchr of a byte the text lacks and memcpy into a buffer "
                "already in memory;\n1 KB cases repeat to 64 MB; 'one thread' checks 256 KB pieces one after "
                "another\n");
    std::printf("%-8s %8s %12s %12s %12s %9s %9s %12s %9s %10s\n",
                "text",
                "size",
                "memchr",
                "memcpy",
                "errorsIn",
                "/memchr",
                "/memcpy",
                "one thread",
                "/memchr",
                "errors");
    QByteArray (*const kinds[])(qsizetype) = {ascii, mixedScript, randomBytes};
    const char* names[] = {"ASCII", "mixed", "random"};
    for (int kind = 0; kind < 3; ++kind) {
        for (qsizetype size : {KB, MB, 64 * MB, 256 * MB}) {
            const QByteArray text = tiled(kinds[kind](std::min(size, Generated)), size);
            QByteArray copy(size, '\0');
            const int repeats = static_cast<int>(std::max<qsizetype>(1, TimedAtLeast / size / 64));
            const double memchrTime = medianSeconds([&] {
                for (int n = 0; n < repeats; ++n) {
                    keep(std::memchr(text.constData(), 0, size));
                }
            });
            const double memcpyTime = medianSeconds([&] {
                for (int n = 0; n < repeats; ++n) {
                    std::memcpy(copy.data(), text.constData(), size);
                    keep(copy.constData());
                }
            });
            qsizetype errors = 0;
            const double check = medianSeconds([&] {
                for (int n = 0; n < repeats; ++n) {
                    errors = Utf8::errorsIn(text);
                    keep(errors);
                }
            });
            qsizetype pieceErrors = 0;
            const double oneThread = medianSeconds([&] {
                for (int n = 0; n < repeats; ++n) {
                    pieceErrors = errorsInPieces(text);
                    keep(pieceErrors);
                }
            });
            if (pieceErrors != errors) {
                std::printf("the pieces count %lld errors, the whole %lld\n",
                            static_cast<long long>(pieceErrors),
                            static_cast<long long>(errors));
                return 1;
            }
            std::printf("%-8s %5lld %s %9.1f us %9.1f us %9.1f us %8.2fx %8.2fx %9.1f us %8.2fx %10lld\n",
                        names[kind],
                        static_cast<long long>(size >= MB ? size / MB : size / KB),
                        size >= MB ? "MB" : "KB",
                        memchrTime / repeats * 1e6,
                        memcpyTime / repeats * 1e6,
                        check / repeats * 1e6,
                        check / memchrTime,
                        check / memcpyTime,
                        oneThread / repeats * 1e6,
                        oneThread / memchrTime,
                        static_cast<long long>(errors));
        }
    }
    return 0;
}
