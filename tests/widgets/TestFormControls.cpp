/*
 * Checks that a text put into a label of fixed width gets a smaller font when it would not fit,
 * and keeps the form's font when it does.
 */
#include "appearance/Appearance.h"
#include "widgets/FormControls.h"

#include <QLabel>
#include <QTest>

class TestFormControls : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void fittedTextIsNeverCut_data();
    void fittedTextIsNeverCut();
};

void TestFormControls::fittedTextIsNeverCut_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("smaller");
    QTest::newRow("fits as it is") << QStringLiteral("5000") << false;
    // Nine digits do not fit into 49 pixels at the form's font size, while the four digits above
    // do.
    QTest::newRow("a large file's size") << QStringLiteral("157286400") << true;
}

void TestFormControls::fittedTextIsNeverCut()
{
    QFETCH(QString, text);
    QFETCH(bool, smaller);
    QWidget form;
    form.setFont(FormFont());
    // As wide as the batch window's file size label.
    auto* label = AddControl<QLabel>(&form, "Label4", QString(), QRect(0, 0, 49, 17));
    SetFittedText(label, text);
    QCOMPARE(label->text(), text);
    QVERIFY(QFontMetrics(label->font()).horizontalAdvance(text) <= label->width());
    // Compared in both directions, so that shrinking a text that fits fails as well.
    QCOMPARE(label->font().pointSizeF() < FormFont().pointSizeF(), smaller);
}

QTEST_MAIN(TestFormControls)
#include "TestFormControls.moc"
