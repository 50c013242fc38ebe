/*
 * Creates the test group and users with the system's tools, looks them up in the user database and
 * runs programs under their identity through setpriv. ensure() must have returned an empty string
 * before the other functions are of use, because a name that is not found comes back with id 0,
 * which is root's. Nothing is cached, so each call sees the database as it is then.
 */
#include "tests/support/TestUsers.h"

#include <QProcess>
#include <QThread>
#include <functional>
#include <grp.h>
#include <pwd.h>
#include <unistd.h>

namespace TestUsers {

namespace {

const auto Staff = QStringLiteral("scrivlock-staff");

// Runs a tool and waits; other test runs may hold the user database's lock
// for a moment, so a failure is tried again.
bool run(const QString& tool, const QStringList& arguments, const std::function<bool()>& done)
{
    // Success is judged by the database and not by the tool's exit code, so nothing runs for an
    // entry that exists, and one made meanwhile by another test run counts too. The pauses add up
    // to 2 seconds at most.
    for (int attempt = 0; attempt < 20 && !done(); ++attempt) {
        QProcess::execute(tool, arguments);
        if (!done()) {
            QThread::msleep(100);
        }
    }
    return done();
}

bool groupExists()
{
    return ::getgrnam(Staff.toLocal8Bit().constData()) != nullptr;
}

User lookUp(const QString& name)
{
    const passwd* entry = ::getpwnam(name.toLocal8Bit().constData());
    // An unknown name keeps the default uid of 0, which makeUser() takes to mean that the user is
    // still missing.
    return entry ? User{name, entry->pw_uid, entry->pw_gid} : User{name};
}

bool makeUser(const QString& name)
{
    return run(QStringLiteral("useradd"),
               {"--no-create-home",
                "--no-user-group",
                "--gid",
                "nogroup",
                "--groups",
                Staff,
                "--home-dir",
                "/nonexistent",
                "--shell",
                "/usr/sbin/nologin",
                name},
               [&] { return lookUp(name).uid != 0; });
}

} // namespace

QString ensure()
{
    if (::geteuid() != 0) {
        return QStringLiteral("only root can make test users and act as them");
    }
    if (!run(QStringLiteral("groupadd"), {"--force", Staff}, groupExists)) {
        return QStringLiteral("groupadd failed");
    }
    // The group has to exist by now, as useradd refuses an unknown name in --groups.
    for (const QString& name : {alice().name, bob().name}) {
        if (!makeUser(name)) {
            return QStringLiteral("useradd failed for ") + name;
        }
    }
    return {};
}

User alice()
{
    return lookUp(QStringLiteral("scrivlock-alice"));
}

User bob()
{
    return lookUp(QStringLiteral("scrivlock-bob"));
}

gid_t staff()
{
    const group* entry = ::getgrnam(Staff.toLocal8Bit().constData());
    return entry ? entry->gr_gid : 0;
}

QStringList setprivArguments(const User& user, const QString& program, const QStringList& arguments)
{
    // Supplementary groups come from the user database, which is how the program gets the staff
    // group. The "--" ends setpriv's own options, so that arguments starting with a dash reach the
    // program.
    return QStringList{QStringLiteral("--reuid=%1").arg(user.uid),
                       QStringLiteral("--regid=%1").arg(user.gid),
                       QStringLiteral("--init-groups"),
                       QStringLiteral("--"),
                       program}
    + arguments;
}

Outcome
runAs(const User& user, const QString& program, const QStringList& arguments, const QProcessEnvironment& environment)
{
    QProcess process;
    process.setProcessEnvironment(environment);
    process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    process.start(QStringLiteral("setpriv"), setprivArguments(user, program, arguments));
    // A failed start, a run of more than 60 seconds and a crash all give exit code -1. A process
    // still running is killed when the QProcess is destroyed on return.
    if (!process.waitForFinished(60000) || process.exitStatus() != QProcess::NormalExit) {
        return {};
    }
    return {process.exitCode(), process.readAllStandardOutput()};
}

} // namespace TestUsers
