#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

// A path as the registry holds it, its folders parted by '\', as a local path;
// its bytes are file-name bytes of this system.
QString LocalPath(const QByteArray& registryPath);

// The command line that names just this program, quoted where needed so that
// SplitCommandLine gives the path back whole, byte for byte.
QByteArray CommandLineOf(const QByteArray& program);
QByteArray CommandLineOf(const QString& program);

// The program and its arguments, parted at blanks as a shell would and without
// running one: double quotes hold blanks together, and three of them stand for
// one; nothing else is special.
QList<QByteArray> SplitCommandLine(const QByteArray& commandLine);
