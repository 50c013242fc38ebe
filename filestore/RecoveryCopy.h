#pragma once

#include "core/Text.h"
#include "filestore/Posix.h"

#include <QByteArray>
#include <QString>
#include <sys/stat.h>

// A copy of the former content of a file written in place, kept until the new
// content is on disk. It goes beside the file where its folder takes it, as a
// hidden file readable by the user alone, so that the content stays on the
// file's own disk; else into RecoveryFolder(). Either way the recovery folder
// holds a record of it, which the next start finds should the copy outlive
// the write. Throws FileError, with nothing kept, when no copy can be made.
class RecoveryCopy
{
public:
    // `folder` is the file's folder, open; `target` the file as it is.
    RecoveryCopy(const Text& content, const QString& path, int folder, const struct stat& target);
    ~RecoveryCopy();
    RecoveryCopy(const RecoveryCopy&) = delete;
    RecoveryCopy& operator=(const RecoveryCopy&) = delete;

    // Once the new content could not be written and the old one not put back.
    void keep() { m_kept = true; }
    QString path() const { return m_path; }

private:
    bool storeBeside(const Text& content, const struct stat& target);
    void remove();

    Posix::Handle m_records;
    // The record, locked while the write goes on, so that a start in the
    // meantime does not take the copy for one left behind.
    Posix::Handle m_record;
    QByteArray m_name;
    int m_folder;
    QByteArray m_beside;
    QString m_path;
    bool m_kept = false;
};
