#pragma once

#include <thread>

// The toolkit reads the system's font configuration the first time a window
// measures text, and that takes longer than building the rest of the main
// window. The returned thread reads it beside the start instead; it needs
// nothing of the toolkit, so it may run before the application object exists,
// and the toolkit later finds the configuration in place. It is not joinable
// when it could not be started.
std::jthread PreloadFontConfiguration();
