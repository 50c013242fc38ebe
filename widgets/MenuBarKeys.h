#pragma once

#include <QObject>
#include <QPointer>

class QMenu;
class QMenuBar;

// Opens a window's menu bar from the keyboard, as Linux desktops do, for a
// style that does not: F10, or Alt pressed and released alone, drops the first
// menu down with its first item highlighted. The arrows and Enter choose, and
// Escape leaves; either key again closes the open menu.
class MenuBarKeys : public QObject
{
    Q_OBJECT

public:
    explicit MenuBarKeys(QMenuBar* menuBar);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    bool isOurs(const QObject* watched) const;
    QMenu* openMenu() const;
    // Opens the first menu, or closes the open one.
    void toggle(bool close);
    void returnFocus();

    QMenuBar* m_menuBar;
    // Alt is down and nothing else has happened since.
    bool m_altAlone = false;
    bool m_menuWasOpen = false;
    // Where the focus was when the keys opened a menu, to go back to once it closes.
    QPointer<QWidget> m_focus;
};
