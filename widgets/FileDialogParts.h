#pragma once

class QAbstractItemView;
class QDialogButtonBox;
class QFileDialog;
class QFileSystemModel;
class QLineEdit;

// The child widgets of Qt's own file dialog that the program and its tests reach
// into. They are private to Qt and found by name, so a Qt release that renames
// one stops the program here with its name rather than failing quietly.
namespace FileDialogParts {

QLineEdit* nameField(const QFileDialog* dialog);
QAbstractItemView* fileList(const QFileDialog* dialog);
QDialogButtonBox* buttons(const QFileDialog* dialog);
// The model that lists the folder shown, from a thread of its own.
QFileSystemModel* folderModel(const QFileDialog* dialog);

} // namespace FileDialogParts
