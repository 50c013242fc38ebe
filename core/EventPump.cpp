#include "core/EventPump.h"

#include <QCoreApplication>

namespace {
bool g_ending = false;
} // namespace

bool PumpEvents()
{
    if (!g_ending) {
        QCoreApplication::processEvents();
    }
    return !g_ending;
}

void EndProgram()
{
    g_ending = true;
    // Leaves every running event loop, the nested ones of modal boxes included;
    // unlike quit(), exit() does so even before exec() has been entered.
    QCoreApplication::exit(0);
}

bool ProgramEnding()
{
    return g_ending;
}
