#pragma once

#include <QString>
#include <functional>
#include <optional>

class ModalAnswerer;
class QFileDialog;
class QLineEdit;

// The program's file dialog, answered as a user would.
namespace FileDialogs {

// Answers the next file dialog: puts the path into its file name field and
// presses Enter; with no path, presses Cancel. look sees the dialog first.
void answerNext(
    ModalAnswerer& boxes,
    const std::optional<QString>& path,
    const std::function<void(QFileDialog*)>& look = [](QFileDialog*) {});
// Gives the field the focus, where a user's keys go.
void focus(QLineEdit* field);
void typeInto(QFileDialog* dialog, const QString& path);
// Presses Cancel where the dialog still shows.
void cancel(QFileDialog* dialog);

} // namespace FileDialogs
