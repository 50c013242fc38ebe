#include "platform/CommandLine.h"

#include <QFile>
#include <algorithm>

QString LocalPath(const QByteArray& registryPath)
{
    return QFile::decodeName(registryPath).replace(QLatin1Char('\\'), QLatin1Char('/'));
}

QByteArray CommandLineOf(const QString& program)
{
    const bool plain = !program.isEmpty()
        && std::none_of(program.cbegin(), program.cend(), [](QChar c) { return c.isSpace() || c == u'"'; });
    if (plain) {
        return QFile::encodeName(program);
    }
    // Inside quotes, three quotes stand for one.
    QString quoted = program;
    quoted.replace(QLatin1Char('"'), QStringLiteral("\"\"\""));
    return QFile::encodeName(QLatin1Char('"') + quoted + QLatin1Char('"'));
}
