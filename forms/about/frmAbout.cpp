#include "forms/about/frmAbout.h"

#include "appearance/Appearance.h"
#include "appearance/ProgramIcon.h"
#include "appearance/Twips.h"
#include "core/Product.h"
#include "filestore/FileStore.h"
#include "forms/about/WebPage.h"
#include "platform/CommandLine.h"
#include "platform/DesktopRegistry.h"
#include "platform/Services.h"
#include "widgets/FormControls.h"
#include "widgets/MessageBoxes.h"

#include <QCoreApplication>
#include <QLabel>
#include <QPushButton>
#include <QScopeGuard>
#include <algorithm>

namespace {

// The rights asked for when a key is opened: reading, with setting values,
// creating subkeys and creating links.
constexpr Registry::Access KeyAccess
    = Registry::Read | Registry::SetValue | Registry::CreateSubKey | Registry::CreateLink;
static_assert(KeyAccess == 0x2003F);
constexpr std::uint32_t ValueBufferSize = 1024;
constexpr char FolderKeyName[] = "SOFTWARE\\Microsoft\\Shared Tools Location";
constexpr char FolderValueName[] = "MSINFO";
constexpr char ViewerFileName[] = "\\MSINFO32.EXE";

// "&h" and two hexadecimal digits per byte, from the last byte to the first.
Text hexNumber(Text bytes)
{
    std::reverse(bytes.begin(), bytes.end());
    return "&h" + bytes.toHex().toUpper();
}

QLabel* addLabel(QWidget* dialog, const char* name, const QString& caption, const QRect& place)
{
    auto* label = AddControl<QLabel>(dialog, name, caption, place);
    label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    label->setWordWrap(true);
    return label;
}

// The program's name and the version the application was given, "Scrivlock 1.0".
QString productTitle()
{
    return QString::fromLatin1(ApplicationTitle) + u' ' + QCoreApplication::applicationVersion();
}

} // namespace

frmAbout::frmAbout(QWidget* parent)
    : QDialog(parent,
              Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint
                  | Qt::WindowCloseButtonHint)
{
    setObjectName(QStringLiteral("frmAbout"));
    setWindowTitle(QStringLiteral("About ") + productTitle());
    setModal(true);
    setFont(FormFont());
    buildControls();
    // The stored place: the client area's corner at 2340, 1935 twips from the
    // screen's top-left corner, and a fixed size.
    setFixedSize(Twips::toPixelsX(this, 5730), Twips::toPixelsY(this, 2610));
    PlaceClientArea(this, 2340, 1935);
}

void frmAbout::buildControls()
{
    // The picture box sizes itself to the program's icon.
    auto* icon = addLabel(this, "picIcon", QString(), Twips::toPixels(this, 240, 240, 540, 540));
    icon->setFixedSize(32, 32);
    icon->setPixmap(ProgramIcon().pixmap(32, 32));
    icon->setAccessibleName(QStringLiteral("Scrivlock icon"));

    SetTextColor(addLabel(this, "lblTitle", productTitle(), Twips::toPixels(this, 1050, 240, 3885, 480)), Qt::black);
    addLabel(this, "lblVersion", QStringLiteral("Marrowby Designs, 2026"), Twips::toPixels(this, 1050, 780, 3885, 225));
    SetTextColor(addLabel(this,
                          "lblDescription",
                          QString::fromLatin1(ProductDescription),
                          Twips::toPixels(this, 1050, 1125, 3885, 810)),
                 Qt::black);

    auto* visit = AddControl<QPushButton>(
        this, "Command1", QStringLiteral("Visit Marrowby Designs"), Twips::toPixels(this, 480, 2160, 1935, 375));
    auto* sysInfo = AddControl<QPushButton>(
        this, "cmdSysInfo", QStringLiteral("&System Info..."), Twips::toPixels(this, 2520, 2160, 1245, 345));
    auto* ok
        = AddControl<QPushButton>(this, "cmdOK", QStringLiteral("OK"), Twips::toPixels(this, 3840, 2160, 1260, 345));
    visit->setAccessibleDescription(QStringLiteral("Opens the maker's web page in the browser."));
    sysInfo->setAccessibleDescription(QStringLiteral("Starts the system information viewer."));
    // OK is the default button; Escape closes the dialog as OK does.
    ok->setDefault(true);
    ok->setFocus();
    connect(visit, &QPushButton::clicked, this, &frmAbout::Command1_Click);
    connect(sysInfo, &QPushButton::clicked, this, &frmAbout::cmdSysInfo_Click);
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);
}

void frmAbout::Command1_Click()
{
    ShellOpen(QString::fromUtf8(WebPageAddress), windowHandle());
}

void frmAbout::cmdSysInfo_Click()
{
    StartSysInfo();
}

void frmAbout::StartSysInfo()
{
    // Every error on the way ends in the one message.
    try {
        if (startViewer()) {
            return;
        }
    } catch (const std::exception&) { }
    ShowPlainBox(this, QStringLiteral("System Information Is Unavailable At This Time"));
}

bool frmAbout::startViewer()
{
    ProgramStarter& programs = *Services().programs;
    Text path;
    if (GetKeyValue(Registry::LocalMachine, SysInfoKeyName, SysInfoValueName, path)) {
        return programs.StartProgram(path);
    }
    if (!GetKeyValue(Registry::LocalMachine, FolderKeyName, FolderValueName, path)) {
        return false;
    }
    path += ViewerFileName;
    if (!FileExists(LocalPath(path))) {
        return false;
    }
    // A folder may hold blanks, so the file is quoted as a command line.
    return programs.StartProgram(CommandLineOf(LocalPath(path)));
}

bool frmAbout::GetKeyValue(Registry::Key KeyRoot, const Text& KeyName, const Text& SubKeyRef, Text& KeyVal)
{
    Registry& registry = *Services().registry;
    Registry::Key key = 0;
    if (registry.RegOpenKeyExA(KeyRoot, KeyName, 0, KeyAccess, &key) != Registry::Success) {
        KeyVal.clear();
        return false;
    }
    // The key is closed on every way out, the error of an empty value included.
    const auto close = qScopeGuard([&] { registry.RegCloseKey(key); });

    QByteArray buffer(ValueBufferSize, '\0');
    std::uint32_t size = ValueBufferSize;
    Registry::Type type = 0;
    if (registry.RegQueryValueExA(key, SubKeyRef, &type, buffer.data(), &size) != Registry::Success) {
        KeyVal.clear();
        return false;
    }
    if (size == 0) {
        throw KeyValueError("The registry value holds no data");
    }
    Text value = buffer.left(size);
    if (value.endsWith('\0')) {
        value.chop(1);
    }

    switch (type) {
    case Registry::String:
        KeyVal = value;
        break;
    case Registry::Dword:
        // The general formatting of a text with no pattern leaves it as it is.
        KeyVal = hexNumber(value);
        break;
    default:
        break;
    }
    return true;
}
