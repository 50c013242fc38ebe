#include "filestore/FileStore.h"

#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

FileError::FileError(const QString& path, const QString& reason)
    : std::runtime_error((path + QStringLiteral(": ") + reason).toStdString())
    , m_path(path)
    , m_reason(reason)
{ }

bool FileExists(const QString& path)
{
    const QFileInfo info(path);
    return info.isFile() && !info.fileName().startsWith(QLatin1Char('.'));
}

Text ReadFileText(const QString& path, const MissingFileReport& reportMissing)
{
    if (!FileExists(path)) {
        if (reportMissing) {
            reportMissing(QStringLiteral("Cannot find required file: ") + path);
        }
        return {};
    }
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        throw FileError(path, file.errorString());
    }
    return file.readAll();
}

void WriteFileText(const Text& text, const QString& path)
{
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) {
        throw FileError(path, file.errorString());
    }
    if (file.write(text) != text.size() || !file.commit()) {
        throw FileError(path, file.errorString());
    }
}
