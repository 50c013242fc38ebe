#pragma once

#include <QByteArray>
#include <QString>
#include <QTemporaryDir>
#include <memory>
#include <sys/resource.h>

// Files for the tests, made and read without the program's own store.
namespace TestFiles {

// Every byte 0 to 255 once, shuffled, then CR LF pairs, a lone CR, a lone LF,
// NUL and code 26 in between.
QByteArray everyByte();
QByteArray randomBytes(qsizetype size, quint32 seed);
void write(const QString& path, const QByteArray& content);
QByteArray read(const QString& path);
// The names in a folder, to see that nothing was created or left behind.
QStringList names(const QString& folder);
// A FIFO or a socket at the path; false when the system refuses.
bool makeFifo(const QString& path);
bool makeSocket(const QString& path);
// The copies of former contents kept for the file, as the folder of copies
// records them, and how many copies (of any file) it records.
QList<QByteArray> recoveryCopies(const QString& path);
qsizetype recoveryCount();
// Removes every kept copy, wherever it lies, and their records.
void removeRecoveryCopies();

} // namespace TestFiles

// While it lives, file access of the calling thread is checked as for an
// ordinary user: as root it takes the file-system identity of nobody (and so
// loses the right to pass over permissions), with a state folder of its own;
// anyone else is an ordinary user already.
class AsOrdinaryUser
{
public:
    static constexpr uid_t Nobody = 65534;

    AsOrdinaryUser();
    ~AsOrdinaryUser();
    AsOrdinaryUser(const AsOrdinaryUser&) = delete;
    AsOrdinaryUser& operator=(const AsOrdinaryUser&) = delete;

private:
    int m_previous = -1;
    std::unique_ptr<QTemporaryDir> m_state;
    QByteArray m_previousState;
};

// While it lives, the process may take only so much more address space than it
// holds now: a large allocation then fails as it would with memory short.
class MemoryLimit
{
public:
    explicit MemoryLimit(qsizetype headroom);
    ~MemoryLimit();
    MemoryLimit(const MemoryLimit&) = delete;
    MemoryLimit& operator=(const MemoryLimit&) = delete;

private:
    rlimit m_previous{};
};

// A folder where no file can grow past Capacity bytes: a small tmpfs mounted
// there (root only), or a limit on the size of any file this process writes,
// with SIGXFSZ ignored so that writes past it fail with EFBIG; that limit also
// on a ramfs (root only), which reserves no space ahead of a write.
class SmallFileSystem
{
public:
    enum class Kind { Tmpfs, FileSizeLimit, RamfsWithSizeLimit };
    static constexpr qsizetype Capacity = 64 * 1024;

    explicit SmallFileSystem(Kind kind);
    ~SmallFileSystem();
    SmallFileSystem(const SmallFileSystem&) = delete;
    SmallFileSystem& operator=(const SmallFileSystem&) = delete;

    // Empty when the system refused; reason() says why.
    QString path() const { return m_ready ? m_dir.path() : QString(); }
    QString reason() const { return m_reason; }

private:
    QTemporaryDir m_dir;
    bool m_ready = false;
    bool m_mounted = false;
    bool m_limited = false;
    QString m_reason;
    rlimit m_previousLimit{};
    void (*m_previousHandler)(int) = nullptr;
};
