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

// One event as a listening tool receives it.
struct HeardEvent
{
    QAccessible::Event type;
    int position = -1;
    QString removed;
    QString inserted;

    bool operator==(const HeardEvent&) const = default;
};

// Turns Qt's accessibility on, as a listening screen reader does, and keeps
// the text, caret, selection and state events that the object sends.
class HeardEvents
{
public:
    explicit HeardEvents(QObject* source);
    ~HeardEvents();
    QList<HeardEvent> take();

private:
    static void listen(QAccessibleEvent* event);
    static HeardEvents* s_current;
    QObject* m_source;
    QList<HeardEvent> m_heard;
};

// Every boundary of every kind at every offset from 0 to the text's end: each
// answer is the text between its offsets and holds the offset, the units before
// and after it meet it, and no unit is longer than limit. A query that hangs
// ends the test within its own seconds.
void CheckEveryBoundary(QAccessibleTextInterface* text, int limit);

class AccessibleRanges;
// The runs of characters in a box over the characters 1 to 3 of the first line in view:
// clipped at both ends those three, else also those the box touches, and none elsewhere.
void CheckBoundedRanges(QAccessibleTextInterface* text, AccessibleRanges* ranges);

// Ends the test when what it guards takes longer than its seconds, as a hang would.
class Watchdog
{
public:
    Watchdog(const char* what, int seconds);
    ~Watchdog();

private:
    struct State;
    State* m_state;
};
