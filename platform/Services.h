#pragma once

#include "platform/DesktopRegistry.h"
#include "platform/ProgramStarter.h"
#include "platform/Shell.h"
#include "platform/Volumes.h"

// The platform services the program uses, chosen once at start: the program
// installs the desktop's own, tests install their doubles.
struct PlatformServices
{
    Registry* registry = nullptr;
    ProgramStarter* programs = nullptr;
    Shell* shell = nullptr;
    VolumeSource* volumes = nullptr;
};

// The services installed; installing none before use is a fault of the program.
const PlatformServices& Services();
void InstallServices(const PlatformServices& services);

// Owns this desktop's services for as long as the program runs.
class DesktopServices
{
public:
    PlatformServices services() { return {&m_registry, &m_programs, &m_shell, &m_volumes}; }

private:
    DesktopRegistry m_registry;
    ProcessStarter m_programs;
    DesktopShell m_shell;
    SystemVolumes m_volumes;
};
