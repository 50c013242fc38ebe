#pragma once

#include <QRect>

class QWidget;

// Window measures are given in twips, 1440 to the inch, at the screen's logical DPI.
namespace Twips {

int toPixelsX(const QWidget* widget, double twips);
int toPixelsY(const QWidget* widget, double twips);
double fromPixelsX(const QWidget* widget, int pixels);
double fromPixelsY(const QWidget* widget, int pixels);

// A rectangle given as left, top, width and height in twips.
QRect toPixels(const QWidget* widget, double left, double top, double width, double height);

} // namespace Twips
