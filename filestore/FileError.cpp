/*
 * Joins path and reason into one message, and compares file identities field by field.
 */
#include "filestore/FileError.h"

FileError::FileError(const QString& path, const QString& reason)
    : std::runtime_error((path + QStringLiteral(": ") + reason).toStdString())
    , m_path(path)
    , m_reason(reason)
{ }

bool FileIdentity::operator==(const FileIdentity& other) const
{
    // Size and time reveal a file rewritten in place.
    return device == other.device && inode == other.inode && size == other.size
        && modified.tv_sec == other.modified.tv_sec && modified.tv_nsec == other.modified.tv_nsec;
}
