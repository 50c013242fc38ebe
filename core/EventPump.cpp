#include "core/EventPump.h"

#include <QCoreApplication>
#include <QScopedValueRollback>

namespace {
bool g_ending = false;
// Pumps in progress; one may run inside another.
int g_pumping = 0;
} // namespace

bool PumpEvents()
{
    if (!g_ending) {
        const QScopedValueRollback pumping(g_pumping, g_pumping + 1);
        QCoreApplication::processEvents();
    }
    return !g_ending;
}

bool RunHoldsTheLoop()
{
    return g_pumping > 0;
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
