#include "tests/support/FileDialogs.h"

#include "tests/support/ModalAnswerer.h"
#include "widgets/FileDialogParts.h"

#include <QApplication>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

namespace FileDialogs {

void answerNext(ModalAnswerer& boxes, const std::optional<QString>& path, const std::function<void(QFileDialog*)>& look)
{
    boxes.onNext([path, look](QWidget* widget) {
        auto* dialog = qobject_cast<QFileDialog*>(widget);
        QVERIFY2(dialog, "a file dialog was expected");
        look(dialog);
        if (path) {
            typeInto(dialog, *path);
        }
        // A dialog that did not take the name must not hold the test.
        cancel(dialog);
    });
}

// Without the focus, the dialog takes a file it highlights for the name typed, and rewrites the field.
void focus(QLineEdit* field)
{
    QApplication::setActiveWindow(field->window());
    field->setFocus();
    QTRY_VERIFY(field->hasFocus());
}

void typeInto(QFileDialog* dialog, const QString& path)
{
    auto* name = FileDialogParts::nameField(dialog);
    focus(name);
    // Pasted whole: typed key by key, the name's completion list would take the Enter.
    name->setText(path);
    QTest::keyClick(name, Qt::Key_Return);
}

void cancel(QFileDialog* dialog)
{
    if (dialog->isVisible()) {
        FileDialogParts::buttons(dialog)->button(QDialogButtonBox::Cancel)->click();
    }
}

} // namespace FileDialogs
