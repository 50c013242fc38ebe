#pragma once

#include <QByteArray>
#include <QString>

// A path as the registry holds it, its folders parted by '\', as a local path;
// its bytes are file-name bytes of this system.
QString LocalPath(const QByteArray& registryPath);

// The command line that names just this program, quoted where needed so that
// splitting it as a shell would gives the path back whole.
QByteArray CommandLineOf(const QString& program);
