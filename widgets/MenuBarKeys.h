#pragma once

#include <QObject>
#include <QPointer>

class QAction;
class QKeyEvent;
class QMenu;
class QMenuBar;

// Opens a window's menu bar from the keyboard, as Linux desktops do, for a
// style that does not: F10, or Alt pressed and released alone, drops the first
// menu down, its caption in the bar focused; the arrows and Enter choose, and
// Escape leaves; either key again closes the open menu.
//
// Left and Right move to the next menu here rather than in the bar, which would
// hand the focus to the field it came from on the way. A compositor may take the
// keyboard from the window for a moment when one menu closes (kwin does), and
// the toolkit then closes the next menu before it ever shows: that menu opens
// again, and takes the keyboard with the next key.
class MenuBarKeys : public QObject
{
    Q_OBJECT

public:
    explicit MenuBarKeys(QMenuBar* menuBar);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    bool isOurs(const QObject* watched) const;
    // A Left or Right key for the open menu.
    bool isSideways(const QObject* watched, const QKeyEvent* key) const;
    QMenu* openMenu() const;
    // Opens the first menu, or closes the open one.
    void toggle(bool close);
    // Opens the menu that is STEP places after the open one, round the bar.
    void moveBy(int step);
    void open(QAction* menu);
    // Notes that a key for the window or its open menu is being handled.
    void handlingKey();
    void menuClosing(QAction* menu);
    void returnFocus();

    QMenuBar* m_menuBar;
    // Alt is down and nothing else has happened since.
    bool m_altAlone = false;
    bool m_menuWasOpen = false;
    // Where the focus was when the keys opened a menu, to go back to once it closes.
    QPointer<QWidget> m_focus;
    // The menu that opens again, and whether one did since the last key.
    QPointer<QAction> m_reopen;
    bool m_reopened = false;
    bool m_handlingKey = false;
    // One menu closes for the next to open.
    bool m_moving = false;
};
