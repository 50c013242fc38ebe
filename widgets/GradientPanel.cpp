#include "widgets/GradientPanel.h"

#include "appearance/Appearance.h"

#include <QAccessibleWidget>

namespace {

// A panel that is a window of its own shows to a screen reader as a window, as
// a main window does, rather than as a nameless filler.
QAccessibleInterface* windowInterface(const QString&, QObject* object)
{
    auto* panel = qobject_cast<GradientPanel*>(object);
    return panel && panel->isWindow() ? new QAccessibleWidget(panel, QAccessible::Window) : nullptr;
}

} // namespace

GradientPanel::GradientPanel(QWidget* parent, Qt::WindowFlags flags)
    : QWidget(parent, flags)
{
    setAttribute(Qt::WA_OpaquePaintEvent);
    static const bool installed = [] {
        QAccessible::installFactory(windowInterface);
        return true;
    }();
    Q_UNUSED(installed);
}

void GradientPanel::paintEvent(QPaintEvent*)
{
    PaintGradient(this);
}
