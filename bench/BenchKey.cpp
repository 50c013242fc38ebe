// A key file as long as a text: Open Key against Open Text of the same file in
// the main window, each timed to the painted window, from 1 MB to 64 MB; then
// with the 64 MB key in the field: revealing it, a keystroke at its end beside
// one in the text area, and the CPU time of idle seconds beside a short key.
// Run with QT_QPA_PLATFORM=offscreen.
#include "filestore/FileStore.h"
#include "forms/main/Crypt.h"
#include "textarea/TextArea.h"
#include "widgets/KeyField.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTest>
#include <algorithm>
#include <cstdio>
#include <functional>
#include <sys/resource.h>

namespace {

constexpr qsizetype MB = 1024 * 1024;
constexpr int Rounds = 3;

double seconds(const std::function<void()>& run)
{
    QElapsedTimer timer;
    timer.start();
    run();
    return timer.nsecsElapsed() / 1e9;
}

double best(const std::function<void()>& run)
{
    double fastest = 1e9;
    for (int i = 0; i < Rounds; ++i) {
        fastest = std::min(fastest, seconds(run));
    }
    return fastest;
}

double cpuSeconds()
{
    rusage usage{};
    ::getrusage(RUSAGE_SELF, &usage);
    return usage.ru_utime.tv_sec + usage.ru_stime.tv_sec + (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

// Shows what the command left and waits for nothing else.
void paint(QWidget& window)
{
    window.repaint();
    QCoreApplication::processEvents();
}

void check(bool held, const char* what)
{
    if (!held) {
        std::fprintf(stderr, "%s does not hold the file's bytes\n", what);
        std::exit(1);
    }
}

} // namespace

int main(int argc, char* argv[])
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QTemporaryDir folder;
    Crypt window;
    window.show();
    auto* key = window.findChild<KeyField*>(QStringLiteral("Text1"));
    auto* text = window.findChild<TextArea*>(QStringLiteral("Text2"));
    QRandomGenerator random(1);

    std::printf("Open Key and Open Text of the same random bytes, to the painted window, best of %d\n", Rounds);
    std::printf("%8s %12s %12s %14s\n", "size", "Open Text", "Open Key", "key / text");
    for (const qsizetype size : {MB, 4 * MB, 16 * MB, 64 * MB}) {
        Text bytes(size, Qt::Uninitialized);
        random.fillRange(reinterpret_cast<quint32*>(bytes.data()), size / 4);
        const QString path = folder.filePath(QStringLiteral("same.bytes"));
        WriteFileText(bytes, path);
        text->setContent({});
        key->setContent({});
        const double openText = best([&] {
            window.openTextFile(path);
            paint(window);
        });
        check(text->content() == bytes, "the text area");
        text->setContent({});
        const double openKey = best([&] {
            window.openKeyFile(path);
            paint(window);
        });
        check(key->content() == bytes, "the key field");
        std::printf("%5lld MB %10.1f ms %10.1f ms %14.2f\n",
                    static_cast<long long>(size / MB),
                    openText * 1e3,
                    openKey * 1e3,
                    openKey / openText);
    }

    // The 64 MB key stays in the field; the same bytes go into the text area.
    text->setContent(key->content());
    key->setFocus();
    const double reveal = best([&] {
        key->setRevealed(true);
        paint(window);
        key->setRevealed(false);
        paint(window);
    });
    const double keyStroke = best([&] {
        QTest::keyClick(key, Qt::Key_End);
        QTest::keyClick(key, Qt::Key_X);
        QTest::keyClick(key, Qt::Key_Backspace);
        paint(window);
    });
    text->setFocus();
    const double textStroke = best([&] {
        QTest::keyClick(text, Qt::Key_End, Qt::ControlModifier);
        QTest::keyClick(text, Qt::Key_X);
        QTest::keyClick(text, Qt::Key_Backspace);
        paint(window);
    });
    std::printf("\nwith the 64 MB key in the field\n");
    std::printf("  reveal and hide again: %.1f ms\n", reveal * 1e3);
    std::printf("  End, a letter, Backspace: key field %.2f ms, text area %.2f ms: %.2f\n",
                keyStroke * 1e3,
                textStroke * 1e3,
                keyStroke / textStroke);

    // Idle, the focused field only blinks its caret. The text area is emptied
    // first, so that its layout, still settling the 64 MB text in the background,
    // is not counted against the key.
    const Key longKey = text->content();
    text->setContent(Text());
    const auto idle = [&](const Key& content) {
        key->setContent(content);
        key->setFocus();
        const double before = cpuSeconds();
        QTest::qWait(3000);
        return cpuSeconds() - before;
    };
    const double idleLong = idle(longKey);
    const double idleShort = idle(Key("a short key!"));
    std::printf("  CPU time of 3 idle seconds, focused: 64 MB key %.3f s, 12-byte key %.3f s\n", idleLong, idleShort);
    rusage usage{};
    ::getrusage(RUSAGE_SELF, &usage);
    std::printf("  peak memory of the whole program: %.0f MB\n", usage.ru_maxrss / 1024.0);
    return 0;
}
