#pragma once

#include <QApplication>
#include <new>

// Runs what the user asked for; where memory runs out it has changed nothing, and a beep says so.
template <typename Action>
void RunOrBeep(Action action)
{
    try {
        action();
    } catch (const std::bad_alloc&) {
        QApplication::beep();
    }
}
