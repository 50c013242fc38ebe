#pragma once

#include <QByteArray>
#include <QString>

// Writes a shell script that runs the body and lets its owner run it; false when it could not.
bool WriteScript(const QString& path, const QByteArray& body);
