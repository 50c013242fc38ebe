#pragma once

#include <QListWidget>

// The file list: the names, without folder, of the regular, non-hidden files
// in its path that match its pattern in any letter case, sorted. It is filled
// when its path or pattern is set and never refreshes by itself.
class FileList : public QListWidget
{
    Q_OBJECT
    Q_PROPERTY(QString path READ path WRITE setPath)
    Q_PROPERTY(QString pattern READ pattern WRITE setPattern)

public:
    explicit FileList(QWidget* parent = nullptr);

    QString path() const { return m_path; }
    void setPath(const QString& path);
    QString pattern() const { return m_pattern; }
    void setPattern(const QString& pattern);

    // The entries in order, from index 0.
    QStringList entries() const;

private:
    void fill();

    QString m_path;
    QString m_pattern = QStringLiteral("*");
};
