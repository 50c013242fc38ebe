#pragma once

#include <QWidget>

// Tells a screen reader how a batch run ended, as a notification that it
// speaks when the notice shows; it draws nothing, as the window's design has
// no line for it.
class RunNotice : public QWidget
{
    Q_OBJECT

public:
    explicit RunNotice(QWidget* parent);

    void tell(const QString& text);
};
