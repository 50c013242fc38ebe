#include "platform/CommandLine.h"

#include <QFile>
#include <algorithm>

QString LocalPath(const QByteArray& registryPath)
{
    return QFile::decodeName(registryPath).replace(QLatin1Char('\\'), QLatin1Char('/'));
}

namespace {

bool isBlank(char c)
{
    return c == ' ' || (c >= '\t' && c <= '\r');
}

} // namespace

QByteArray CommandLineOf(const QByteArray& program)
{
    const bool plain = !program.isEmpty()
        && std::none_of(program.cbegin(), program.cend(), [](char c) { return isBlank(c) || c == '"'; });
    if (plain) {
        return program;
    }
    // Inside quotes, three quotes stand for one.
    QByteArray quoted = program;
    quoted.replace('"', "\"\"\"");
    return '"' + quoted + '"';
}

QByteArray CommandLineOf(const QString& program)
{
    return CommandLineOf(QFile::encodeName(program));
}

QList<QByteArray> SplitCommandLine(const QByteArray& commandLine)
{
    QList<QByteArray> arguments;
    QByteArray argument;
    int quotes = 0;
    bool quoted = false;
    for (const char c : commandLine) {
        if (c == '"') {
            // The third quote in a row is a quote of the argument's own.
            if (++quotes == 3) {
                quotes = 0;
                argument += c;
            }
            continue;
        }
        // One quote opens or closes; two in a row do both.
        if (quotes == 1) {
            quoted = !quoted;
        }
        quotes = 0;
        if (!quoted && isBlank(c)) {
            if (!argument.isEmpty()) {
                arguments.append(argument);
                argument.clear();
            }
        } else {
            argument += c;
        }
    }
    if (!argument.isEmpty()) {
        arguments.append(argument);
    }
    return arguments;
}
