#pragma once

#include <QProcessEnvironment>
#include <QString>
#include <QStringList>
#include <sys/types.h>

// Real users and a group for the tests, made by the first test that needs them
// and shared by the tests running at the time: alice and bob, both members of
// staff. The suite removes them when it ends (TestUsers.sh). Only root can make
// them or act as them.
namespace TestUsers {

struct User
{
    QString name;
    uid_t uid = 0;
    gid_t gid = 0;
};

// Makes the users and the group where they are missing; the empty string when
// they are ready, or else why not.
QString ensure();
User alice();
User bob();
gid_t staff();

// The arguments of setpriv that run the program as the user, with the user's groups.
QStringList setprivArguments(const User& user, const QString& program, const QStringList& arguments);

// A program run as the user, with the user's groups, and its output; exit code
// -1 when it could not be run.
struct Outcome
{
    int exitCode = -1;
    QByteArray output;
};
Outcome runAs(const User& user,
              const QString& program,
              const QStringList& arguments,
              const QProcessEnvironment& environment = QProcessEnvironment::systemEnvironment());

} // namespace TestUsers
