// A batch run over 1000 files of 10 KB against reading and writing the same
// files through the store with no conversion, measured in the same run; then
// a run over 50 files of 1 KB with a 4 MB key against one with a 1-byte key.
#include "filestore/FileStore.h"
#include "forms/batch/Multi.h"
#include "forms/main/Crypt.h"
#include "platform/Services.h"
#include "widgets/FolderList.h"
#include "widgets/KeyField.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QPushButton>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <chrono>
#include <cstdio>

namespace {

constexpr int FileCount = 1000;
constexpr qsizetype FileSize = 10 * 1024;
constexpr int Rounds = 5;
constexpr int SmallFileCount = 50;
constexpr qsizetype SmallFileSize = 1024;
constexpr qsizetype LongKeySize = 4 * 1024 * 1024;

template <typename F>
double seconds(F&& run)
{
    const auto start = std::chrono::steady_clock::now();
    run();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

} // namespace

int main(int argc, char* argv[])
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    DesktopServices desktop;
    InstallServices(desktop.services());
    QTemporaryDir folder;
    QRandomGenerator random(1);
    QStringList paths;
    for (int i = 0; i < FileCount; ++i) {
        Text text(FileSize, Qt::Uninitialized);
        random.fillRange(reinterpret_cast<quint32*>(text.data()), FileSize / 4);
        paths.append(folder.filePath(QStringLiteral("f%1.txt").arg(i, 4, 10, QLatin1Char('0'))));
        WriteFileText(text, paths.constLast());
    }

    Crypt window;
    window.show();
    window.findChild<KeyField*>(QStringLiteral("Text1"))->setContent("a typed key of some length");
    window.findChild<QAction*>(QStringLiteral("sMultiFilez"))->trigger();
    auto* multi = window.findChild<Multi*>();
    multi->findChild<FolderList*>(QStringLiteral("Dir1"))->setPath(folder.path());
    auto* encrypt = multi->findChild<QPushButton*>(QStringLiteral("Command1"));
    auto* decrypt = multi->findChild<QPushButton*>(QStringLiteral("Command2"));

    // Rounds alternate, so that both sides meet the same state of the machine.
    double copyBest = 1e9;
    double encryptBest = 1e9;
    double decryptBest = 1e9;
    for (int round = 0; round < Rounds; ++round) {
        copyBest = std::min(copyBest, seconds([&] {
                                for (const QString& path : paths) {
                                    WriteFileText(ReadFileText(path), path);
                                }
                            }));
        encryptBest = std::min(encryptBest, seconds([&] { encrypt->click(); }));
        decryptBest = std::min(decryptBest, seconds([&] { decrypt->click(); }));
    }
    std::printf("%d files of %lld bytes, best of %d\n", FileCount, static_cast<long long>(FileSize), Rounds);
    std::printf("%-36s %8.3f s  1.00\n", "read and write, no conversion", copyBest);
    std::printf(
        "%-36s %8.3f s  %.2f of the baseline's time\n", "batch Encrypt run", encryptBest, encryptBest / copyBest);
    std::printf(
        "%-36s %8.3f s  %.2f of the baseline's time\n", "batch Decrypt run", decryptBest, decryptBest / copyBest);

    // The key is read for every file: its length must not count.
    QTemporaryDir small;
    for (int i = 0; i < SmallFileCount; ++i) {
        Text text(SmallFileSize, Qt::Uninitialized);
        random.fillRange(reinterpret_cast<quint32*>(text.data()), SmallFileSize / 4);
        WriteFileText(text, small.filePath(QStringLiteral("s%1.txt").arg(i, 2, 10, QLatin1Char('0'))));
    }
    multi->findChild<FolderList*>(QStringLiteral("Dir1"))->setPath(small.path());
    Key longKey(LongKeySize, Qt::Uninitialized);
    random.fillRange(reinterpret_cast<quint32*>(longKey.data()), LongKeySize / 4);
    auto* key = window.findChild<KeyField*>(QStringLiteral("Text1"));
    double shortBest = 1e9;
    double longBest = 1e9;
    for (int round = 0; round < Rounds; ++round) {
        key->setContent(Key("k"));
        shortBest = std::min(shortBest, seconds([&] { encrypt->click(); }));
        key->setContent(longKey);
        longBest = std::min(longBest, seconds([&] { encrypt->click(); }));
    }
    std::printf(
        "\n%d files of %lld bytes, best of %d\n", SmallFileCount, static_cast<long long>(SmallFileSize), Rounds);
    std::printf("%-36s %8.4f s  1.00\n", "batch Encrypt run, 1-byte key", shortBest);
    std::printf("%-36s %8.4f s  %.2f of the 1-byte key's time (goal <= 1.2)\n",
                "batch Encrypt run, 4 MB key",
                longBest,
                longBest / shortBest);
    return 0;
}
