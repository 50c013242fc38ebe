/*
 * Lets tests see controls as a screen reader does. One part reads role, name and description of a
 * form's controls and compares them with a table; another records accessibility events of one
 * object through Qt's global update handler. The last part queries the text interface at each
 * offset and checks that the units fit together, under a watchdog thread that ends the process if
 * a query hangs. The checks use QVERIFY and QCOMPARE, so a failure returns from the helper only,
 * and the calling test goes on.
 */
#include "tests/support/Accessible.h"

#include "textarea/AccessibleEditor.h"

#include <QTest>
#include <QWidget>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <private/qguiapplication_p.h>
#include <qpa/qplatformaccessibility.h>
#include <qpa/qplatformintegration.h>
#include <string>
#include <thread>
#include <utility>

// A control without an accessible interface yields NoRole and empty texts. The interface belongs
// to Qt's cache and is not deleted here.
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
        // Asking for the same window leaves out controls of dialogs parented to the form. It also
        // means that form must itself be a window, or nothing matches.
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
        // findChild searches descendants only, so a row for the form itself is matched by name
        // first.
        QObject* control = QLatin1String(row.objectName) == form->objectName()
            ? form
            : form->findChild<QObject*>(QLatin1String(row.objectName));
        QVERIFY2(control, row.objectName);
        const AccessibleFacts facts = FactsOf(control);
        const QByteArray where = QByteArray("of ") + row.objectName;
        if (row.facts.role != QAccessible::NoRole) {
            QVERIFY2(facts.role == row.facts.role, where + ": role " + QByteArray::number(facts.role));
        }
        // Name and description are compared even when the row leaves them empty: such a row
        // demands that the control has none.
        QVERIFY2(facts.name == row.facts.name, where + ": name \"" + facts.name.toUtf8() + '"');
        QVERIFY2(facts.description == row.facts.description,
                 where + ": description \"" + facts.description.toUtf8() + '"');
    }
    // NamedControls does not list the form, so its row is taken out before comparing. What remains
    // must match exactly: a control without a row fails, and so does a row given twice.
    listed.removeAll(form->objectName());
    listed.sort();
    QCOMPARE(NamedControls(form), listed);
}

HeardEvents* HeardEvents::s_current = nullptr;

HeardEvents::HeardEvents(QObject* source)
    : m_source(source)
{
    QPlatformAccessibility* accessibility = QGuiApplicationPrivate::platformIntegration()->accessibility();
    // Not every platform plugin offers accessibility, so the pointer may be null.
    if (accessibility) {
        accessibility->setActive(true);
    }
    s_current = this;
    // Qt takes a plain function here, so listen finds its object through s_current. Only the
    // newest HeardEvents receives events.
    QAccessible::installUpdateHandler(listen);
}

HeardEvents::~HeardEvents()
{
    // If a later object has taken over, the handler is now that one's and must stay.
    if (s_current == this) {
        QAccessible::installUpdateHandler(nullptr);
        s_current = nullptr;
    }
}

QList<HeardEvent> HeardEvents::take()
{
    // Hands over what was heard and leaves the list empty, so each call returns only the events
    // since the last.
    return std::exchange(m_heard, {});
}

void HeardEvents::listen(QAccessibleEvent* event)
{
    if (!s_current || event->object() != s_current->m_source) {
        return;
    }
    // Position -1 stays for events that have none, such as a state change.
    HeardEvent heard{event->type(), -1, {}, {}};
    switch (event->type()) {
    case QAccessible::TextInserted: {
        auto* e = static_cast<QAccessibleTextInsertEvent*>(event);
        heard = {e->type(), e->changePosition(), {}, e->textInserted()};
        break;
    }
    case QAccessible::TextRemoved: {
        auto* e = static_cast<QAccessibleTextRemoveEvent*>(event);
        heard = {e->type(), e->changePosition(), e->textRemoved(), {}};
        break;
    }
    case QAccessible::TextUpdated: {
        auto* e = static_cast<QAccessibleTextUpdateEvent*>(event);
        heard = {e->type(), e->changePosition(), e->textRemoved(), e->textInserted()};
        break;
    }
    case QAccessible::TextCaretMoved:
        heard.position = static_cast<QAccessibleTextCursorEvent*>(event)->cursorPosition();
        break;
    case QAccessible::TextSelectionChanged: {
        auto* e = static_cast<QAccessibleTextSelectionEvent*>(event);
        // HeardEvent has one position, so the end goes into inserted as text: a selection from 2
        // to 5 is kept as position 2 and inserted "5".
        heard = {e->type(), e->selectionStart(), {}, QString::number(e->selectionEnd())};
        break;
    }
    case QAccessible::StateChanged:
        // Of the states, only the mask's is followed.
        if (!static_cast<QAccessibleStateChangeEvent*>(event)->changedStates().passwordEdit) {
            return;
        }
        heard.inserted = QStringLiteral("passwordEdit");
        break;
    default:
        return;
    }
    s_current->m_heard.append(heard);
}

struct Watchdog::State
{
    std::mutex mutex;
    std::condition_variable done;
    bool finished = false;
    std::thread thread;
};

Watchdog::Watchdog(const char* what, int seconds)
    : m_state(new State)
{
    // The text is copied, so the thread does not depend on the caller's pointer staying valid.
    m_state->thread = std::thread([state = m_state, what = std::string(what), seconds] {
        std::unique_lock lock(state->mutex);
        // The wait gives up the lock while it sleeps. The predicate covers spurious wake-ups and
        // the case that finished was set before the wait began.
        if (!state->done.wait_for(lock, std::chrono::seconds(seconds), [state] { return state->finished; })) {
            std::fprintf(stderr, "FAIL! %s took more than %d s: it hangs\n", what.c_str(), seconds);
            // The guarded thread is stuck, so the process ends at once, without running
            // destructors or exit handlers that might wait for it.
            std::_Exit(1);
        }
    });
}

// The order matters: the flag is set under the lock so that the wake-up cannot be missed, and the
// state is deleted only after the join, since the thread uses it until it ends.
Watchdog::~Watchdog()
{
    {
        std::lock_guard lock(m_state->mutex);
        m_state->finished = true;
    }
    m_state->done.notify_one();
    m_state->thread.join();
    delete m_state;
}

// The text must not change during the check, as its length and content are read once and each
// answer is compared with them.
void CheckEveryBoundary(QAccessibleTextInterface* text, int limit)
{
    const int count = text->characterCount();
    const QString whole = text->text(0, count);
    // Generous under load; a hang never ends.
    const Watchdog watchdog("a boundary query", 120);
    for (const auto type : {QAccessible::CharBoundary,
                            QAccessible::WordBoundary,
                            QAccessible::SentenceBoundary,
                            QAccessible::LineBoundary,
                            QAccessible::ParagraphBoundary,
                            QAccessible::NoBoundary}) {
        for (int offset = 0; offset <= count; ++offset) {
            const QByteArray where = "boundary " + QByteArray::number(type) + " at " + QByteArray::number(offset);
            // Neither a valid offset nor the -1 that stands for no unit, so an output the query
            // never set is noticed.
            int start = -2;
            int end = -2;
            const QString at = text->textAtOffset(offset, type, &start, &end);
            QVERIFY2(0 <= start && start <= end && end <= count, where);
            QVERIFY2(end - start <= limit, where);
            // The returned string and the offsets must agree. With units 0 to 4 and 4 to 9, offset
            // 5 gives 4 and 9 and the five characters between.
            QVERIFY2(at == whole.mid(start, end - start), where);
            // The unit holds the offset, and at the end the caret's unit there.
            QVERIFY2((start <= offset && offset < end) || (offset == count && end == count), where);
            int beforeStart = -2;
            int beforeEnd = -2;
            const QString before = text->textBeforeOffset(offset, type, &beforeStart, &beforeEnd);
            int afterStart = -2;
            int afterEnd = -2;
            const QString after = text->textAfterOffset(offset, type, &afterStart, &afterEnd);
            // Without a boundary there is nothing before or after, so the neighbour checks below
            // do not apply.
            if (type == QAccessible::NoBoundary) {
                QVERIFY2(before.isEmpty() && after.isEmpty(), where);
                continue;
            }
            if (start > 0) {
                // The unit before must end exactly where this one starts and may not be empty, so
                // units leave no gap and do not overlap.
                QVERIFY2(beforeEnd == start && beforeStart < beforeEnd, where);
                QVERIFY2(before == whole.mid(beforeStart, beforeEnd - beforeStart), where);
            } else {
                // At the first unit there is nothing before, told by offset -1 and an empty
                // string.
                QVERIFY2(beforeStart == -1 && before.isEmpty(), where);
            }
            if (end < count) {
                QVERIFY2(afterStart == end && afterStart < afterEnd && afterEnd <= count, where);
                QVERIFY2(after == whole.mid(afterStart, afterEnd - afterStart), where);
            } else {
                QVERIFY2(afterStart == -1 && after.isEmpty(), where);
            }
        }
    }
}

void CheckBoundedRanges(QAccessibleTextInterface* text, AccessibleRanges* ranges)
{
    // Joins the boxes of characters 1 and 3, which covers 2 as well when they share a line. The
    // text needs at least five characters there for the bounds below to be tried on both sides.
    const QRect box = text->characterRect(1) | text->characterRect(3);
    const QList<AccessibleSpan> inside = ranges->spansIn(box, 3, 3);
    QCOMPARE(inside.size(), 1);
    QCOMPARE(inside.first().start, 1);
    // The end is exclusive: characters 1, 2 and 3 give 1 to 4.
    QCOMPARE(inside.first().end, 4);
    const QList<AccessibleSpan> touched = ranges->spansIn(box, 0, 0);
    QCOMPARE(touched.size(), 1);
    // The neighbours 0 and 4 may touch the edge of the box, depending on the font, so each is
    // allowed but not required.
    QVERIFY(touched.first().start >= 0 && touched.first().start <= 1);
    QVERIFY(touched.first().end >= 4 && touched.first().end <= 5);
    QVERIFY(ranges->spansIn(box.translated(0, 200), 0, 0).isEmpty());
    QVERIFY(ranges->spansIn(box.translated(-300, 0), 0, 0).isEmpty());
}
