#include "widgets/GradientPanel.h"

#include "appearance/Appearance.h"

GradientPanel::GradientPanel(QWidget* parent, Qt::WindowFlags flags)
    : QWidget(parent, flags)
{
    setAttribute(Qt::WA_OpaquePaintEvent);
}

void GradientPanel::paintEvent(QPaintEvent*)
{
    PaintGradient(this);
}
