#include "appearance/FontPreload.h"

#include <fontconfig/fontconfig.h>

std::jthread PreloadFontConfiguration()
{
    return std::jthread([] { FcInit(); });
}
