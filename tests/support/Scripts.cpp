/*
 * Writes a /bin/sh script in steps, each tried only if the one before succeeded.
 */
#include "tests/support/Scripts.h"

#include <QFile>

bool WriteScript(const QString& path, const QByteArray& body)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write("#!/bin/sh\n" + body + '\n') >= 0 && file.flush()
        && file.setPermissions(file.permissions() | QFile::ExeOwner);
}
