#pragma once

#include <QString>

class QWindow;

// The desktop's default action for a document or a web address.
class Shell
{
public:
    virtual ~Shell() = default;

    // Hands the target over; owner is the window that a message of the
    // desktop's own belongs to.
    virtual void OpenDocument(const QString& target, QWindow* owner) = 0;
};

// The desktop's opener; a relative path counts from the root folder.
class DesktopShell : public Shell
{
public:
    void OpenDocument(const QString& target, QWindow* owner) override;
};

// Hands the target to the installed shell; what becomes of it is not looked at.
void ShellOpen(const QString& target, QWindow* owner);
