/*
 * Shows one-button message boxes: the three public calls choose the icon, title and details and
 * pass them to showBox, which waits either in the box's own exec or in a local event loop.
 */
#include "widgets/MessageBoxes.h"

#include "core/EventPump.h"
#include "core/Product.h"

#include <QEventLoop>
#include <QMessageBox>

namespace {

void showBox(QWidget* parent,
             QMessageBox::Icon icon,
             const QString& title,
             const QString& text,
             const QString& details,
             BoxWait wait)
{
    QMessageBox box(icon, title, text, QMessageBox::Ok, parent);
    // Qt would otherwise guess the format, and a message with tags in it could show as rich text.
    box.setTextFormat(Qt::PlainText);
    if (!details.isEmpty()) {
        box.setDetailedText(details);
    }
    if (wait == BoxWait::Modal) {
        box.exec();
        return;
    }
    // A loop started once the program ends would never be left.
    if (ProgramEnding()) {
        // The box is dropped unseen here, and the caller goes on at once.
        return;
    }
    // A message box makes itself modal unless told otherwise.
    box.setWindowModality(Qt::NonModal);
    QEventLoop loop;
    QObject::connect(&box, &QDialog::finished, &loop, &QEventLoop::quit);
    box.show();
    // show returns at once and the box lives on this stack frame, so the loop must hold the call
    // until finished fires.
    loop.exec(QEventLoop::DialogExec);
}

} // namespace

void ShowStopBox(QWidget* parent, const QString& title, const QString& text, BoxWait wait)
{
    showBox(parent, QMessageBox::Critical, title, text, {}, wait);
}

void ShowErrorBox(QWidget* parent, const QString& text, const QString& details, BoxWait wait)
{
    showBox(parent, QMessageBox::Critical, QStringLiteral("Error"), text, details, wait);
}

void ShowPlainBox(QWidget* parent, const QString& text, BoxWait wait)
{
    showBox(parent, QMessageBox::NoIcon, QString::fromLatin1(ApplicationTitle), text, {}, wait);
}
