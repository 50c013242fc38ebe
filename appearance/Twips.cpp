/*
 * Converts lengths between twips and pixels, each axis by the widget's own logical DPI.
 */
#include "appearance/Twips.h"

#include <QWidget>
#include <cmath>

namespace {
constexpr double TwipsPerInch = 1440.0;
} // namespace

namespace Twips {

int toPixelsX(const QWidget* widget, double twips)
{
    // Halves round away from zero; at 96 DPI, 100 twips make 6.67, so 7.
    return static_cast<int>(std::lround(twips * widget->logicalDpiX() / TwipsPerInch));
}

int toPixelsY(const QWidget* widget, double twips)
{
    return static_cast<int>(std::lround(twips * widget->logicalDpiY() / TwipsPerInch));
}

double fromPixelsX(const QWidget* widget, int pixels)
{
    return pixels * TwipsPerInch / widget->logicalDpiX();
}

double fromPixelsY(const QWidget* widget, int pixels)
{
    return pixels * TwipsPerInch / widget->logicalDpiY();
}

QRect toPixels(const QWidget* widget, double left, double top, double width, double height)
{
    // Size rounds apart from position: at 96 DPI, left 8 and width 8 end at pixel 2, though 16
    // twips round to 1.
    return {toPixelsX(widget, left), toPixelsY(widget, top), toPixelsX(widget, width), toPixelsY(widget, height)};
}

} // namespace Twips
