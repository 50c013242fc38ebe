#include "widgets/FileList.h"

#include <QDir>

FileList::FileList(QWidget* parent)
    : QListWidget(parent)
{ }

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

void FileList::fill()
{
    clear();
    if (m_path.isEmpty()) {
        return;
    }
    // Without QDir::System, FIFOs, sockets, devices and broken links stay out;
    // without QDir::Hidden, dot files do; name filters ignore letter case.
    addItems(QDir(m_path).entryList({m_pattern}, QDir::Files, QDir::Name | QDir::IgnoreCase));
}
