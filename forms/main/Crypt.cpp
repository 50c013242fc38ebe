#include "forms/main/Crypt.h"

#include "appearance/Appearance.h"
#include "appearance/Twips.h"
#include "core/EventPump.h"
#include "core/Product.h"
#include "forms/about/frmAbout.h"
#include "forms/batch/Multi.h"
#include "platform/WindowActivation.h"
#include "textarea/TextArea.h"
#include "widgets/FileDrop.h"
#include "widgets/FormControls.h"
#include "widgets/GradientPanel.h"
#include "widgets/KeyField.h"
#include "widgets/MenuBarKeys.h"
#include "widgets/MessageBoxes.h"

#include <QCloseEvent>
#include <QLabel>
#include <QLayout>
#include <QMenuBar>
#include <new>

namespace {

const auto Title = QString::fromLatin1(ApplicationTitle);
const auto Method = QStringLiteral(
    "The original algorithm was an encryption process called KT encrypt. This uses a specific case-sensitive "
    "password, along with the letters \"KT\", as a reference word. Since this method is popular, and a little more "
    "easily undecipherable, the algorithm was modified again by me, to create a more undecipherable encrypting "
    "sequence.");

} // namespace

Crypt::Crypt(QWidget* parent)
    : QMainWindow(parent, FixedWindowFlags)
{
    setObjectName(QStringLiteral("Crypt"));
    setWindowTitle(Title);
    buildControls();
    buildMenus();
    // A fixed border: the window keeps the size of its client area and menu bar.
    layout()->setSizeConstraint(QLayout::SetFixedSize);
    adjustSize();
    TopCenterForm(this);
    m_key->setFocus();
}

void Crypt::buildControls()
{
    auto* client = new GradientPanel(this);
    client->setFixedSize(Twips::toPixelsX(this, 7530), Twips::toPixelsY(this, 2925));
    // Labels and fields alike: the toolkit's own default font is too large for
    // the window's fixed measures.
    client->setFont(FormFont());
    setCentralWidget(client);

    auto* keyLabel = AddControl<QLabel>(
        client, "Label3", QStringLiteral("Encryption Key:"), Twips::toPixels(this, 120, 120, 1215, 255));
    m_key = new KeyField(client);
    m_key->setObjectName(QStringLiteral("Text1"));
    m_key->setGeometry(Twips::toPixels(this, 1320, 120, 3135, 285));
    AddControl<QLabel>(client, "Label1", QStringLiteral("File Length:"), Twips::toPixels(this, 4560, 120, 855, 255));
    m_length = AddControl<QLabel>(client, "Label2", QString(), Twips::toPixels(this, 5640, 120, 1095, 255));
    // A screen reader names the field by the label before it.
    keyLabel->setBuddy(m_key);

    m_text = new TextArea(client);
    m_text->setObjectName(QStringLiteral("Text2"));
    m_text->setGeometry(Twips::toPixels(this, 120, 480, 7335, 2295));
    // The text area has no label of its own.
    m_text->setAccessibleName(QStringLiteral("Text"));
    m_text->setAccessibleDescription(QStringLiteral("The text that Encrypt and Decrypt convert."));
    connect(m_text, &TextArea::contentChanged, this, &Crypt::Text2_Change);
    setTabOrder(m_key, m_text);

    // A file dropped onto a field opens there as its Open command opens a chosen file.
    new FileDrop(m_text, FileDrop::Takes::TextFile, [this](const QString& path) { openTextFile(path); });
    new FileDrop(m_key, FileDrop::Takes::AnyFile, [this](const QString& path) { openKeyFile(path); });
}

QAction* Crypt::addCommand(QMenu* menu, const char* name, const QString& caption, void (Crypt::*command)())
{
    auto* action = menu->addAction(caption);
    action->setObjectName(QLatin1String(name));
    if (command) {
        connect(action, &QAction::triggered, this, command);
    }
    return action;
}

void Crypt::addSeparator(QMenu* menu, const char* name)
{
    menu->addSeparator()->setObjectName(QLatin1String(name));
}

void Crypt::buildMenus()
{
    QMenu* file = menuBar()->addMenu(QStringLiteral("File"));
    file->setObjectName(QStringLiteral("sFile"));
    addCommand(file, "sEncrypt", QStringLiteral("Encrypt"), &Crypt::sEncrypt_Click);
    addCommand(file, "sDecrypt", QStringLiteral("Decrypt"), &Crypt::sDecrypt_Click);
    addSeparator(file, "ssssslsj");
    addCommand(file, "sNew", QStringLiteral("New"), &Crypt::sNew_Click);
    addCommand(file, "sOpenText", QStringLiteral("Open Text"), &Crypt::sOpenText_Click);
    addCommand(file, "sSaveText", QStringLiteral("Save Text"), &Crypt::sSaveText_Click);
    addCommand(file, "sOpenKey", QStringLiteral("Open Key"), &Crypt::sOpenKey_Click);
    addCommand(file, "sSaveKey", QStringLiteral("Save Key"), &Crypt::sSaveKey_Click);
    addSeparator(file, "ssssssshehe");
    addCommand(file, "sMultiFilez", QStringLiteral("Multi Files..."), &Crypt::sMultiFilez_Click);
    addSeparator(file, "sssss");
    // Exit closes the window, which ends the program as the close box does.
    connect(addCommand(file, "sExit", QStringLiteral("Exit"), nullptr), &QAction::triggered, this, &QWidget::close);

    QMenu* help = menuBar()->addMenu(QStringLiteral("Help"));
    help->setObjectName(QStringLiteral("sHelp"));
    addCommand(help, "sDesc", QStringLiteral("Description"), &Crypt::sDesc_Click);
    addCommand(help, "sMethod", QStringLiteral("Ecryption Method"), &Crypt::sMethod_Click);
    addCommand(help, "sAbout", QStringLiteral("About"), &Crypt::sAbout_Click);

    // The items carry no access letters or shortcuts; the keyboard reaches them through the bar.
    new MenuBarKeys(menuBar());
}

Key Crypt::currentKey() const
{
    return m_key->content();
}

void Crypt::closeEvent(QCloseEvent* event)
{
    event->accept();
    EndProgram();
}

void Crypt::runCipher(TextCipher cipher, const QString& noKeyMessage)
{
    const Key key = m_key->content();
    if (key.isEmpty()) {
        ShowErrorBox(this, noKeyMessage);
        return;
    }
    const TextPieces text = m_text->pieces();
    if (text.isEmpty()) {
        ShowErrorBox(this, QStringLiteral("No text was given."));
        return;
    }
    // The result mostly shows in the byte view, whose glyphs are drawn now, the first
    // time, before the run's threads fault its memory in, rather than in its frame.
    m_text->prepareForBytes();
    // The run works on these copies; whatever the pump lets happen meanwhile,
    // its result replaces the text area when it ends.
    Text result;
    try {
        result = cipher(text, key, PumpEvents);
    } catch (const std::bad_alloc&) {
        // The result needs as much memory again as the text; without it the
        // text area stays as it is.
        ShowErrorBox(this, QStringLiteral("There is not enough memory to convert this text."));
        return;
    }
    if (!ProgramEnding()) {
        m_text->replaceContent(result);
    }
}

void Crypt::sEncrypt_Click()
{
    runCipher(EncryptText, QStringLiteral("No encryption key was given."));
}

void Crypt::sDecrypt_Click()
{
    runCipher(DecryptText, QStringLiteral("No decryption key was given."));
}

Crypt::Beside Crypt::beside(bool withKey) const
{
    return {windowTitle(), withKey ? std::optional<Key>(m_key->content()) : std::nullopt};
}

void Crypt::showBeside(const Beside& beside)
{
    setWindowTitle(beside.caption);
    if (beside.key) {
        m_key->setContent(*beside.key);
    }
}

void Crypt::accompanyLastStep(const Beside& before)
{
    const Beside after = beside(before.key.has_value());
    m_text->accompanyLastStep({[this, before] { showBeside(before); }, [this, after] { showBeside(after); }});
}

void Crypt::sNew_Click()
{
    const Beside before = beside(true);
    setWindowTitle(Title);
    m_key->setContent({});
    if (m_text->replaceContent({})) {
        accompanyLastStep(before);
    }
}

void Crypt::sMultiFilez_Click()
{
    if (m_key->content().isEmpty()) {
        ShowErrorBox(this,
                     QStringLiteral("You must type out, or load, an encryption/decryption key before converting "
                                    "multiple files."));
        return;
    }
    // A batch window closed during its run stays hidden until the run stops; it no longer counts.
    if (!m_multi || m_multi->isHidden()) {
        m_multi = new Multi(*this, this);
    }
    // A minimized window comes back too: without a taskbar it could not otherwise.
    m_multi->setWindowState(m_multi->windowState() & ~Qt::WindowMinimized);
    m_multi->show();
    ActivateWindow(m_multi->windowHandle());
}

void Crypt::sDesc_Click()
{
    ShowStopBox(this, QStringLiteral("Description"), QString::fromLatin1(ProductDescription));
}

void Crypt::sMethod_Click()
{
    ShowStopBox(this, QStringLiteral("Encryption/Decryption Method"), Method);
}

void Crypt::sAbout_Click()
{
    // Modal, so there is only ever one.
    frmAbout dialog(this);
    dialog.exec();
}

void Crypt::Text2_Change()
{
    SetFittedText(m_length, QString::number(m_text->length()) + QStringLiteral(" bytes"));
}
