#include "appearance/ProgramIcon.h"

#include <QImage>
#include <QSet>
#include <QTest>

class TestProgramIcon : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void isTheSmallImageInSixteenColours();
    void isTheInstalledImage();
};

// The icon is built into the library, so every program that links the library
// carries it: one 32 x 32 image of at most 16 colours.
void TestProgramIcon::isTheSmallImageInSixteenColours()
{
    const QIcon icon = ProgramIcon();
    QVERIFY(!icon.isNull());
    QCOMPARE(icon.availableSizes(), QList<QSize>{QSize(32, 32)});

    const QImage image = icon.pixmap(32, 32).toImage();
    QSet<QRgb> colours;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            colours.insert(image.pixel(x, y));
        }
    }
    QVERIFY2(colours.size() <= 16, qPrintable(QString::number(colours.size())));
    QVERIFY(colours.size() > 2);
}

// The windows show the same pixels as the icon installed for the desktop.
void TestProgramIcon::isTheInstalledImage()
{
    const QImage installed(QStringLiteral(SCRIVLOCK_ICONS "/scrivlock-32.png"));
    QVERIFY(!installed.isNull());
    const QImage shown = ProgramIcon().pixmap(32, 32).toImage();
    QCOMPARE(shown.convertToFormat(QImage::Format_ARGB32), installed.convertToFormat(QImage::Format_ARGB32));
}

QTEST_MAIN(TestProgramIcon)
#include "TestProgramIcon.moc"
