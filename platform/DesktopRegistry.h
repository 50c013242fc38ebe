#pragma once

#include "platform/MemoryRegistry.h"

#include <QStringList>

// Where the system information viewer's command line is registered.
inline constexpr char SysInfoKeyName[] = "SOFTWARE\\Microsoft\\Shared Tools\\MSINFO";
inline constexpr char SysInfoValueName[] = "PATH";

// The full path of the first viewer found in the folders, or on PATH when none
// are given; empty when there is none.
QString FindSysInfoViewer(const QStringList& folders = {});

// What this desktop's registry holds: under HKEY_LOCAL_MACHINE, the value
// "PATH" of "SOFTWARE\Microsoft\Shared Tools\MSINFO" names the command line of
// the viewer found, when there is one, and nothing else is there.
class DesktopRegistry : public MemoryRegistry
{
public:
    explicit DesktopRegistry(const QStringList& folders = {});
};
