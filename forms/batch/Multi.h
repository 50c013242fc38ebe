#pragma once

#include "cipher/Cipher.h"
#include "forms/batch/BatchRun.h"
#include "widgets/GradientPanel.h"
#include "widgets/MessageBoxes.h"

class DriveList;
class FileList;
class FolderList;
class KeySource;
class QCheckBox;
class QLabel;
class QPushButton;
class RunNotice;

// The batch window: converts, in place, every text file of one folder with the
// key that the key source holds when each file's turn comes.
class Multi : public GradientPanel, private BatchRunView
{
    Q_OBJECT

public:
    explicit Multi(const KeySource& keys, QWidget* parent = nullptr);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    void buildControls();
    void describeControls();
    QPushButton* addButton(const char* name, const QString& caption, int left, const QString& description);
    QLabel* addLabel(const char* name, const QString& caption, int left, int width);

    void Drive1_Change();
    void Dir1_Change();
    void Command1_Click();
    void Command2_Click();
    void Command3_Click();
    void Command4_Click();

    // command is the button's caption, for the notice of the run's end.
    void runBatch(const QString& command, TextCipher cipher, const QString& noKeyMessage);
    QWidget* boxParent();
    // During a run the window's boxes hold it, with every file converted so
    // far in place, without blocking either window.
    BoxWait holdRun();
    void endRun(const QString& command, qsizetype converted, qsizetype listed, const QList<BatchReport>& reports);

    void showFile(const QString& name) override;
    void showSize(qsizetype size) override;
    bool excludesLargeFiles() const override;
    Key currentKey() const override;
    void holdWithError(const QString& message) override;
    bool stopRequested() const override;

    const KeySource& m_keys;
    FolderList* m_dir;
    FileList* m_files;
    DriveList* m_drive;
    QCheckBox* m_excludeLarge;
    QLabel* m_currentFile;
    QLabel* m_fileSize;
    RunNotice* m_notice;
    // Set while a run of this window goes on; closing then only hides the
    // window, and the run discards it at its next file boundary.
    bool m_running = false;
    bool m_discarded = false;
    // The run going on, whose converted files Pause puts in place.
    BatchRun* m_run = nullptr;
};
