/*
 * Passes targets to the installed shell, whose desktop version turns loosely typed input into a
 * URL for Qt.
 */
#include "platform/Shell.h"

#include "platform/Services.h"

#include <QDesktopServices>
#include <QDir>
#include <QUrl>

void DesktopShell::OpenDocument(const QString& target, QWindow*)
{
    QDesktopServices::openUrl(QUrl::fromUserInput(target, QDir::rootPath()));
}

void ShellOpen(const QString& target, QWindow* owner)
{
    Services().shell->OpenDocument(target, owner);
}
