/*
 * A 5 ms timer looks for a shown dialog and gives it one answer: the oldest queued handler if
 * there is one, otherwise, for a message box, a click on its first button. The widget answered
 * last is remembered while it stays visible, so that later polls pass it by. Polling needs a
 * running event loop, which a dialog's own exec() provides.
 */
#include "tests/support/ModalAnswerer.h"

#include <QAbstractButton>
#include <QApplication>

ModalAnswerer::ModalAnswerer(QObject* parent)
    : QObject(parent)
{
    connect(&m_timer, &QTimer::timeout, this, &ModalAnswerer::poll);
    m_timer.start(5);
}

void ModalAnswerer::onNext(DialogHandler handler)
{
    m_handlers.append(std::move(handler));
}

void ModalAnswerer::hold()
{
    m_holding = true;
}

void ModalAnswerer::release()
{
    m_holding = false;
}

QStringList ModalAnswerer::texts() const
{
    QStringList result;
    for (const Box& box : m_boxes) {
        result.append(box.text);
    }
    return result;
}

QWidget* ModalAnswerer::current() const
{
    if (QWidget* modal = QApplication::activeModalWidget()) {
        return modal;
    }
    // A box that holds a run without blocking any window waits for its answer too.
    QWidget* held = nullptr;
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        if (qobject_cast<QMessageBox*>(widget) && widget->isVisible()) {
            held = widget;
        }
    }
    return held;
}

void ModalAnswerer::poll()
{
    QWidget* modal = current();
    if (!modal || !modal->isVisible() || modal == m_lastAnswered) {
        return;
    }
    if (!m_handlers.isEmpty()) {
        m_lastAnswered = modal;
        m_handlers.takeFirst()(modal);
        forgetIfClosed();
        return;
    }
    auto* box = qobject_cast<QMessageBox*>(modal);
    // A held box is not marked as answered, so the first poll after release() takes it. Queued
    // handlers run even while holding.
    if (!box || m_holding) {
        return;
    }
    m_lastAnswered = modal;
    Box record{box->windowTitle(), box->text(), box->icon(), {}, box->detailedText()};
    for (QAbstractButton* button : box->buttons()) {
        record.buttons.append(button->text());
    }
    m_boxes.append(record);
    // The record is stored before the click, so that code the click sets off already finds it in
    // boxes().
    box->buttons().constFirst()->click();
    forgetIfClosed();
}

void ModalAnswerer::forgetIfClosed()
{
    // A dialog object shown again later, such as a shared file dialog, is answered again.
    if (m_lastAnswered && !m_lastAnswered->isVisible()) {
        m_lastAnswered = nullptr;
    }
}
