#include "forms/batch/Multi.h"

#include "appearance/Appearance.h"
#include "appearance/Twips.h"
#include "core/EventPump.h"
#include "forms/batch/KeySource.h"
#include "forms/batch/RunNotice.h"
#include "platform/Services.h"
#include "widgets/DriveList.h"
#include "widgets/FileList.h"
#include "widgets/FolderList.h"
#include "widgets/FormControls.h"
#include "widgets/MessageBoxes.h"

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QDir>
#include <QKeyEvent>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QScopeGuard>
#include <algorithm>
#include <optional>

namespace {

const auto HelpText = QStringLiteral(
    "This feature is used for encrypting or decrypting an entire directory of text files. (.TXT File Only). You can "
    "also choose to exclude large files. This will skip all files over 32768 bytes. This will also save conversion "
    "time.");

// A run assumes it is the only one, in any batch window.
bool g_runGoing = false;

} // namespace

Multi::Multi(const KeySource& keys, QWidget* parent)
    : GradientPanel(parent, FixedWindowFlags)
    , m_keys(keys)
{
    setObjectName(QStringLiteral("Multi"));
    setWindowTitle(QStringLiteral("Batch Conversion"));
    setFixedSize(Twips::toPixelsX(this, 4605), Twips::toPixelsY(this, 3075));
    // The toolkit's own default font is too large for the window's fixed measures.
    setFont(FormFont());
    buildControls();
    CenterForm(this);
    m_dir->setFocus();
}

void Multi::buildControls()
{
    m_dir = new FolderList(this);
    m_dir->setObjectName(QStringLiteral("Dir1"));
    m_dir->setGeometry(Twips::toPixels(this, 120, 120, 2175, 1890));
    m_files = new FileList(this);
    m_files->setObjectName(QStringLiteral("File1"));
    m_files->setGeometry(Twips::toPixels(this, 2280, 120, 2175, 1845));
    m_files->setPattern(QStringLiteral("*.txt"));
    // It shows the names and takes no selection, but Tab reaches it and the
    // keys scroll it, so that every file a run will convert can be seen.
    m_files->setSelectionMode(QAbstractItemView::NoSelection);
    m_files->setFocusPolicy(Qt::StrongFocus);
    m_drive = new DriveList(Services().volumes->ListVolumes(), this);
    m_drive->setObjectName(QStringLiteral("Drive1"));
    m_drive->setGeometry(Twips::toPixels(this, 120, 2040, 2175, 315));
    m_excludeLarge = new QCheckBox(QStringLiteral("Exclude Large Files"), this);
    m_excludeLarge->setObjectName(QStringLiteral("Check1"));
    m_excludeLarge->setGeometry(Twips::toPixels(this, 2400, 2040, 2055, 255));

    QPushButton* encrypt = addButton("Command1",
                                     QStringLiteral("Encrypt"),
                                     120,
                                     QStringLiteral("Enciphers every text file of the folder in place."));
    QPushButton* decrypt = addButton("Command2",
                                     QStringLiteral("Decrypt"),
                                     1200,
                                     QStringLiteral("Deciphers every text file of the folder in place."));
    QPushButton* pause = addButton(
        "Command3", QStringLiteral("Pause"), 2400, QStringLiteral("Holds a running conversion until you click OK."));
    QPushButton* help = addButton("Command4", QStringLiteral("Help"), 3480, QStringLiteral("Explains this window."));
    addLabel("Label1", QStringLiteral("Current File:"), 120, 855);
    m_currentFile = addLabel("Label3", QString(), 1080, 1815);
    addLabel("Label2", QStringLiteral("File Size:"), 3000, 735);
    m_fileSize = addLabel("Label4", QString(), 3840, 735);
    m_notice = new RunNotice(this);
    m_notice->setObjectName(QStringLiteral("RunNotice"));
    describeControls();

    const QList<QWidget*> order = {m_dir, m_files, m_drive, encrypt, decrypt, pause, help, m_excludeLarge};
    for (qsizetype i = 1; i < order.size(); ++i) {
        setTabOrder(order[i - 1], order[i]);
    }

    // The lists start at the program's current folder; their handlers follow later changes.
    const QString start = QDir::currentPath();
    m_drive->setDrive(start);
    m_dir->setPath(start);
    m_files->setPath(m_dir->path());
    connect(m_drive, &DriveList::driveChanged, this, &Multi::Drive1_Change);
    connect(m_dir, &FolderList::pathChanged, this, &Multi::Dir1_Change);
    connect(encrypt, &QPushButton::clicked, this, &Multi::Command1_Click);
    connect(decrypt, &QPushButton::clicked, this, &Multi::Command2_Click);
    connect(pause, &QPushButton::clicked, this, &Multi::Command3_Click);
    connect(help, &QPushButton::clicked, this, &Multi::Command4_Click);
}

// The lists have no caption, so a screen reader is given their names. A drive
// list, on Linux, is named by the drive it shows.
void Multi::describeControls()
{
    m_dir->setAccessibleName(QStringLiteral("Folder"));
    m_dir->setAccessibleDescription(QStringLiteral(
        "The open folder, whose text files Encrypt and Decrypt convert. Enter opens the highlighted folder."));
    m_files->setAccessibleName(QStringLiteral("Text files"));
    m_files->setAccessibleDescription(QStringLiteral("The text files of the open folder."));
    m_drive->setAccessibleDescription(QStringLiteral("The drive whose folders the folder list shows."));
    m_excludeLarge->setAccessibleDescription(QStringLiteral("Leaves files of more than 32768 bytes alone."));
}

QPushButton* Multi::addButton(const char* name, const QString& caption, int left, const QString& description)
{
    auto* button = AddControl<QPushButton>(this, name, caption, Twips::toPixels(this, left, 2400, 975, 255));
    button->setAccessibleDescription(description);
    button->installEventFilter(this);
    return button;
}

QLabel* Multi::addLabel(const char* name, const QString& caption, int left, int width)
{
    auto* label = AddControl<QLabel>(this, name, caption, Twips::toPixels(this, left, 2760, width, 255));
    QRect place = label->geometry();
    // A caption a few pixels wider than its measure, in this font, takes them
    // from the empty gap to its right rather than lose its last letters.
    place.setWidth(std::max(place.width(), label->sizeHint().width()));
    label->setGeometry(place);
    // Transparent, so the gradient shows through, in the colour of selected text.
    SetTextColor(label, label->palette().color(QPalette::HighlightedText));
    return label;
}

bool Multi::eventFilter(QObject* watched, QEvent* event)
{
    // Enter presses the focused button, as Space does; outside a dialog a
    // push button takes only Space.
    if (event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            static_cast<QPushButton*>(watched)->animateClick();
            return true;
        }
    }
    return GradientPanel::eventFilter(watched, event);
}

void Multi::closeEvent(QCloseEvent* event)
{
    event->accept();
    if (m_running) {
        m_discarded = true;
        // A box holding the run goes with its window, and the run ends.
        for (QMessageBox* box : findChildren<QMessageBox*>()) {
            box->close();
        }
    } else {
        deleteLater();
    }
}

void Multi::Drive1_Change()
{
    m_dir->setPath(m_drive->drive());
}

void Multi::Dir1_Change()
{
    m_files->setPath(m_dir->path());
}

void Multi::Command1_Click()
{
    runBatch(QStringLiteral("Encrypt"), EncryptText, QStringLiteral("No encryption key was given."));
}

void Multi::Command2_Click()
{
    runBatch(QStringLiteral("Decrypt"), DecryptText, QStringLiteral("No decryption key was given."));
}

void Multi::Command3_Click()
{
    ShowPlainBox(this, QStringLiteral("Click OK to unpause."), holdRun());
}

void Multi::Command4_Click()
{
    ShowStopBox(this, QStringLiteral("Batch Conversion Help"), HelpText, holdRun());
}

void Multi::runBatch(const QString& command, TextCipher cipher, const QString& noKeyMessage)
{
    if (g_runGoing) {
        QApplication::beep();
        return;
    }
    std::optional<BatchRun> run;
    try {
        // The run keeps the folder it started with, whatever the lists show
        // later, and whatever happens to the folder's path.
        run.emplace(m_dir->path(), cipher, noKeyMessage, static_cast<BatchRunView&>(*this));
    } catch (const FileError& error) {
        ShowErrorBox(this, error.path() + QStringLiteral(": ") + error.reason());
        return;
    }
    if (m_files->count() == 0) {
        ShowErrorBox(
            this, QStringLiteral("No text files were found in the ") + m_dir->path() + QStringLiteral(" directory."));
        return;
    }
    const QStringList shown = m_files->entries();
    const QList<QByteArray> names = m_files->nativeEntries();
    QList<BatchEntry> entries;
    for (qsizetype i = 0; i < names.size(); ++i) {
        entries.append({shown[i], names[i]});
    }
    g_runGoing = m_running = true;
    m_run = &*run;
    QList<BatchReport> reports;
    {
        const auto runOver = qScopeGuard([this] {
            g_runGoing = m_running = false;
            m_run = nullptr;
        });
        reports = run->run(entries, PumpEvents);
    }
    if (!ProgramEnding()) {
        endRun(command, run->converted(), entries.size(), reports);
    }
}

void Multi::showFile(const QString& name)
{
    SetElidedText(m_currentFile, name);
}

void Multi::showSize(qsizetype size)
{
    SetFittedText(m_fileSize, QString::number(size));
}

bool Multi::excludesLargeFiles() const
{
    return m_excludeLarge->isChecked();
}

Key Multi::currentKey() const
{
    return m_keys.currentKey();
}

void Multi::holdWithError(const QString& message)
{
    ShowErrorBox(boxParent(), message, {}, BoxWait::Held);
}

bool Multi::stopRequested() const
{
    return m_discarded || ProgramEnding();
}

QWidget* Multi::boxParent()
{
    // Once the window is closed, boxes show over the main window.
    return m_discarded ? parentWidget() : this;
}

BoxWait Multi::holdRun()
{
    if (!m_run) {
        return BoxWait::Modal;
    }
    m_run->commit();
    return BoxWait::Held;
}

void Multi::endRun(const QString& command, qsizetype converted, qsizetype listed, const QList<BatchReport>& reports)
{
    if (!m_discarded) {
        m_currentFile->clear();
        m_currentFile->setToolTip({});
        m_fileSize->clear();
        // No line of the window shows the end; a screen reader is told.
        m_notice->tell(QStringLiteral("%1 is done: %2 of the %3 listed files were converted.")
                           .arg(command)
                           .arg(converted)
                           .arg(listed));
    }
    // Once the window is closed the report still must reach the user.
    for (const BatchReport& report : reports) {
        ShowErrorBox(boxParent(), report.text, report.details);
    }
    if (m_discarded) {
        deleteLater();
    }
}
