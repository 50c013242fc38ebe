#pragma once

#include <QByteArray>

// Starts a program from a command line and does not wait for it.
class ProgramStarter
{
public:
    virtual ~ProgramStarter() = default;

    // The command line is the program followed by its arguments; false when
    // the program could not be started.
    virtual bool StartProgram(const QByteArray& commandLine) = 0;
};

// Splits the command line as a shell would, without running one, and starts
// the program as a process of its own.
class DesktopProgramStarter : public ProgramStarter
{
public:
    bool StartProgram(const QByteArray& commandLine) override;
};
