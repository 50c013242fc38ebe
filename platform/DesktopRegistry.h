#pragma once

#include "platform/MemoryRegistry.h"
#include "platform/ProgramSearch.h"

// Where the system information viewer's command line is registered.
inline constexpr char SysInfoKeyName[] = "SOFTWARE\\Microsoft\\Shared Tools\\MSINFO";
inline constexpr char SysInfoValueName[] = "PATH";

// The path of the first viewer found in the folders; empty when there is none.
QByteArray FindSysInfoViewer(const QList<QByteArray>& folders);

// What this desktop's registry holds: under HKEY_LOCAL_MACHINE, the value
// "PATH" of "SOFTWARE\Microsoft\Shared Tools\MSINFO" names the command line of
// the viewer found in the folders, when there is one, and nothing else is there.
class DesktopRegistry : public MemoryRegistry
{
public:
    explicit DesktopRegistry(const QList<QByteArray>& folders = SearchFolders());
};
