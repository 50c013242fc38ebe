#pragma once

#include <QAccessible>
#include <QStringList>

class QWidget;

// What a screen reader is told of a control.
struct AccessibleFacts
{
    QAccessible::Role role = QAccessible::NoRole;
    QString name;
    QString description;
};

AccessibleFacts FactsOf(QObject* control);

// The object names of the form's own controls: its named descendants, without
// the parts that Qt's widgets are made of.
QStringList NamedControls(const QWidget* form);

// Compares the facts of each named control of the form with the table's row of
// that name; the table must name every control. Rows whose role is NoRole
// leave the role unchecked.
struct ExpectedFacts
{
    const char* objectName;
    AccessibleFacts facts;
};
void CompareFacts(QWidget* form, const QList<ExpectedFacts>& expected);
