#pragma once

#include "platform/DesktopRegistry.h"
#include "platform/ProgramStarter.h"
#include "platform/Shell.h"
#include "platform/Volumes.h"

// The platform services the program uses, chosen once at start: the program
// installs the desktop's own, tests install their doubles. Each interface has
// its desktop implementation, Desktop<Interface>, and a test double,
// Fake<Interface>; their methods are named in PascalCase after the call of the
// platform that they stand for.
struct PlatformServices
{
    Registry* registry = nullptr;
    ProgramStarter* programs = nullptr;
    Shell* shell = nullptr;
    VolumeSource* volumes = nullptr;
};

// The services installed; the desktop's own for those not installed.
const PlatformServices& Services();
void InstallServices(const PlatformServices& services);

// Owns this desktop's services for as long as the program runs.
class DesktopServices
{
public:
    PlatformServices services() { return {&m_registry, &m_programs, &m_shell, &m_volumes}; }

private:
    DesktopRegistry m_registry;
    DesktopProgramStarter m_programs;
    DesktopShell m_shell;
    DesktopVolumeSource m_volumes;
};
