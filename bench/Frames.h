#pragma once

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QWidget>
#include <functional>
#include <private/qguiapplication_p.h>
#include <qpa/qplatformintegration.h>

// Waits for the next paint of a view and then for the X server to have it.
class FrameWatch : public QObject
{
public:
    explicit FrameWatch(QWidget* view)
        : m_view(view)
    {
        view->installEventFilter(this);
    }

    // Seconds from running command to its painted frame.
    double time(const std::function<void()>& command)
    {
        QElapsedTimer timer;
        timer.start();
        arm();
        command();
        waitForFrame(timer);
        return timer.nsecsElapsed() / 1e9;
    }

    // Forgets the frames so far, for a command timed from a start of its own.
    void arm() { m_painted = false; }

    // The first frame since arm(), and the X server has it.
    void waitForFrame(const QElapsedTimer& since)
    {
        while (!m_painted) {
            QCoreApplication::processEvents();
            if (since.elapsed() > 600'000) {
                qFatal("no frame came");
            }
        }
        // A round trip to the X server and nothing else: QGuiApplication::sync()
        // would run the event loop first, timing what the program does after the frame.
        QGuiApplicationPrivate::platformIntegration()->sync();
    }

protected:
    bool eventFilter(QObject* object, QEvent* event) override
    {
        if (object == m_view && event->type() == QEvent::Paint) {
            m_painted = true;
        }
        return false;
    }

private:
    QWidget* m_view;
    bool m_painted = false;
};
