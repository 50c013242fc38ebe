#pragma once

#include <QRect>
#include <QScrollBar>
#include <optional>

class QAbstractScrollArea;

// The text area's scroll bar. In a text of millions of lines a page is far less
// than a pixel of the groove, and a bar that repainted itself at every value
// would redraw the same picture at every Page Down; this one repaints a new
// value only where the handle moves or the value reaches or leaves an end,
// whose arrow a style may draw disabled.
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
    // What of the value shows: the handle's place, and whether it is at either end.
    struct Shown
    {
        QRect handle;
        bool atMinimum = false;
        bool atMaximum = false;
        bool operator==(const Shown&) const = default;
    };
    Shown shown() const;

    std::optional<Shown> m_painted;
};
