#include "platform/Services.h"

#include <QtGlobal>

namespace {
PlatformServices g_services;
} // namespace

const PlatformServices& Services()
{
    if (!g_services.registry || !g_services.programs || !g_services.shell || !g_services.volumes) {
        qFatal("No platform services are installed");
    }
    return g_services;
}

void InstallServices(const PlatformServices& services)
{
    g_services = services;
}
