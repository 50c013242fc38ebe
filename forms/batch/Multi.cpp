#include "forms/batch/Multi.h"

#include "appearance/Appearance.h"
#include "appearance/Twips.h"
#include "core/EventPump.h"
#include "filestore/FileStore.h"
#include "forms/batch/KeySource.h"
#include "platform/Paths.h"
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
#include <QFileInfo>
#include <QHash>
#include <QLabel>
#include <QPushButton>
#include <QScopeGuard>
#include <QSet>
#include <algorithm>
#include <new>
#include <optional>
#include <utility>

namespace {

// Longer texts are skipped while "Exclude Large Files" is checked.
constexpr qsizetype LargeFileLimit = 32768;
// Files a failure report names in its box; the rest are in its details.
constexpr qsizetype FailuresShown = 10;

const auto HelpText = QStringLiteral(
    "This feature is used for encrypting or decrypting an entire directory of text files. (.TXT File Only). You can "
    "also choose to exclude large files. This will skip all files over 32768 bytes. This will also save conversion "
    "time.");

// A run assumes it is the only one, in any batch window.
bool g_runGoing = false;

QString describe(const FileError& error)
{
    return error.path() + QStringLiteral(": ") + error.reason();
}

// The files a run could not convert: the first few in the box itself, and all
// of them behind its details, so that a long list never outgrows the screen.
void reportFailures(QWidget* parent, const QStringList& failures)
{
    if (failures.isEmpty()) {
        return;
    }
    QString text = QStringLiteral("These files could not be converted and were left as they were:\n\n")
        + failures.mid(0, FailuresShown).join(QLatin1Char('\n'));
    QString details;
    if (failures.size() > FailuresShown) {
        text += QStringLiteral("\n... and %1 more.").arg(failures.size() - FailuresShown);
        details = failures.join(QLatin1Char('\n'));
    }
    ShowErrorBox(parent, text, details);
}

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
    // It shows the names and takes no input, but scrolls, so that every file a
    // run will convert can be seen.
    m_files->setSelectionMode(QAbstractItemView::NoSelection);
    m_files->setFocusPolicy(Qt::NoFocus);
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

void Multi::closeEvent(QCloseEvent* event)
{
    event->accept();
    if (m_running) {
        m_discarded = true;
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
    runBatch(EncryptText, QStringLiteral("No encryption key was given."));
}

void Multi::Command2_Click()
{
    runBatch(DecryptText, QStringLiteral("No decryption key was given."));
}

void Multi::Command3_Click()
{
    // Clicked during a run, the box holds it until it is dismissed, with every
    // file converted so far in place.
    if (m_run) {
        commitGroup(*m_run);
    }
    ShowPlainBox(this, QStringLiteral("Click OK to unpause."));
}

void Multi::Command4_Click()
{
    ShowStopBox(this, QStringLiteral("Batch Conversion Help"), HelpText);
}

// One batch run: the folder it opened when it started, and what it did so far.
struct Multi::Run
{
    Run(const QString& path, TextCipher runCipher, const QString& noKey)
        : folder(path)
        , prefix(FolderPrefix(path))
        , cipher(runCipher)
        , noKeyMessage(noKey)
    { }

    Folder folder;
    const QString prefix;
    const TextCipher cipher;
    const QString noKeyMessage;
    // The files already visited, by device and inode, and the names written:
    // a second name of a file is left alone, and a file converted once.
    QSet<std::pair<quint64, quint64>> files;
    QSet<QByteArray> written;
    // The files whose new content waits for the group's commit, by name, with
    // the paths that messages name them by.
    QHash<QByteArray, QString> waiting;
    qsizetype converted = 0;
    // Why the run stopped before its end, where a box says so.
    QString stopped;
};

void Multi::runBatch(TextCipher cipher, const QString& noKeyMessage)
{
    if (g_runGoing) {
        QApplication::beep();
        return;
    }
    std::optional<Run> run;
    try {
        // The run keeps the folder it started with, whatever the lists show
        // later, and whatever happens to the folder's path.
        run.emplace(m_dir->path(), cipher, noKeyMessage);
    } catch (const FileError& error) {
        ShowErrorBox(this, describe(error));
        return;
    }
    if (m_files->count() == 0) {
        ShowErrorBox(
            this, QStringLiteral("No text files were found in the ") + m_dir->path() + QStringLiteral(" directory."));
        return;
    }
    g_runGoing = m_running = true;
    m_run = &*run;
    const QStringList shown = m_files->entries();
    const QList<QByteArray> names = m_files->nativeEntries();
    bool whole = true;
    {
        const auto runOver = qScopeGuard([this] {
            g_runGoing = m_running = false;
            m_run = nullptr;
        });
        for (qsizetype i = 0; i < names.size() && whole; ++i) {
            whole = !m_discarded && convertFile(*run, shown[i], names[i]);
        }
        // However the run ended, what it converted is put in place.
        commitGroup(*run);
    }
    if (!ProgramEnding()) {
        endRun(*run, whole ? -1 : names.size());
    }
}

// One file's turn; false when the run must stop after it.
bool Multi::convertFile(Run& run, const QString& shown, const QByteArray& native)
{
    const QString path = run.prefix + shown;
    SetElidedText(m_currentFile, shown);
    QByteArray name;
    FileIdentity identity;
    try {
        name = run.folder.fileOf(native);
        if (name.isEmpty()) {
            // The box holds the run; what it converted so far is in place meanwhile.
            commitGroup(run);
            ShowErrorBox(boxParent(), QStringLiteral("Cannot find required file: ") + path);
            SetFittedText(m_fileSize, QStringLiteral("0"));
            return !ProgramEnding();
        }
        identity = run.folder.identityOf(name);
    } catch (const FileError& error) {
        m_failures.append(path + QStringLiteral(": ") + error.reason());
        return true;
    }
    const std::pair<quint64, quint64> file{identity.device, identity.inode};
    if (run.files.contains(file) || run.written.contains(name)) {
        m_failures.append(path + QStringLiteral(": Another name of a file this run took already; left alone"));
        return true;
    }
    run.files.insert(file);
    // A file already too large on disk is not read whole only to be skipped.
    if (excluded(identity.size)) {
        return true;
    }
    Text text;
    try {
        text = run.folder.read(name, &identity);
    } catch (const FileError& error) {
        // Counts as empty: shown as 0, not written, and reported at the end.
        m_failures.append(path + QStringLiteral(": ") + error.reason());
    }
    if (excluded(text.size())) {
        return true;
    }
    SetFittedText(m_fileSize, QString::number(text.size()));
    if (text.isEmpty()) {
        return true;
    }
    return convertAndWrite(run, text, name, identity, path);
}

bool Multi::excluded(qint64 size) const
{
    return size > LargeFileLimit && m_excludeLarge->isChecked();
}

// Converts the text with the key as it stands now and writes it back over the
// file it was read from, if that still is as it was read, once its group is
// full; false when the run must stop.
bool Multi::convertAndWrite(
    Run& run, const Text& text, const QByteArray& name, const FileIdentity& identity, const QString& path)
{
    const Key key = m_keys.currentKey();
    if (key.isEmpty()) {
        run.stopped = run.noKeyMessage;
        return false;
    }
    Text converted;
    try {
        converted = run.cipher(text, key, PumpEvents);
    } catch (const std::bad_alloc&) {
        m_failures.append(path + QStringLiteral(": Not enough memory to convert the file"));
        return true;
    }
    // A run cut short by the program's end gives nothing to write.
    if (ProgramEnding()) {
        return false;
    }
    try {
        run.folder.replaceLater(converted, name, identity);
        run.written.insert(name);
        run.waiting.insert(name, path);
    } catch (const FileError& error) {
        m_failures.append(path + QStringLiteral(": ") + error.reason());
    }
    if (run.folder.groupFull()) {
        run.folder.commitLater();
    }
    return true;
}

// Puts every file converted so far in place, and counts them.
void Multi::commitGroup(Run& run)
{
    run.folder.commit([&](const QByteArray& name, const FileError* failure) {
        const QString path = run.waiting.take(name);
        if (failure) {
            m_failures.append(path + QStringLiteral(": ") + failure->reason());
            return;
        }
        ++run.converted;
        // The new file is not to be taken again under another name; one gone
        // already has none.
        try {
            const FileIdentity now = run.folder.identityOf(name);
            run.files.insert({now.device, now.inode});
        } catch (const FileError&) { }
    });
}

QWidget* Multi::boxParent()
{
    // Once the window is closed, boxes show over the main window.
    return m_discarded ? parentWidget() : this;
}

// listed is the number of files the run had listed when it stopped before its
// end, or -1 when it went through them all.
void Multi::endRun(const Run& run, qsizetype listed)
{
    const QStringList failures = std::exchange(m_failures, {});
    if (!m_discarded) {
        m_currentFile->clear();
        m_currentFile->setToolTip({});
        m_fileSize->clear();
    }
    // A run that stops early says what it did, so that nobody converts the
    // same files twice by running it again.
    if (listed >= 0) {
        const QString summary = QStringLiteral("The run stopped before its end: %1 of the %2 listed files were "
                                               "converted, and the others were left as they were.")
                                    .arg(run.converted)
                                    .arg(listed);
        ShowErrorBox(boxParent(), run.stopped.isEmpty() ? summary : run.stopped + QStringLiteral("\n\n") + summary);
    }
    // Once the window is closed the report still must reach the user.
    reportFailures(boxParent(), failures);
    if (m_discarded) {
        deleteLater();
    }
}
