#include "platform/ProgramStarter.h"

#include <QFile>
#include <QProcess>

bool DesktopProgramStarter::StartProgram(const QByteArray& commandLine)
{
    QStringList arguments = QProcess::splitCommand(QFile::decodeName(commandLine));
    if (arguments.isEmpty()) {
        return false;
    }
    const QString program = arguments.takeFirst();
    return QProcess::startDetached(program, arguments);
}
