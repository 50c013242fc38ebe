#include "forms/batch/BatchRun.h"

#include "platform/Paths.h"

#include <QFile>
#include <cerrno>
#include <new>
#include <sys/stat.h>

namespace {

// Longer texts are skipped while "Exclude Large Files" is checked.
constexpr qsizetype LargeFileLimit = 32768;
// Files a failure report names in its box; the rest are in its details.
constexpr qsizetype FailuresShown = 10;
// A file that may take longer to read and convert than a converted file may
// wait to be put in place.
constexpr qsizetype LongText = 4 * 1024 * 1024;
constexpr auto HandOverInterval = std::chrono::milliseconds(20);

// A folder that is no longer there, as against one that cannot be opened.
bool isGone(const QString& path)
{
    struct stat status;
    return ::stat(QFile::encodeName(path).constData(), &status) != 0 && (errno == ENOENT || errno == ENOTDIR);
}

std::unique_ptr<Folder> openFolder(const QString& path)
{
    try {
        return std::make_unique<Folder>(path);
    } catch (const FileError&) {
        // A folder gone is a folder whose files are all gone.
        if (isGone(path)) {
            return nullptr;
        }
        throw;
    }
}

} // namespace

BatchRun::BatchRun(const QString& folder, TextCipher cipher, const QString& noKeyMessage, BatchRunView& view)
    : m_path(folder)
    , m_prefix(FolderPrefix(folder))
    , m_cipher(cipher)
    , m_noKeyMessage(noKeyMessage)
    , m_view(view)
    , m_folder(openFolder(folder))
{
    // Whenever events are handled, in the cipher's pumps or while a box holds
    // the run, the files converted so far are put in place soon.
    m_handOver.setInterval(HandOverInterval);
    m_handOver.callOnTimeout([this] {
        if (m_folder) {
            m_folder->commitDue();
        }
    });
}

BatchRun::~BatchRun() = default;

QList<BatchReport> BatchRun::run(const QList<BatchEntry>& entries, const EventPump& pump)
{
    m_handOver.start();
    bool whole = true;
    for (qsizetype i = 0; i < entries.size() && whole; ++i) {
        whole = !m_view.stopRequested() && convertFile(entries, i, pump);
    }
    // However the run ended, what it converted is put in place.
    m_handOver.stop();
    commit();
    return reports(entries.size(), whole);
}

bool BatchRun::convertFile(const QList<BatchEntry>& entries, qsizetype index, const EventPump& pump)
{
    const BatchEntry& entry = entries[index];
    const QString path = m_prefix + entry.shown;
    m_view.showFile(entry.shown);
    QByteArray name;
    FileIdentity identity;
    try {
        name = m_folder ? m_folder->fileOf(entry.name) : QByteArray();
        if (name.isEmpty()) {
            // The box holds the run; what it converted so far is in place meanwhile.
            commit();
            QString message = QStringLiteral("Cannot find required file: ") + path;
            const qsizetype after = entries.size() - index - 1;
            // A folder emptied under the run is told once, not once a file.
            m_told = after > 0 && allGoneFrom(entries, index + 1);
            if (m_told) {
                message += (after == 1 ? QStringLiteral(", nor the file listed after it.")
                                       : QStringLiteral(", nor any of the %1 files listed after it.").arg(after))
                    + QStringLiteral(" The run ends here: %1 of the %2 listed files were converted.")
                          .arg(m_converted)
                          .arg(entries.size());
            }
            m_view.holdWithError(message);
            m_view.showSize(0);
            return !m_told && !m_view.stopRequested();
        }
        identity = m_folder->identityOf(name);
    } catch (const FileError& error) {
        fail(path, error.reason());
        return true;
    }
    const std::pair<quint64, quint64> file{identity.device, identity.inode};
    if (m_files.contains(file) || m_written.contains(name)) {
        fail(path, QStringLiteral("Another name of a file this run took already; left alone"));
        return true;
    }
    m_files.insert(file);
    // A file already too large on disk is not read whole only to be skipped.
    if (excluded(identity.size)) {
        return true;
    }
    // Reading and converting a long file may take longer than the files
    // before it may wait: they are handed over before its turn goes on.
    if (identity.size >= LongText) {
        m_folder->commitLater();
    }
    Text text;
    try {
        text = m_folder->read(name, &identity);
    } catch (const FileError& error) {
        // Counts as empty: shown as 0, not written, and reported at the end.
        fail(path, error.reason());
    }
    if (excluded(text.size())) {
        return true;
    }
    m_view.showSize(text.size());
    if (text.isEmpty()) {
        return true;
    }
    return convertAndWrite(text, name, identity, path, pump);
}

bool BatchRun::excluded(qint64 size) const
{
    return size > LargeFileLimit && m_view.excludesLargeFiles();
}

// Converts the text with the key as it stands now and writes it back over the
// file it was read from, if that still is as it was read, once its group is
// full; false when the run must stop.
bool BatchRun::convertAndWrite(
    const Text& text, const QByteArray& name, const FileIdentity& identity, const QString& path, const EventPump& pump)
{
    const Key key = m_view.currentKey();
    if (key.isEmpty()) {
        m_stopped = m_noKeyMessage;
        return false;
    }
    Text converted;
    try {
        converted = m_cipher(text, key, pump);
    } catch (const std::bad_alloc&) {
        fail(path, QStringLiteral("Not enough memory to convert the file"));
        return true;
    }
    // A conversion cut short by the program's end gives nothing to write.
    if (converted.size() != text.size()) {
        return false;
    }
    try {
        m_folder->replaceLater(converted, name, identity);
        m_written.insert(name);
        m_waiting.insert(name, path);
    } catch (const FileError& error) {
        fail(path, error.reason());
    }
    if (m_folder->groupFull()) {
        m_folder->commitLater();
    }
    return true;
}

bool BatchRun::allGoneFrom(const QList<BatchEntry>& entries, qsizetype index) const
{
    for (qsizetype i = index; i < entries.size(); ++i) {
        try {
            if (m_folder && !m_folder->fileOf(entries[i].name).isEmpty()) {
                return false;
            }
        } catch (const FileError&) {
            // There, though no file the run would convert.
            return false;
        }
    }
    return true;
}

void BatchRun::commit()
{
    if (!m_folder) {
        return;
    }
    m_folder->commit([&](const QByteArray& name, const FileError* failure) {
        const QString path = m_waiting.take(name);
        if (failure) {
            fail(path, failure->reason());
            return;
        }
        ++m_converted;
        // The new file is not to be taken again under another name; one gone
        // already has none.
        try {
            const FileIdentity now = m_folder->identityOf(name);
            m_files.insert({now.device, now.inode});
        } catch (const FileError&) { }
    });
}

void BatchRun::fail(const QString& path, const QString& reason)
{
    m_failures.append(path + QStringLiteral(": ") + reason);
}

QList<BatchReport> BatchRun::reports(qsizetype listed, bool whole) const
{
    QList<BatchReport> boxes;
    // A run that stops early says what it did, so that nobody converts the
    // same files twice by running it again.
    if (!whole && !m_told) {
        const QString summary = QStringLiteral("The run stopped before its end: %1 of the %2 listed files were "
                                               "converted, and the others were left as they were.")
                                    .arg(m_converted)
                                    .arg(listed);
        boxes.append({m_stopped.isEmpty() ? summary : m_stopped + QStringLiteral("\n\n") + summary, {}});
    }
    // The files it could not convert: the first few in the box itself, and all
    // of them behind its details, so that a long list never outgrows the screen.
    if (!m_failures.isEmpty()) {
        QString text = QStringLiteral("These files could not be converted and were left as they were:\n\n")
            + m_failures.mid(0, FailuresShown).join(QLatin1Char('\n'));
        QString details;
        if (m_failures.size() > FailuresShown) {
            text += QStringLiteral("\n... and %1 more.").arg(m_failures.size() - FailuresShown);
            details = m_failures.join(QLatin1Char('\n'));
        }
        boxes.append({text, details});
    }
    return boxes;
}
