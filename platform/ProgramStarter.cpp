#include "platform/ProgramStarter.h"

#include "platform/CommandLine.h"
#include "platform/ProgramSearch.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

// Starts the program as a grandchild, which the system adopts, so that it
// runs on its own and leaves nothing to wait for. The path and arguments go
// to the system as bytes. False when it could not start: the grandchild
// writes its error into a pipe that a successful start closes unwritten.
bool startDetached(const QByteArray& path, const QList<QByteArray>& arguments)
{
    std::vector<char*> argv;
    for (const QByteArray& argument : arguments) {
        argv.push_back(const_cast<char*>(argument.constData()));
    }
    argv.push_back(nullptr);
    int report[2];
    if (::pipe2(report, O_CLOEXEC) != 0) {
        return false;
    }
    const pid_t child = ::fork();
    if (child == 0) {
        // Only calls that are safe between fork and exec from here on.
        ::setsid();
        const pid_t grandchild = ::fork();
        if (grandchild == 0) {
            ::execv(path.constData(), argv.data());
        }
        if (grandchild <= 0) {
            const int error = errno;
            [[maybe_unused]] const ssize_t written = ::write(report[1], &error, sizeof error);
        }
        ::_exit(0);
    }
    ::close(report[1]);
    if (child < 0) {
        ::close(report[0]);
        return false;
    }
    int error = 0;
    ssize_t got = 0;
    do {
        got = ::read(report[0], &error, sizeof error);
    } while (got < 0 && errno == EINTR);
    ::close(report[0]);
    while (::waitpid(child, nullptr, 0) < 0 && errno == EINTR) { }
    return got == 0;
}

} // namespace

bool DesktopProgramStarter::StartProgram(const QByteArray& commandLine)
{
    const QList<QByteArray> arguments = SplitCommandLine(commandLine);
    if (arguments.isEmpty()) {
        return false;
    }
    // A name without a folder is looked for on PATH, as a shell would.
    const QByteArray& program = arguments.first();
    const QByteArray path = program.contains('/') ? program : FindProgram(program, SearchFolders());
    return !path.isEmpty() && startDetached(path, arguments);
}
