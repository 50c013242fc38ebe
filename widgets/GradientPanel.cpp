#include "widgets/GradientPanel.h"

#include "appearance/Appearance.h"

GradientPanel::GradientPanel(QWidget* parent)
    : QWidget(parent)
{
    setAttribute(Qt::WA_OpaquePaintEvent);
}

void GradientPanel::paintEvent(QPaintEvent*)
{
    PaintGradient(this);
}
