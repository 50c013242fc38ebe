#pragma once

#include <QByteArray>
#include <QFile>

// The process's memory in MB as the kernel counts it for this program alone:
// getrusage's peak would carry that of the parent that started it over exec.
inline double ProcessMegabytes(const char* field)
{
    QFile status(QStringLiteral("/proc/self/status"));
    status.open(QIODevice::ReadOnly);
    const QByteArray name = QByteArray(field) + ':';
    for (QByteArray line = status.readLine(); !line.isEmpty(); line = status.readLine()) {
        if (line.startsWith(name)) {
            return line.mid(name.size()).trimmed().split(' ').first().toDouble() / 1024;
        }
    }
    return 0;
}

// The most the process has held, and what it holds now.
inline double PeakMegabytes()
{
    return ProcessMegabytes("VmHWM");
}

inline double ResidentMegabytes()
{
    return ProcessMegabytes("VmRSS");
}
