#pragma once

#include <QString>
#include <ctime>
#include <stdexcept>
#include <sys/types.h>

// A failure that the store passes to its caller: a file that exists but cannot
// be opened, or a write that did not complete. Callers catch it; it never
// crosses an event handler.
class FileError : public std::runtime_error
{
public:
    FileError(const QString& path, const QString& reason);

    QString path() const { return m_path; }
    QString reason() const { return m_reason; }

private:
    QString m_path;
    QString m_reason;
};

// Which file a name stood for when it was read, and how it was: replacing it
// checks that it still is that file, unchanged.
struct FileIdentity
{
    dev_t device = 0;
    ino_t inode = 0;
    off_t size = 0;
    timespec modified{};

    bool operator==(const FileIdentity& other) const;
};
