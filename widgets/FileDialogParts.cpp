#include "widgets/FileDialogParts.h"

#include <QAbstractItemView>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QFileSystemModel>
#include <QLineEdit>

namespace {

template <typename Part>
Part* part(const QFileDialog* dialog, const char* name)
{
    auto* found = dialog->findChild<Part*>(QLatin1String(name));
    if (!found) {
        qFatal("Qt's file dialog has no child \"%s\" any more", name);
    }
    return found;
}

} // namespace

namespace FileDialogParts {

QLineEdit* nameField(const QFileDialog* dialog)
{
    return part<QLineEdit>(dialog, "fileNameEdit");
}

QAbstractItemView* fileList(const QFileDialog* dialog)
{
    return part<QAbstractItemView>(dialog, "listView");
}

QDialogButtonBox* buttons(const QFileDialog* dialog)
{
    return part<QDialogButtonBox>(dialog, "buttonBox");
}

QFileSystemModel* folderModel(const QFileDialog* dialog)
{
    return part<QFileSystemModel>(dialog, "qt_filesystem_model");
}

} // namespace FileDialogParts
