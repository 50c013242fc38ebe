// A batch run over 1000 files of 10 KB against reading and writing the same
// files through the store with no conversion, measured in the same run.
#include "filestore/FileStore.h"
#include "forms/batch/Multi.h"
#include "forms/main/Crypt.h"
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
    return 0;
}
