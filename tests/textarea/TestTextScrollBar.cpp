#include "textarea/TextScrollBar.h"

#include <QPainter>
#include <QProxyStyle>
#include <QScreen>
#include <QStyleOptionSlider>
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

// A style that draws the arrows at the ends differently, as some grey the one
// the value stands at.
class EndsStyle : public QProxyStyle
{
public:
    void drawComplexControl(ComplexControl control,
                            const QStyleOptionComplex* option,
                            QPainter* painter,
                            const QWidget* widget) const override
    {
        QProxyStyle::drawComplexControl(control, option, painter, widget);
        if (const auto* slider = qstyleoption_cast<const QStyleOptionSlider*>(option)) {
            for (const auto& [part, end] :
                 {std::pair{SC_ScrollBarSubLine, slider->minimum}, std::pair{SC_ScrollBarAddLine, slider->maximum}}) {
                painter->fillRect(subControlRect(control, option, part, widget),
                                  slider->sliderValue == end ? Qt::gray : Qt::black);
            }
        }
    }
};

// A bar of a text of millions of lines, whose page is far less than a pixel.
void setUp(TextScrollBar& bar)
{
    bar.setRange(0, 1 << 24);
    bar.setPageStep(40);
    bar.resize(bar.sizeHint().width(), 400);
    bar.show();
}

// What the screen shows is the bar drawn afresh where it is.
bool showsItself(TextScrollBar& bar)
{
    const QImage shown = bar.screen()->grabWindow(bar.winId()).toImage().convertToFormat(QImage::Format_RGB32);
    return shown == bar.grab().toImage().convertToFormat(QImage::Format_RGB32);
}

} // namespace

class TestTextScrollBar : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void repaintsOnlyWhenItsHandleMoves();
    void anEndShowsAsTheStyleDrawsIt();
};

void TestTextScrollBar::repaintsOnlyWhenItsHandleMoves()
{
    TextScrollBar bar;
    setUp(bar);
    // Away from the ends, whose arrows a style may draw otherwise.
    bar.setValue(bar.maximum() / 2);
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
    QVERIFY(showsItself(bar));
}

void TestTextScrollBar::anEndShowsAsTheStyleDrawsIt()
{
    EndsStyle style;
    TextScrollBar bar;
    bar.setStyle(&style);
    setUp(bar);
    QVERIFY(QTest::qWaitForWindowExposed(&bar));
    // Off the start and back, and onto the end and off it, the handle staying put each time.
    for (const int value : {40, 0, bar.maximum(), bar.maximum() - 40}) {
        bar.setValue(value);
        QTRY_VERIFY(showsItself(bar));
    }
}

QTEST_MAIN(TestTextScrollBar)
#include "TestTextScrollBar.moc"
