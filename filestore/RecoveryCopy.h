#pragma once

#include "core/Text.h"
#include "filestore/Posix.h"

#include <QByteArray>
#include <QString>

// A copy of the former content of a file written in place, kept in
// RecoveryFolder() until the new content is on disk. Throws FileError, with
// nothing kept, when no copy can be made.
class RecoveryCopy
{
public:
    RecoveryCopy(const Text& content, const QString& path);
    ~RecoveryCopy();
    RecoveryCopy(const RecoveryCopy&) = delete;
    RecoveryCopy& operator=(const RecoveryCopy&) = delete;

    // Once the new content could not be written and the old one not put back.
    void keep() { m_kept = true; }
    QString path() const;

private:
    void store(const QByteArray& name, const Text& content, const QString& path);
    void remove();

    Posix::Handle m_folder;
    QByteArray m_name;
    bool m_kept = false;
};
