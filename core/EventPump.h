#pragma once

#include <functional>

// Long runs hand control to the event pump now and then, so that every window
// stays live and any command can run in the middle of a run. A pump returns
// false when the run should stop because the program is ending.
using EventPump = std::function<bool()>;

// Processes all pending events of all windows; false once EndProgram() was called.
bool PumpEvents();
// Whether a long run is in one of its pumps (a modal box it opened included):
// work meant for the user's pauses waits until the loop is the user's again.
bool RunHoldsTheLoop();

// Asks every run in progress to stop at its next pump and the event loops to exit.
void EndProgram();
bool ProgramEnding();
