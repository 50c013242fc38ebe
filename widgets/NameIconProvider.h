#pragma once

#include <QAbstractFileIconProvider>
#include <QIcon>

// Icons and type names for a file list, found from the kind of entry and its
// name alone. Qt's own provider guesses a file's type from its content, which
// reads every file of a folder the moment the folder is listed.
class NameIconProvider : public QAbstractFileIconProvider
{
public:
    // Made in the GUI thread; the file list asks from a thread of its own.
    NameIconProvider();

    QIcon icon(IconType type) const override;
    QIcon icon(const QFileInfo& info) const override;
    QString type(const QFileInfo& info) const override;

private:
    QIcon m_folder;
    QIcon m_file;
};
