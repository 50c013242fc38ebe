/*
 * Reads a folder with the POSIX directory calls and lists its matching files by a readable form of
 * their names. Setting the path or the pattern empties the list and reads the folder anew, even if
 * the value is the same. Each item carries its name twice: as the text shown and as the raw bytes.
 */
#include "widgets/FileList.h"

#include <QFile>
#include <algorithm>
#include <dirent.h>
#include <fcntl.h>
#include <fnmatch.h>
#include <sys/stat.h>

namespace {

constexpr int NameRole = Qt::UserRole;

// The length of the valid UTF-8 sequence at the start of the bytes, or 0.
qsizetype validSequence(const char* bytes, qsizetype available)
{
    const auto lead = uchar(bytes[0]);
    // The lead byte's high bits give the length: 0xC3 >> 5 is 6, so two bytes. A continuation byte
    // such as 0xA9 fits no case and gives 0.
    const qsizetype length = lead < 0x80 ? 1 : lead >> 5 == 6 ? 2 : lead >> 4 == 14 ? 3 : lead >> 3 == 30 ? 4 : 0;
    if (length == 0 || length > available) {
        return 0;
    }
    const QByteArray sequence(bytes, length);
    // Overlong forms and surrogates do not come back the same.
    return QString::fromUtf8(sequence).toUtf8() == sequence ? length : 0;
}

struct Entry
{
    QString shown;
    QByteArray name;
};

} // namespace

QString ReadableName(const QByteArray& name)
{
    QString readable;
    for (qsizetype at = 0; at < name.size();) {
        const qsizetype length = validSequence(name.constData() + at, name.size() - at);
        if (length > 0) {
            readable += QString::fromUtf8(name.constData() + at, length);
            at += length;
        } else {
            // Only this byte is escaped and the next one is tried afresh: the bytes 61 FF 62
            // become a\xFFb.
            readable += QStringLiteral("\\x")
                + QString::number(uchar(name[at]), 16).rightJustified(2, QLatin1Char('0')).toUpper();
            ++at;
        }
    }
    return readable;
}

FileList::FileList(QWidget* parent)
    : QListWidget(parent)
{
    setTextElideMode(Qt::ElideMiddle);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
}

void FileList::setPath(const QString& path)
{
    m_path = path;
    fill();
}

void FileList::setPattern(const QString& pattern)
{
    m_pattern = pattern;
    fill();
}

QStringList FileList::entries() const
{
    QStringList names;
    for (int i = 0; i < count(); ++i) {
        names.append(item(i)->text());
    }
    return names;
}

QList<QByteArray> FileList::nativeEntries() const
{
    QList<QByteArray> names;
    for (int i = 0; i < count(); ++i) {
        names.append(item(i)->data(NameRole).toByteArray());
    }
    return names;
}

void FileList::fill()
{
    clear();
    DIR* folder = m_path.isEmpty() ? nullptr : ::opendir(QFile::encodeName(m_path).constData());
    if (!folder) {
        return;
    }
    // Read by their bytes, so that no name is lost to its encoding. Only
    // regular files and links to them: FIFOs, sockets, devices and broken
    // links stay out, and so do dot files.
    const QByteArray pattern = QFile::encodeName(m_pattern);
    QList<Entry> found;
    while (const dirent* entry = ::readdir(folder)) {
        const QByteArray name(entry->d_name);
        struct stat status;
        // With flags of 0 fstatat follows links, so a link counts as what it points to and a
        // broken one fails. The name is looked up relative to the open folder.
        if (name.startsWith('.') || ::fnmatch(pattern.constData(), name.constData(), FNM_CASEFOLD) != 0
            || ::fstatat(::dirfd(folder), name.constData(), &status, 0) != 0 || !S_ISREG(status.st_mode)) {
            continue;
        }
        found.append({ReadableName(name), name});
    }
    ::closedir(folder);
    std::sort(found.begin(), found.end(), [](const Entry& a, const Entry& b) {
        const int order = a.shown.compare(b.shown, Qt::CaseInsensitive);
        // Names that differ only in case, such as a and A, are ordered by their bytes, so the
        // order does not depend on readdir.
        return order != 0 ? order < 0 : a.name < b.name;
    });
    for (const Entry& entry : found) {
        auto* item = new QListWidgetItem(entry.shown, this);
        // The text cannot be turned back into the bytes: a name that spells out \xFF looks the
        // same as one holding that byte.
        item->setData(NameRole, entry.name);
        item->setToolTip(entry.shown);
    }
}
