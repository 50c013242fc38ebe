#include "textarea/TextScrollBar.h"

#include <QScreen>
#include <QTest>

namespace {

// Counts the paint events a widget gets.
class PaintCount : public QObject
{
public:
    explicit PaintCount(QWidget* widget) { widget->installEventFilter(this); }
    int count = 0;

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        count += event->type() == QEvent::Paint;
        return false;
    }
};

} // namespace

class TestTextScrollBar : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void repaintsOnlyWhenItsHandleMoves();
};

void TestTextScrollBar::repaintsOnlyWhenItsHandleMoves()
{
    // A bar of a text of millions of lines, whose page is far less than a pixel.
    TextScrollBar bar;
    bar.setRange(0, 1 << 24);
    bar.setPageStep(40);
    bar.resize(bar.sizeHint().width(), 400);
    bar.show();
    QVERIFY(QTest::qWaitForWindowExposed(&bar));
    const PaintCount paints(&bar);
    QCoreApplication::processEvents();
    const int before = paints.count;

    // Pages of a few lines leave the handle where it is.
    for (int page = 0; page < 10; ++page) {
        bar.triggerAction(QAbstractSlider::SliderPageStepAdd);
    }
    QCoreApplication::processEvents();
    QCOMPARE(paints.count, before);

    // Steps that add up to pixels move it, though none of them alone would have.
    for (int step = 0; step < 2000; ++step) {
        bar.triggerAction(QAbstractSlider::SliderPageStepAdd);
        QCoreApplication::processEvents();
    }
    QVERIFY(paints.count > before);
    // What the screen shows is the bar drawn afresh where it is.
    const QImage shown = bar.screen()->grabWindow(bar.winId()).toImage();
    QCOMPARE(shown.convertToFormat(QImage::Format_RGB32), bar.grab().toImage().convertToFormat(QImage::Format_RGB32));
}

QTEST_MAIN(TestTextScrollBar)
#include "TestTextScrollBar.moc"
