#pragma once

#include "core/Text.h"
#include "core/TextPieces.h"
#include "filestore/FileError.h"

#include <QByteArray>
#include <QString>
#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <thread>
#include <utility>
#include <vector>

// One folder, opened once: its files are read and replaced by the bytes of
// their names, never through a link, so a folder renamed or a link swapped in
// during a batch run cannot lead it elsewhere. While it is open no other
// Folder of the same folder can be, in any process, so that two batch runs
// never convert one folder's files together.
class Folder
{
public:
    // Throws FileError when the folder cannot be opened, or when another
    // Folder has it open.
    explicit Folder(const QString& path);
    ~Folder();
    Folder(const Folder&) = delete;
    Folder& operator=(const Folder&) = delete;

    // The name of the regular file in this folder that the entry stands for:
    // the entry itself, or the file a link leads to. Empty when the entry is
    // missing; throws FileError when it is no regular file of this folder.
    QByteArray fileOf(const QByteArray& name) const;
    // The identity of the regular file of that name, without following a link.
    FileIdentity identityOf(const QByteArray& name) const;
    // The file's whole content, and its identity as read.
    Text read(const QByteArray& name, FileIdentity* identity) const;
    // Replaces the content of the file read, if it still is that file and
    // unchanged, as WriteFileText() would; else leaves it as it is now. The
    // new content may wait in a new file until commit(), so that a group of
    // files shares one sync; a file that takes no rename is written in place
    // at once. Throws FileError for what fails now.
    void replaceLater(const Text& text, const QByteArray& name, const FileIdentity& identity);
    // True once enough files wait to share a sync.
    bool groupFull() const;
    // Hands the waiting files over as commitLater() does once the first of
    // them has waited its time, so that each is in place soon after its
    // conversion; never waits for a group still being put in place.
    void commitDue();
    // Hands the waiting files to a thread of their own, which syncs them
    // together, renames each over its file if that still is the file read,
    // and syncs the folder, while the caller goes on.
    void commitLater();
    // Commits the waiting files and waits until every file handed over is in
    // place. Then done hears of each file given since the last commit(), with
    // its failure or null; a failed file is left as it is now.
    using Done = std::function<void(const QByteArray& name, const FileError* failure)>;
    void commit(const Done& done);

private:
    struct Waiting;
    using Group = std::vector<std::unique_ptr<Waiting>>;

    // The path of an entry, for messages.
    QString pathOf(const QByteArray& name) const;

    static void putInPlace(int folder, Group& group);
    // Waits for the group being put in place and keeps what became of it.
    void finishCommitting();

    QString m_path;
    QByteArray m_canonical;
    int m_handle = -1;
    Group m_waiting;
    qsizetype m_waitingBytes = 0;
    std::chrono::steady_clock::time_point m_firstWaiting;
    // The group that m_committer puts in place, and what became of the files
    // of the groups before it.
    Group m_committing;
    std::thread m_committer;
    std::atomic<bool> m_committed{true};
    std::vector<std::pair<QByteArray, std::optional<FileError>>> m_outcomes;
};
