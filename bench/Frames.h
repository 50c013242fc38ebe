#pragma once

#include "core/Text.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QRandomGenerator>
#include <QWidget>
#include <functional>
#include <private/qguiapplication_p.h>
#include <qpa/qplatformintegration.h>

enum class Shape { Lines, OneLine };

// Text in CR LF lines of every code but 0, which Scintilla's setText would end
// at, or one line of every code but 0 and the line breaks.
inline Text SampleText(qsizetype size, Shape shape = Shape::Lines)
{
    Text text(size, Qt::Uninitialized);
    QRandomGenerator random(7);
    for (qsizetype i = 0; i < size; ++i) {
        const qsizetype column = i % 80;
        if (shape == Shape::Lines) {
            text[i] = column == 78 ? '\r' : column == 79 ? '\n' : static_cast<char>(random.bounded(32, 256));
        } else {
            const auto code = static_cast<char>(random.bounded(1, 256));
            text[i] = code == '\r' || code == '\n' ? 'x' : code;
        }
    }
    return text;
}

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
