#include "platform/WindowActivation.h"

#include <QEvent>
#include <QGuiApplication>
#include <QPointer>
#include <QWindow>

namespace {

// Qt's Wayland platform asks the compositor to activate the focus window
// whenever the focus moves inside it. A menu that chose the command gives the
// focus back to its own window once the compositor has closed the menu, after
// the command asked for its window: the last request wins, so the request for
// the window is made again after each of those, until the window has the focus
// or the user does something else.
class Follower : public QObject
{
public:
    explicit Follower(QWindow* window)
        : QObject(window)
        , m_window(window)
    {
        connect(qApp, &QGuiApplication::focusObjectChanged, this, &Follower::focusMoved);
        qApp->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::KeyPress || event->type() == QEvent::MouseButtonPress) {
            deleteLater();
        }
        return false;
    }

private:
    void focusMoved()
    {
        if (QGuiApplication::focusWindow() == m_window) {
            deleteLater();
        } else if (QGuiApplication::focusWindow()) {
            m_window->requestActivate();
        }
    }

    QPointer<QWindow> m_window;
};

} // namespace

void ActivateWindow(QWindow* window)
{
    window->raise();
    window->requestActivate();
    if (QGuiApplication::platformName().startsWith(QLatin1String("wayland"))
        && QGuiApplication::focusWindow() != window) {
        new Follower(window);
    }
}
