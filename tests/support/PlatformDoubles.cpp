/*
 * The registry, program and desktop doubles note each request before they pass it on, decide it
 * from a list or drop it, and TestServices registers them for its lifetime.
 */
#include "tests/support/PlatformDoubles.h"

#include <QFile>
#include <QProcess>

Registry::Status
FakeRegistry::RegOpenKeyExA(Key root, const QByteArray& subKey, std::uint32_t options, Access access, Key* result)
{
    opened.append(subKey);
    return MemoryRegistry::RegOpenKeyExA(root, subKey, options, access, result);
}

bool FakeProgramStarter::StartProgram(const QByteArray& commandLine)
{
    commandLines.append(commandLine);
    const QStringList words = QProcess::splitCommand(QFile::decodeName(commandLine));
    // The program must equal an entry of installed, folder included: with "/usr/bin/vi" installed,
    // the command line "vi a.txt" fails.
    return !words.isEmpty() && installed.contains(words.constFirst());
}

void FakeShell::OpenDocument(const QString& target, QWindow* owner)
{
    targets.append(target);
    owners.append(owner);
}

TestServices::TestServices()
{
    InstallServices({&registry, &programs, &shell, &volumes});
}

TestServices::~TestServices()
{
    InstallServices({});
}
