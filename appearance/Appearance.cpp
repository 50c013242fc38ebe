#include "appearance/Appearance.h"

#include "appearance/Twips.h"

#include <QEvent>
#include <QGuiApplication>
#include <QPainter>
#include <QScreen>
#include <QWidget>
#include <algorithm>
#include <cmath>
#include <limits>

namespace {

constexpr int BandCount = 256;

std::int16_t toInt16(double twips)
{
    // nearbyint rounds halves to even in the default rounding mode.
    const double rounded = std::nearbyint(twips);
    return static_cast<std::int16_t>(std::clamp<double>(
        rounded, std::numeric_limits<std::int16_t>::min(), std::numeric_limits<std::int16_t>::max()));
}

QScreen* screenOf(const QWidget* window)
{
    return window->screen();
}

// The window's outer width and height in twips; before the first show the
// frame is not known yet and the window's own size stands for it.
QSizeF outerSizeInTwips(const QWidget* window)
{
    const QRect frame = window->frameGeometry();
    return {Twips::fromPixelsX(window, frame.width()), Twips::fromPixelsY(window, frame.height())};
}

QSizeF screenSizeInTwips(const QWidget* window)
{
    const QRect screen = screenOf(window)->geometry();
    return {Twips::fromPixelsX(window, screen.width()), Twips::fromPixelsY(window, screen.height())};
}

void placeTopCenter(QWidget* window)
{
    const QSizeF screen = screenSizeInTwips(window);
    const QSizeF outer = outerSizeInTwips(window);
    const float left = TopCenterLeft(float(screen.width()), float(outer.width()));
    const QPoint origin = screenOf(window)->geometry().topLeft();
    window->move(origin + QPoint(Twips::toPixelsX(window, left), 0));
}

void placeCentered(QWidget* window)
{
    const QSizeF screen = screenSizeInTwips(window);
    const QSizeF outer = outerSizeInTwips(window);
    const TwipPoint place
        = CenterPosition(float(screen.width()), float(screen.height()), float(outer.width()), float(outer.height()));
    const QPoint origin = screenOf(window)->geometry().topLeft();
    window->move(origin + QPoint(Twips::toPixelsX(window, place.left), Twips::toPixelsY(window, place.top)));
}

// A window is placed before it is first shown, when the window manager has not
// framed it yet and its outer size is its inner size. Once the frame is known,
// the placement runs once more with the true outer size.
class FramedPlacement : public QObject
{
public:
    FramedPlacement(QWidget* window, void (*place)(QWidget*))
        : QObject(window)
        , m_place(place)
    {
        window->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        auto* window = static_cast<QWidget*>(watched);
        const bool framed = window->frameGeometry().size() != window->size();
        if ((event->type() == QEvent::Move || event->type() == QEvent::Resize) && framed) {
            window->removeEventFilter(this);
            m_place(window);
            deleteLater();
        }
        return false;
    }

private:
    void (*m_place)(QWidget*);
};

void placeAgainWhenFramed(QWidget* window, void (*place)(QWidget*))
{
    new FramedPlacement(window, place);
}

} // namespace

float TopCenterLeft(float screenWidth, float windowWidth)
{
    return screenWidth / 2 - windowWidth / 2;
}

TwipPoint CenterPosition(float screenWidth, float screenHeight, float windowWidth, float windowHeight)
{
    return {toInt16((double(screenWidth) - windowWidth) / 2), toInt16((double(screenHeight) - windowHeight) / 2)};
}

QFont FormFont()
{
    QFont font(QStringLiteral("Arial"));
    font.setPointSizeF(8.25);
    return font;
}

QColor BandColor(int band)
{
    return {0, 255 - band, 255};
}

bool PlacesOwnWindows()
{
    return !QGuiApplication::platformName().startsWith(QLatin1String("wayland"));
}

void TopCenterForm(QWidget* window)
{
    if (!PlacesOwnWindows()) {
        return;
    }
    placeTopCenter(window);
    placeAgainWhenFramed(window, placeTopCenter);
}

void CenterForm(QWidget* window)
{
    if (!PlacesOwnWindows()) {
        return;
    }
    placeCentered(window);
    placeAgainWhenFramed(window, placeCentered);
}

void PlaceClientArea(QWidget* window, double leftTwips, double topTwips)
{
    if (!PlacesOwnWindows()) {
        return;
    }
    const QPoint corner(Twips::toPixelsX(window, leftTwips), Twips::toPixelsY(window, topTwips));
    // A window's geometry is its client area, without the frame.
    window->setGeometry(QRect(screenOf(window)->geometry().topLeft() + corner, window->size()));
}

void PaintGradient(QWidget* window)
{
    QPainter painter(window);
    const int width = window->width();
    const int height = window->height();
    // Band i spans i - 1 to i of 256 units; band 0 lies just above the client
    // area, and band 255 also covers the last unit so no row is left bare.
    auto row = [height](int unit) { return unit * height / BandCount; };
    for (int band = 1; band < BandCount; ++band) {
        painter.fillRect(QRect(0, row(band - 1), width, row(band) - row(band - 1)), BandColor(band));
    }
    painter.fillRect(QRect(0, row(BandCount - 1), width, height - row(BandCount - 1)), BandColor(BandCount - 1));
}
