/*
 * Turns a fatal toolkit message into an explanation and a plain exit status. While the guard
 * lives, its handler passes other messages on to the one it replaced; a fatal one prints a
 * diagnosis chosen from the session's environment and the plugin folder.
 */
#include "platform/WindowSystem.h"

#include <QDir>
#include <QLibraryInfo>
#include <cstdio>
#include <cstdlib>

namespace {

QtMessageHandler previousHandler = nullptr;

bool waylandSession()
{
    return qEnvironmentVariableIsSet("WAYLAND_DISPLAY") || qgetenv("XDG_SESSION_TYPE") == "wayland";
}

bool hasWaylandPlugin()
{
    const QDir platforms(QLibraryInfo::path(QLibraryInfo::PluginsPath) + QStringLiteral("/platforms"));
    return !platforms.entryList({QStringLiteral("libqwayland-*.so")}, QDir::Files).isEmpty();
}

QByteArray explanation()
{
    if (waylandSession() && !hasWaylandPlugin()) {
        return "Scrivlock cannot open its window: this is a Wayland session and Qt's Wayland platform plugin is "
               "missing. Install the package qt6-wayland.";
    }
    return "Scrivlock cannot open its window: no display it can use was found (WAYLAND_DISPLAY or DISPLAY).";
}

void handle(QtMsgType type, const QMessageLogContext& context, const QString& message)
{
    if (type != QtFatalMsg) {
        previousHandler(type, context, message);
        return;
    }
    // The toolkit's own words come after ours, for whoever looks further.
    std::fprintf(stderr, "%s\n%s\n", explanation().constData(), message.toLocal8Bit().constData());
    // _Exit runs no exit handlers and need not write out buffers, so the flush comes first.
    // Returning from a fatal message would let Qt abort.
    std::fflush(stderr);
    std::_Exit(EXIT_FAILURE);
}

} // namespace

WindowSystemGuard::WindowSystemGuard()
    : m_previous(qInstallMessageHandler(handle))
{
    // The handler is a plain function that cannot reach the guard's member.
    previousHandler = m_previous;
}

WindowSystemGuard::~WindowSystemGuard()
{
    qInstallMessageHandler(m_previous);
}
