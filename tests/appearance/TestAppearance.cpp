/*
 * Checks window placement as pure arithmetic and on a widget, and the gradient both as single band
 * colours and as painted pixels. Each data slot feeds its rows to the test of the same name; the
 * placement rows pin rounding and clamping. Painted results are read back by grabbing the panel,
 * without showing it.
 */
#include "appearance/Appearance.h"
#include "widgets/GradientPanel.h"

#include <QScreen>
#include <QTest>
#include <QWidget>

class TestAppearance : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void topCenterLeft();
    void centerPosition_data();
    void centerPosition();
    void bandColors();
    void gradientCoversTheClientArea_data();
    void gradientCoversTheClientArea();
    void placesWindows();
};

void TestAppearance::topCenterLeft()
{
    // Half the difference, unrounded: (15360 - 4605) / 2 = 5377.5. A window wider than the screen
    // starts left of it: (1000 - 3000) / 2 = -1000.
    QCOMPARE(TopCenterLeft(15360, 4605), 5377.5f);
    QCOMPARE(TopCenterLeft(1000, 3000), -1000.0f);
}

void TestAppearance::centerPosition_data()
{
    QTest::addColumn<float>("screenWidth");
    QTest::addColumn<float>("screenHeight");
    QTest::addColumn<float>("windowWidth");
    QTest::addColumn<float>("windowHeight");
    QTest::addColumn<int>("left");
    QTest::addColumn<int>("top");
    // Exact halves round to the even neighbour: 5377.5 gives 5378, while (11520 - 3075) / 2 =
    // 4222.5 gives 4222.
    QTest::newRow("half goes up to even") << 15360.f << 11520.f << 4605.f << 3075.f << 5378 << 4222;
    QTest::newRow("half goes down to even") << 10725.f << 0.f << 0.f << 0.f << 5362 << 0;
    // (1000 - 3001) / 2 = -1000.5 goes to the even -1000, so the rule holds below zero too.
    QTest::newRow("window larger than screen") << 1000.f << 1000.f << 3001.f << 2000.f << -1000 << -500;
    // 100000 / 2 = 50000 is past the largest signed 16-bit value, 32767.
    QTest::newRow("beyond 16 bits is clamped") << 100000.f << 1000.f << 0.f << 1000.f << 32767 << 0;
}

void TestAppearance::centerPosition()
{
    QFETCH(float, screenWidth);
    QFETCH(float, screenHeight);
    QFETCH(float, windowWidth);
    QFETCH(float, windowHeight);
    QFETCH(int, left);
    QFETCH(int, top);
    const TwipPoint place = CenterPosition(screenWidth, screenHeight, windowWidth, windowHeight);
    QCOMPARE(place.left, left);
    QCOMPARE(place.top, top);
}

void TestAppearance::bandColors()
{
    QCOMPARE(BandColor(0), QColor(0, 255, 255));
    // Green falls as the band rises, 255 - 128 = 127, with red and blue fixed.
    QCOMPARE(BandColor(128), QColor(0, 127, 255));
    QCOMPARE(BandColor(255), QColor(0, 0, 255));
}

void TestAppearance::gradientCoversTheClientArea_data()
{
    QTest::addColumn<int>("height");
    QTest::newRow("shorter than the bands") << 195;
    QTest::newRow("as tall as the bands") << 256;
    QTest::newRow("taller than the bands") << 600;
}

void TestAppearance::gradientCoversTheClientArea()
{
    QFETCH(int, height);
    GradientPanel panel;
    panel.resize(120, height);
    const QImage first = panel.grab().toImage();
    const QImage second = panel.grab().toImage();
    // Two grabs must agree, so painting may not depend on what an earlier paint left behind.
    QCOMPARE(first, second);
    // The first bands at the top, band 255 down to the last row, green never rising.
    QVERIFY(first.pixelColor(0, 0).green() >= 253);
    QCOMPARE(first.pixelColor(119, height - 1), BandColor(255));
    // Above any real green value, so the first row passes the comparison below.
    int green = 256;
    for (int y = 0; y < height; ++y) {
        const QColor color = first.pixelColor(60, y);
        QCOMPARE(color.red(), 0);
        QCOMPARE(color.blue(), 255);
        QVERIFY(color.green() <= green);
        green = color.green();
    }
}

void TestAppearance::placesWindows()
{
    QWidget window;
    window.resize(300, 200);
    const QRect screen = window.screen()->geometry();
    TopCenterForm(&window);
    QCOMPARE(window.y(), screen.y());
    // One pixel of leeway allows for rounding.
    QVERIFY(qAbs(window.x() - (screen.x() + (screen.width() - 300) / 2)) <= 1);
    CenterForm(&window);
    QVERIFY(qAbs(window.x() - (screen.x() + (screen.width() - 300) / 2)) <= 1);
    QVERIFY(qAbs(window.y() - (screen.y() + (screen.height() - 200) / 2)) <= 1);
}

QTEST_MAIN(TestAppearance)
#include "TestAppearance.moc"
