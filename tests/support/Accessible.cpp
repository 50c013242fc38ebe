#include "tests/support/Accessible.h"

#include <QTest>
#include <QWidget>

AccessibleFacts FactsOf(QObject* control)
{
    QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(control);
    if (!accessible) {
        return {};
    }
    return {accessible->role(), accessible->text(QAccessible::Name), accessible->text(QAccessible::Description)};
}

QStringList NamedControls(const QWidget* form)
{
    QStringList names;
    for (const QWidget* widget : form->findChildren<QWidget*>()) {
        const QString name = widget->objectName();
        if (!name.isEmpty() && !name.startsWith(QLatin1String("qt_")) && widget->window() == form) {
            names.append(name);
        }
    }
    names.sort();
    return names;
}

void CompareFacts(QWidget* form, const QList<ExpectedFacts>& expected)
{
    QStringList listed;
    for (const ExpectedFacts& row : expected) {
        listed.append(QLatin1String(row.objectName));
        QObject* control = QLatin1String(row.objectName) == form->objectName()
            ? form
            : form->findChild<QObject*>(QLatin1String(row.objectName));
        QVERIFY2(control, row.objectName);
        const AccessibleFacts facts = FactsOf(control);
        const QByteArray where = QByteArray("of ") + row.objectName;
        if (row.facts.role != QAccessible::NoRole) {
            QVERIFY2(facts.role == row.facts.role, where + ": role " + QByteArray::number(facts.role));
        }
        QVERIFY2(facts.name == row.facts.name, where + ": name \"" + facts.name.toUtf8() + '"');
        QVERIFY2(facts.description == row.facts.description,
                 where + ": description \"" + facts.description.toUtf8() + '"');
    }
    listed.removeAll(form->objectName());
    listed.sort();
    QCOMPARE(NamedControls(form), listed);
}
