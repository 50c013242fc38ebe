#include "widgets/MessageBoxes.h"

#include "core/Product.h"

#include <QMessageBox>

namespace {

void showBox(
    QWidget* parent, QMessageBox::Icon icon, const QString& title, const QString& text, const QString& details = {})
{
    QMessageBox box(icon, title, text, QMessageBox::Ok, parent);
    box.setTextFormat(Qt::PlainText);
    if (!details.isEmpty()) {
        box.setDetailedText(details);
    }
    box.exec();
}

} // namespace

void ShowStopBox(QWidget* parent, const QString& title, const QString& text)
{
    showBox(parent, QMessageBox::Critical, title, text);
}

void ShowErrorBox(QWidget* parent, const QString& text, const QString& details)
{
    showBox(parent, QMessageBox::Critical, QStringLiteral("Error"), text, details);
}

void ShowPlainBox(QWidget* parent, const QString& text)
{
    showBox(parent, QMessageBox::NoIcon, QString::fromLatin1(ApplicationTitle), text);
}
