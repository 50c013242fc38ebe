#pragma once

#include "cipher/Cipher.h"
#include "filestore/FileStore.h"

#include <QHash>
#include <QList>
#include <QSet>
#include <QStringList>
#include <QTimer>
#include <memory>
#include <utility>

// What a batch run asks of the window that shows it: its controls as they
// stand when each file's turn comes, and its boxes, which hold the run.
class BatchRunView
{
public:
    virtual ~BatchRunView() = default;
    virtual void showFile(const QString& name) = 0;
    virtual void showSize(qsizetype size) = 0;
    virtual bool excludesLargeFiles() const = 0;
    virtual Key currentKey() const = 0;
    // Shows an Error box that holds the run until it is answered.
    virtual void holdWithError(const QString& message) = 0;
    // True once the run must stop: its window was closed or the program ends.
    virtual bool stopRequested() const = 0;
};

// One entry of the file list: its name as shown and as the bytes to open it by.
struct BatchEntry
{
    QString shown;
    QByteArray name;
};

// A box the window shows once the run is over.
struct BatchReport
{
    QString text;
    QString details;

    bool operator==(const BatchReport& other) const = default;
};

// One batch run over the entries of one folder: what it converts, skips,
// reports and stops on. The folder is opened once when the run starts and the
// run keeps it, whatever happens to its path.
class BatchRun
{
public:
    BatchRun(const QString& folder, TextCipher cipher, const QString& noKeyMessage, BatchRunView& view);
    ~BatchRun();

    // Converts each entry in turn, then puts every converted file in place.
    // Returns the boxes to show at the end: why the run stopped before its
    // end, if it did, and the files it could not convert.
    QList<BatchReport> run(const QList<BatchEntry>& entries, const EventPump& pump);
    // Puts every file converted so far in place, as while a box holds the run.
    void commit();

    qsizetype converted() const { return m_converted; }

private:
    // One file's turn; false when the run must stop after it.
    bool convertFile(const QList<BatchEntry>& entries, qsizetype index, const EventPump& pump);
    bool excluded(qint64 size) const;
    bool convertAndWrite(const Text& text,
                         const QByteArray& name,
                         const FileIdentity& identity,
                         const QString& path,
                         const EventPump& pump);
    // Whether none of the entries from this index on is in the folder any more.
    bool allGoneFrom(const QList<BatchEntry>& entries, qsizetype index) const;
    void fail(const QString& path, const QString& reason);
    QList<BatchReport> reports(qsizetype listed, bool whole) const;

    const QString m_path;
    const QString m_prefix;
    const TextCipher m_cipher;
    const QString m_noKeyMessage;
    BatchRunView& m_view;
    // Null when the folder could not be opened because it is gone.
    std::unique_ptr<Folder> m_folder;
    // The files already visited, by device and inode, and the names written:
    // a second name of a file is left alone, and a file converted once.
    QSet<std::pair<quint64, quint64>> m_files;
    QSet<QByteArray> m_written;
    // The files whose new content waits for the group's commit, by name, with
    // the paths that messages name them by.
    QHash<QByteArray, QString> m_waiting;
    qsizetype m_converted = 0;
    QStringList m_failures;
    // Why the run stopped before its end, where a box says so.
    QString m_stopped;
    // A box already told the user why the run ends, and said how far it went.
    bool m_told = false;
    QTimer m_handOver;
};
