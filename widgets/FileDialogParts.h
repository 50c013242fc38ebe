#pragma once

#include <QString>

class QAbstractItemView;
class QDialogButtonBox;
class QFileDialog;
class QFileSystemModel;
class QLineEdit;
class QTreeView;

// The child widgets of Qt's own file dialog that the program and its tests reach
// into. They are private to Qt and found by name, so a Qt release that renames
// one stops the program here with its name rather than failing quietly.
namespace FileDialogParts {

QLineEdit* nameField(const QFileDialog* dialog);
QAbstractItemView* fileList(const QFileDialog* dialog);
QDialogButtonBox* buttons(const QFileDialog* dialog);
// The model that lists the folder shown, from a thread of its own.
QFileSystemModel* folderModel(const QFileDialog* dialog);
QTreeView* detailList(const QFileDialog* dialog);

// The widest date and time of this locale, as the detail list shows it.
QString widestDate();

// Widens the dialog so that its detail list shows every column whole: Qt sizes
// the date's column for "10/29/81 02:02PM", narrower than most locales' dates.
void fitColumns(QFileDialog* dialog);

} // namespace FileDialogParts
