#pragma once

#include <QDeadlineTimer>
#include <QGuiApplication>
#include <QPoint>
#include <QStyleHints>

// Tells a third click from a click: a press soon after a double click and near it.
class TripleClick
{
public:
    void doubleClicked(const QPoint& point)
    {
        m_point = point;
        m_deadline.setRemainingTime(QGuiApplication::styleHints()->mouseDoubleClickInterval());
    }
    // Whether this press is the third click; after it a click is a click again.
    bool isThirdClick(const QPoint& point)
    {
        const bool third = !m_deadline.hasExpired()
            && (point - m_point).manhattanLength() < QGuiApplication::styleHints()->startDragDistance();
        m_deadline = QDeadlineTimer();
        return third;
    }

private:
    QPoint m_point;
    QDeadlineTimer m_deadline;
};
