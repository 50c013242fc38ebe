/*
 * Answers a file list's questions from two icons fetched once at construction and a MIME lookup by
 * file name.
 */
#include "widgets/NameIconProvider.h"

#include <QApplication>
#include <QFileInfo>
#include <QMimeDatabase>
#include <QStyle>

NameIconProvider::NameIconProvider()
    : m_folder(QApplication::style()->standardIcon(QStyle::SP_DirIcon))
    , m_file(QApplication::style()->standardIcon(QStyle::SP_FileIcon))
{ }

QIcon NameIconProvider::icon(IconType type) const
{
    // Kinds other than File, such as Drive or Computer, get the folder icon too.
    return type == File ? m_file : m_folder;
}

QIcon NameIconProvider::icon(const QFileInfo& info) const
{
    return info.isDir() ? m_folder : m_file;
}

QString NameIconProvider::type(const QFileInfo& info) const
{
    if (info.isDir()) {
        return QStringLiteral("Folder");
    }
    const QMimeType mime = QMimeDatabase().mimeTypeForFile(info.fileName(), QMimeDatabase::MatchExtension);
    // A type without a description shows its MIME name instead.
    return mime.comment().isEmpty() ? mime.name() : mime.comment();
}
