#pragma once

#include <QListWidget>

// The file list: the names, without folder, of the regular, non-hidden files
// in its path that match its pattern in any letter case, sorted. It is filled
// when its path or pattern is set and never refreshes by itself. A name that
// is not valid UTF-8 is listed too, its other bytes shown as \xNN. Names too
// long for the list are cut in the middle and shown whole in their tooltips.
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

    // The entries in order, from index 0, as shown.
    QStringList entries() const;
    // The same entries as the bytes of their names, to open them by.
    QList<QByteArray> nativeEntries() const;

private:
    void fill();

    QString m_path;
    QString m_pattern = QStringLiteral("*");
};

// A file name's bytes as a readable text: valid UTF-8 as it is, and every other
// byte as \xNN.
QString ReadableName(const QByteArray& name);
