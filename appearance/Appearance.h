#pragma once

#include <QColor>
#include <QFont>
#include <cstdint>

class QWidget;

// A window with a fixed border: title bar, system menu and close box, but no
// minimize or maximize box.
inline constexpr Qt::WindowFlags FixedWindowFlags
    = Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint;

// Where TopCenterForm puts a window's left edge: the exact half, in twips.
float TopCenterLeft(float screenWidth, float windowWidth);

// Where CenterForm puts a window: whole twips, halves rounded to even, kept
// within the signed 16-bit range.
struct TwipPoint
{
    std::int16_t left;
    std::int16_t top;
    bool operator==(const TwipPoint&) const = default;
};
TwipPoint CenterPosition(float screenWidth, float screenHeight, float windowWidth, float windowHeight);

// The font of the windows' fields and labels: Arial 8.25 pt, which fontconfig
// matches with a metric-compatible face.
QFont FormFont();

// The colour of band 0 to 255 of the background: cyan at the top, blue at the bottom.
QColor BandColor(int band);

// Whether the program places its windows itself. A Wayland compositor places
// every window itself and ignores what the program asks, so there the
// placements below leave the window where the compositor puts it.
bool PlacesOwnWindows();

// The main window's place: top edge of the screen, centred across.
void TopCenterForm(QWidget* window);
// The batch window's place: centred on the screen.
void CenterForm(QWidget* window);
// A dialog's stored place: its client area's corner this many twips from the screen's corner.
void PlaceClientArea(QWidget* window, double leftTwips, double topTwips);
// Paints the banded background over the whole of the widget; call it from its paintEvent.
void PaintGradient(QWidget* window);
