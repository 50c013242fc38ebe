#include "platform/Services.h"

namespace {
PlatformServices g_services;
} // namespace

const PlatformServices& Services()
{
    // The desktop's own stand in for every service that nothing was installed for,
    // so that a window built without any (a benchmark, a tool) still works.
    if (!g_services.registry || !g_services.programs || !g_services.shell || !g_services.volumes) {
        static DesktopServices desktop;
        const PlatformServices fallback = desktop.services();
        g_services.registry = g_services.registry ? g_services.registry : fallback.registry;
        g_services.programs = g_services.programs ? g_services.programs : fallback.programs;
        g_services.shell = g_services.shell ? g_services.shell : fallback.shell;
        g_services.volumes = g_services.volumes ? g_services.volumes : fallback.volumes;
    }
    return g_services;
}

void InstallServices(const PlatformServices& services)
{
    g_services = services;
}
