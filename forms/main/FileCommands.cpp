#include "core/EventPump.h"
#include "core/Product.h"
#include "filestore/FileStore.h"
#include "forms/main/Crypt.h"
#include "textarea/TextArea.h"
#include "widgets/FileDialogParts.h"
#include "widgets/KeyField.h"
#include "widgets/MessageBoxes.h"
#include "widgets/NameIconProvider.h"

#include <QAbstractItemView>
#include <QCompleter>
#include <QEventLoop>
#include <QFileSystemModel>
#include <QLineEdit>
#include <QTimer>
#include <new>

namespace {

const auto TextFilter = QStringLiteral("Text Files (*.txt)");
const auto KeyFilter = QStringLiteral("Key Files (*.key)");
// Longer than any folder takes to list; an unreadable folder never says it is listed.
constexpr int ListingWait = 2000;
const auto EmptyOrTooLarge = QStringLiteral("File was either empty, or was too large to open. (Maximum 32768 bytes.)");

qsizetype lengthOf(const TextArea& text)
{
    return text.length();
}

qsizetype lengthOf(const KeyField& key)
{
    return key.content().size();
}

// The text area keeps what it held as one step that undo takes back: the
// emptying first and whatever the load then puts in.
void put(TextArea& text, const Text& content, bool first)
{
    text.replaceContent(content, first ? TextArea::Step::Own : TextArea::Step::JoinsLast);
}

void put(KeyField& key, const Key& content, bool)
{
    key.setContent(content);
}

// While the rest of a long file is read, the text area lays out the rows that its start shows.
FileHead headFor(const TextArea& text)
{
    return [&text](QByteArrayView head) { text.prepareFor(head); };
}

FileHead headFor(const KeyField&)
{
    return {};
}

// The file's content, or the empty text when it is found but cannot be opened.
Text readOrNothing(QWidget* window, const QString& path, const FileHead& head)
{
    try {
        return ReadFileText(
            path, [window](const QString& message) { ShowErrorBox(window, message); }, head);
    } catch (const FileError&) {
        return {};
    }
}

// The steps of an open command after its dialog: the field is emptied first,
// so a failed load leaves it empty. False when nothing was loaded.
template <typename Field>
bool loadInto(QWidget* window, Field& field, const QString& path)
{
    put(field, {}, true);
    const Text content = readOrNothing(window, path, headFor(field));
    try {
        put(field, content, false);
    } catch (const std::bad_alloc&) {
        put(field, {}, false);
    }
    // A field that cannot take the whole content keeps none of it.
    if (lengthOf(field) != content.size()) {
        put(field, {}, false);
    }
    if (lengthOf(field) == 0) {
        ShowErrorBox(window, EmptyOrTooLarge);
        return false;
    }
    return true;
}

// Clears the file name and the files selected in an earlier use, which the
// dialog would otherwise propose or even return again. selectFile() ignores an
// empty name, so this goes to the dialog's own name field and file list.
void forgetEarlierChoice(QFileDialog* dialog)
{
    FileDialogParts::nameField(dialog)->clear();
    FileDialogParts::fileList(dialog)->clearSelection();
}

// The list of names completing the one typed is a window of its own, which
// would stay on the screen when Enter closes the dialog while it shows. A
// folder listing that comes in later would show it again for the name last
// typed, so the completion forgets that name too.
void closeCompletion(QFileDialog* dialog)
{
    QLineEdit* name = FileDialogParts::nameField(dialog);
    if (name->completer()) {
        name->completer()->popup()->hide();
        name->completer()->setCompletionPrefix({});
    }
}

// The dialog lists its folder in a thread of its own. A path typed while the
// first listing is under way can resolve against the half-built tree and give
// a wrong file, so the dialog shows once that listing is done; user input
// waits meanwhile, so that no second command starts.
void waitForFirstListing(QFileDialog* dialog)
{
    QFileSystemModel* model = FileDialogParts::folderModel(dialog);
    QEventLoop listing;
    QObject::connect(model, &QFileSystemModel::directoryLoaded, &listing, &QEventLoop::quit);
    QTimer::singleShot(ListingWait, &listing, &QEventLoop::quit);
    listing.exec(QEventLoop::ExcludeUserInputEvents);
}

} // namespace

// Built when first needed: a dialog lists its folder as soon as it exists, so
// one built at start would slow the start by listing the working folder.
void Crypt::buildFileDialog()
{
    static NameIconProvider icons;
    m_dialog = new QFileDialog(this);
    m_dialog->setObjectName(QStringLiteral("CommonDialog1"));
    // Qt's own dialog, the same on every desktop; chosen before anything else is set.
    m_dialog->setOption(QFileDialog::DontUseNativeDialog);
    m_dialog->setIconProvider(&icons);
    waitForFirstListing(m_dialog);
    FileDialogParts::fitColumns(m_dialog);
}

QString Crypt::chooseFile(QFileDialog::AcceptMode mode, const QString& filter)
{
    if (!m_dialog) {
        buildFileDialog();
    }
    // The window may have closed while the dialog waited for its first listing.
    if (ProgramEnding()) {
        return {};
    }
    m_dialog->setNameFilter(filter);
    m_dialog->selectNameFilter(filter);
    // The dialog adds no checks of its own: Open takes the name of a file that
    // does not exist, and Save As replaces a file without asking.
    m_dialog->setFileMode(QFileDialog::AnyFile);
    m_dialog->setOptions(QFileDialog::DontUseNativeDialog | QFileDialog::DontConfirmOverwrite);
    m_dialog->setAcceptMode(mode);
    forgetEarlierChoice(m_dialog);
    const bool chosen = m_dialog->exec() == QDialog::Accepted;
    closeCompletion(m_dialog);
    return chosen ? m_dialog->selectedFiles().value(0) : QString();
}

void Crypt::openTextFile(const QString& path)
{
    const Beside before = beside(false);
    if (!loadInto(this, *m_text, path)) {
        return;
    }
    setWindowTitle(QString::fromLatin1(ApplicationTitle) + QStringLiteral(" - ") + path);
    Text2_Change();
    // The loaded text is the last step: nothing between its load and here runs the event loop.
    accompanyLastStep(before);
}

void Crypt::openKeyFile(const QString& path)
{
    loadInto(this, *m_key, path);
}

// Save Text and Save Key up to the write; false when no file was chosen.
bool Crypt::saveFile(const TextPieces& content,
                     const QString& filter,
                     const QString& nothingToSave,
                     NewFileAccess access)
{
    if (content.isEmpty()) {
        ShowErrorBox(this, nothingToSave);
        return false;
    }
    const QString path = chooseFile(QFileDialog::AcceptSave, filter);
    if (path.isEmpty()) {
        return false;
    }
    try {
        WriteFileText(content, path, access);
    } catch (const FileError& error) {
        // A save that did not happen must not pass for one.
        ShowErrorBox(this, QStringLiteral("Could not save file: %1\n%2").arg(path, error.reason()));
    }
    return true;
}

void Crypt::sOpenText_Click()
{
    const QString path = chooseFile(QFileDialog::AcceptOpen, TextFilter);
    if (!path.isEmpty()) {
        openTextFile(path);
    }
}

void Crypt::sSaveText_Click()
{
    if (saveFile(m_text->pieces(), TextFilter, QStringLiteral("There was no text to save."), NewFileAccess::AsUmask)) {
        setWindowTitle(QString::fromLatin1(ApplicationTitle));
    }
}

void Crypt::sOpenKey_Click()
{
    const QString path = chooseFile(QFileDialog::AcceptOpen, KeyFilter);
    if (!path.isEmpty()) {
        openKeyFile(path);
    }
}

void Crypt::sSaveKey_Click()
{
    // A key is a secret: a new key file is for its owner's eyes alone.
    saveFile(m_key->content(), KeyFilter, QStringLiteral("There was no key to save."), NewFileAccess::OwnerOnly);
}
