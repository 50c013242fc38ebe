#pragma once

#include <QList>
#include <QMessageBox>
#include <QObject>
#include <QPointer>
#include <QTimer>
#include <functional>

// Answers modal boxes as a user would: a timer takes the active modal widget
// (or else a message box shown without blocking the windows, which holds a run),
// records what a message box shows, and clicks its button (or hands other
// dialogs to a handler). Create it before the command that opens the boxes.
class ModalAnswerer : public QObject
{
    Q_OBJECT

public:
    struct Box
    {
        QString title;
        QString text;
        QMessageBox::Icon icon;
        QStringList buttons;
        QString details;
    };

    // A handler for a modal widget that is not a QMessageBox; it must close it.
    using DialogHandler = std::function<void(QWidget* dialog)>;

    explicit ModalAnswerer(QObject* parent = nullptr);

    // Run on the next modal widget instead of the default answer; one-shot, in order.
    void onNext(DialogHandler handler);
    // Holds message boxes open (unanswered) until release() is called.
    void hold();
    void release();

    QList<Box> boxes() const { return m_boxes; }
    QStringList texts() const;
    void clear() { m_boxes.clear(); }
    // The modal widget, or held box, currently shown, if any.
    QWidget* current() const;

private:
    void poll();
    void forgetIfClosed();

    QTimer m_timer;
    QList<DialogHandler> m_handlers;
    QList<Box> m_boxes;
    QPointer<QWidget> m_lastAnswered;
    bool m_holding = false;
};
