#pragma once

#include <QRect>
#include <QScrollBar>

class QAbstractScrollArea;

// The text area's scroll bar. In a text of millions of lines a page is far less
// than a pixel of the groove, and a bar that repainted itself at every value
// would redraw the same picture at every Page Down; this one repaints only when
// its handle moves or its range, steps or look change.
class TextScrollBar : public QScrollBar
{
    Q_OBJECT

public:
    explicit TextScrollBar(QWidget* parent = nullptr);

    // Gives the area a vertical bar of this kind, and returns it.
    static QScrollBar* installIn(QAbstractScrollArea* area);

protected:
    void sliderChange(SliderChange change) override;
    void paintEvent(QPaintEvent* event) override;

private:
    QRect handle() const;

    QRect m_paintedHandle;
};
