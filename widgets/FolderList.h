#pragma once

#include <QTreeWidget>

// The folder list: the open folder's ancestors from the root down, the open
// folder, and its sub-folders, sorted, hidden ones left out, each indented by
// its depth. Double click or Enter opens a folder; one that is only
// highlighted does not count, and the open one is drawn in bold and is the
// one selected.
class FolderList : public QTreeWidget
{
    Q_OBJECT
    Q_PROPERTY(QString path READ path WRITE setPath NOTIFY pathChanged)

public:
    explicit FolderList(QWidget* parent = nullptr);

    QString path() const { return m_path; }
    // How deep a folder of the list lies below the root, which is at 0.
    static int depthOf(const QTreeWidgetItem* item);
    // Opens the folder; a folder that cannot be read shows without sub-folders.
    void setPath(const QString& path);

Q_SIGNALS:
    void pathChanged(const QString& path);

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    void fill();
    void open(const QTreeWidgetItem* item);

    QString m_path;
};
