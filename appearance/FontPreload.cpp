#include "appearance/FontPreload.h"

#include <clocale>
#include <cstdlib>
#include <exception>
#include <fontconfig/fontconfig.h>
#include <string>

namespace {

// The toolkit's start takes the launcher's startup id out of the environment,
// moving every variable after it while the thread may be reading them; put
// last, its going moves none.
void putStartupIdLast()
{
    const char* name = "DESKTOP_STARTUP_ID";
    if (const char* id = std::getenv(name)) {
        const std::string value = id;
        ::unsetenv(name);
        ::setenv(name, value.c_str(), 1);
    }
}

} // namespace

std::jthread PreloadFontConfiguration()
{
    // The toolkit's start sets the locale from the environment, by which the
    // configuration's numbers are read; set first, it stays as it is while
    // the thread reads them.
    std::setlocale(LC_ALL, "");
    putStartupIdLast();
    try {
        return std::jthread([] { FcInit(); });
    } catch (const std::exception&) {
        // The toolkit reads the configuration itself then.
        return {};
    }
}
