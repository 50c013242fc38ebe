#pragma once

#include "core/Text.h"

#include <QString>
#include <functional>
#include <stdexcept>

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

// Shows the message about a file that cannot be found; the forms pass the Error box.
using MissingFileReport = std::function<void(const QString& message)>;

// True for a regular file, or a link to one, whose name does not start with a
// dot (hidden). Folders, FIFOs, sockets and devices are no files here.
bool FileExists(const QString& path);

// The file's whole content. A missing file is reported through reportMissing
// with "Cannot find required file: " and the path, and reads as the empty text;
// a file that exists but cannot be opened or read whole throws FileError.
Text ReadFileText(const QString& path, const MissingFileReport& reportMissing = {});

// Replaces the file's whole content by the text, and nothing else: no line end
// is added. A link is written through to its target; the target keeps its
// owner and mode. Throws FileError when the text could not be stored: a
// read-only file (also for root), a missing folder, a full disk. The old
// content then stays whole, except where the folder takes no new file and the
// file is written in place.
void WriteFileText(const Text& text, const QString& path);
