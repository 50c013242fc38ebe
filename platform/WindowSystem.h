#pragma once

#include <QtGlobal>

// The toolkit aborts when it finds no window system it can use. While a guard
// lives, around the making of the application object, that failure says what
// is missing and ends the program with status 1 instead.
class WindowSystemGuard
{
public:
    WindowSystemGuard();
    ~WindowSystemGuard();
    WindowSystemGuard(const WindowSystemGuard&) = delete;
    WindowSystemGuard& operator=(const WindowSystemGuard&) = delete;

private:
    QtMessageHandler m_previous;
};
