// The batch window's runs over folders of files of 10 KB, beside a plain read
// and write of the same files (no sync, no rename: the floor) and the store's
// safe write of each file on its own, from 100 to 5,000 files; then a run over
// 50 files of 1 KB with a 4 MB key against one with a 1-byte key.
#include "bench/Median.h"
#include "cipher/Cipher.h"
#include "filestore/FileStore.h"
#include "forms/batch/Multi.h"
#include "forms/main/Crypt.h"
#include "platform/Services.h"
#include "widgets/FolderList.h"
#include "widgets/KeyField.h"

#include <QAction>
#include <QApplication>
#include <QFile>
#include <QMessageBox>
#include <QPushButton>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTimer>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fcntl.h>
#include <unistd.h>

namespace {

// Drives the real main window and its batch window offscreen, and times each run as one click on
// their buttons. For each file count, a folder is filled with seeded bytes, and each round takes
// four sides in turn over those same files. After each side come an untimed sync and a comparison
// with the originals kept in memory. The order within a round matters: Decrypt undoes Encrypt, so
// a round ends with the bytes it began with. A wrong file or a message box there voids the figures
// and ends with exit code 1. The comparison of keys then uses the same windows on another folder.
constexpr qsizetype FileSize = 10 * 1024;
// Used both for the window's key field and for the expected bytes, which must agree or the Encrypt
// check fails.
const Key BenchKey = "a typed key of some length";
constexpr int SmallFileCount = 50;
constexpr qsizetype SmallFileSize = 1024;
constexpr qsizetype LongKeySize = 4 * 1024 * 1024;
// A run takes some 25 ms, which a shared disk's moods can move by a fifth.
constexpr int KeyRounds = 41;

// paths[i] and originals[i] belong to the same file. The folder is deleted with its QTemporaryDir,
// so each file count's files are gone before the next count's are made.
struct Files
{
    QTemporaryDir dir;
    QStringList paths;
    QList<Text> originals;
};

// Makes a single read of at most FileSize bytes. A failed open or read gives an empty text, which
// holds() then reports as a wrong file.
QByteArray readPlain(const QString& path)
{
    const int file = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
    // Left unfilled, so that the floor does not pay for zeroing bytes that read() overwrites.
    QByteArray text(FileSize, Qt::Uninitialized);
    const ssize_t read = ::read(file, text.data(), text.size());
    ::close(file);
    text.truncate(std::max<ssize_t>(read, 0));
    return text;
}

// Rewrites the file in place. A failed or short write is only reported on stderr; it is holds()
// that stops the run.
void writePlain(const QString& path, const QByteArray& text)
{
    const int file = ::open(QFile::encodeName(path).constData(), O_WRONLY | O_TRUNC | O_CREAT | O_CLOEXEC, 0644);
    if (::write(file, text.constData(), text.size()) != text.size()) {
        std::perror("write");
    }
    ::close(file);
}

// The count is the seed, so the same count gives the same bytes in every run. The size must be a
// multiple of 4, since whole 32-bit numbers are filled in: 10,240 bytes take 2,560 of them.
void makeFiles(Files& folder, int count, qsizetype size = FileSize)
{
    QRandomGenerator random(count);
    for (int i = 0; i < count; ++i) {
        Text text(size, Qt::Uninitialized);
        random.fillRange(reinterpret_cast<quint32*>(text.data()), size / 4);
        // Padded to five digits: i = 42 gives f00042.txt, so order by name is also order by
        // number.
        folder.paths.append(folder.dir.filePath(QStringLiteral("f%1.txt").arg(i, 5, 10, QLatin1Char('0'))));
        folder.originals.append(text);
        writePlain(folder.paths.constLast(), text);
    }
}

// Puts what a side left dirty on disk, untimed, so that no side pays for the
// one before it.
void settle(const Files& folder)
{
    // syncfs() takes any descriptor on the filesystem, so the folder's own will do. It writes out
    // that whole filesystem, not just these files.
    const int handle = ::open(QFile::encodeName(folder.dir.path()).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ::syncfs(handle);
    ::close(handle);
}

// False, with a word, unless every file holds what the side should have left.
bool holds(const Files& folder, const std::function<Text(const Text&)>& expected, const char* side)
{
    for (qsizetype i = 0; i < folder.paths.size(); ++i) {
        // Works from the original rather than from the file an earlier side left; for Encrypt this
        // means running the cipher again, outside the timing.
        if (readPlain(folder.paths[i]) != expected(folder.originals[i])) {
            std::printf("%s left %s wrong\n", side, qPrintable(folder.paths[i]));
            return false;
        }
    }
    return true;
}

// Wall time, so waiting for the disk counts; the steady clock is not moved when the system's time
// is set.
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
    // Must come before QApplication, which picks its platform plugin as it is constructed.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    DesktopServices desktop;
    InstallServices(desktop.services());
    Crypt window;
    window.show();
    window.findChild<KeyField*>(QStringLiteral("Text1"))->setContent(BenchKey);
    // Triggered before the lookup below, which expects to find the batch window among the main
    // window's children.
    window.findChild<QAction*>(QStringLiteral("sMultiFilez"))->trigger();
    auto* multi = window.findChild<Multi*>();
    auto* encrypt = multi->findChild<QPushButton*>(QStringLiteral("Command1"));
    auto* decrypt = multi->findChild<QPushButton*>(QStringLiteral("Command2"));
    // A box means a run that failed somewhere: it is answered, and the figures void.
    QStringList boxes;
    // A modal box runs its own event loop inside click(), where this timer still fires; without it
    // the run would wait forever for an answer.
    QTimer answerer;
    QObject::connect(&answerer, &QTimer::timeout, [&] {
        if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
            boxes.append(box->text());
            box->close();
        }
    });
    answerer.start(50);

    const auto same = [](const Text& text) { return text; };
    const auto encrypted = [](const Text& text) { return EncryptText(text, BenchKey); };
    std::printf("files of %lld bytes; medians of the rounds; ratios are times against the plain read and write\n",
                static_cast<long long>(FileSize));
    std::printf("%6s %6s %15s %22s %22s %22s\n",
                "files",
                "rounds",
                "plain r+w",
                "safe write, each",
                "batch Encrypt",
                "batch Decrypt");
    QList<QList<double>> perFile;
    for (const int count : {100, 1000, 5000}) {
        Files folder;
        makeFiles(folder, count);
        // Otherwise the first plain round would pay for writing out the new files.
        settle(folder);
        multi->findChild<FolderList*>(QStringLiteral("Dir1"))->setPath(folder.dir.path());
        // Odd numbers of rounds, so that there is a middle one: 5 for 100 and 1,000 files, 3 for
        // 5,000.
        const int rounds = count > 1000 ? 3 : 5;
        QList<double> plain, safe, encrypting, decrypting;
        bool right = true;
        // Rounds alternate, so that every side meets the same state of the machine.
        for (int round = 0; round < rounds && right; ++round) {
            plain.append(seconds([&] {
                for (const QString& path : folder.paths) {
                    writePlain(path, readPlain(path));
                }
            }));
            settle(folder);
            // Once right is false the later checks are skipped, though the round's remaining sides
            // still run; the loop then ends.
            right = right && holds(folder, same, "the plain write");
            safe.append(seconds([&] {
                for (const QString& path : folder.paths) {
                    WriteFileText(ReadFileText(path), path);
                }
            }));
            settle(folder);
            right = right && holds(folder, same, "the safe write");
            encrypting.append(seconds([&] { encrypt->click(); }));
            settle(folder);
            right = right && holds(folder, encrypted, "the Encrypt run");
            // Needs the files just as the Encrypt run left them, and puts back the originals that
            // the next round's plain write is checked against.
            decrypting.append(seconds([&] { decrypt->click(); }));
            settle(folder);
            right = right && holds(folder, same, "the Decrypt run");
        }
        if (!right || !boxes.isEmpty()) {
            std::printf("void: %s\n", qPrintable(boxes.join(QLatin1Char('\n'))));
            return 1;
        }
        const double floor = Median(plain);
        perFile.append(QList<double>());
        std::printf("%6d %6d %9.1f ms 1.00", count, rounds, floor * 1e3);
        for (const QList<double>* side : {&safe, &encrypting, &decrypting}) {
            std::printf(" %13.1f ms %5.2fx", Median(*side) * 1e3, Median(*side) / floor);
        }
        std::printf("\n");
        for (const QList<double>* side : {&plain, &safe, &encrypting, &decrypting}) {
            // Appended as plain, safe, Encrypt, Decrypt, the order in which the growth line
            // indexes them. With 50 ms for 100 files and 3,000 ms for 5,000, the times per file
            // are 0.5 and 0.6 ms, a growth of 1.20.
            perFile.last().append(Median(*side) / count);
        }
    }
    const QList<double>& first = perFile.constFirst();
    const QList<double>& last = perFile.constLast();
    std::printf("growth, time per file at 5,000 files against 100: plain %.2f, safe %.2f, Encrypt %.2f, Decrypt %.2f\n",
                last[0] / first[0],
                last[1] / first[1],
                last[2] / first[2],
                last[3] / first[3]);

    // The key is read for every file: its length must not count.
    Files small;
    makeFiles(small, SmallFileCount, SmallFileSize);
    multi->findChild<FolderList*>(QStringLiteral("Dir1"))->setPath(small.dir.path());
    Key longKey(LongKeySize, Qt::Uninitialized);
    QRandomGenerator(2).fillRange(reinterpret_cast<quint32*>(longKey.data()), LongKeySize / 4);
    auto* key = window.findChild<KeyField*>(QStringLiteral("Text1"));
    QList<double> shortRuns, longRuns;
    // Nothing is decrypted in between, so each run encrypts what the one before it left. Short and
    // long keys take turns, so that a slow spell falls on both.
    for (int round = 0; round < KeyRounds; ++round) {
        key->setContent(Key("k"));
        shortRuns.append(seconds([&] { encrypt->click(); }));
        // Setting the key stays outside the timing; only the run that uses it counts.
        key->setContent(longKey);
        longRuns.append(seconds([&] { encrypt->click(); }));
    }
    const double shortKeyTime = Median(shortRuns);
    const double longKeyTime = Median(longRuns);
    std::printf("\n%d files of %lld bytes, median of %d alternating runs\n",
                SmallFileCount,
                static_cast<long long>(SmallFileSize),
                KeyRounds);
    std::printf("%-36s %8.4f s  1.00\n", "batch Encrypt run, 1-byte key", shortKeyTime);
    // The goal is only printed: a higher ratio does not change the exit code.
    std::printf("%-36s %8.4f s  %.2f of the 1-byte key's time (goal <= 1.2)\n",
                "batch Encrypt run, 4 MB key",
                longKeyTime,
                longKeyTime / shortKeyTime);
    return 0;
}
