#include "widgets/MenuBarKeys.h"

#include <QApplication>
#include <QKeyEvent>
#include <QMenu>
#include <QMenuBar>
#include <QWindow>

MenuBarKeys::MenuBarKeys(QMenuBar* menuBar)
    : QObject(menuBar)
    , m_menuBar(menuBar)
{
    // Keys reach the window before its focus widget, which may be any control;
    // the window sees each key once.
    qApp->installEventFilter(this);
}

bool MenuBarKeys::isOurs(const QObject* watched) const
{
    if (!watched->isWindowType()) {
        return false;
    }
    const QMenu* menu = openMenu();
    return watched == m_menuBar->window()->windowHandle() || (menu && watched == menu->windowHandle());
}

QMenu* MenuBarKeys::openMenu() const
{
    const QAction* active = m_menuBar->activeAction();
    return active && active->menu() && active->menu()->isVisible() ? active->menu() : nullptr;
}

bool MenuBarKeys::eventFilter(QObject* watched, QEvent* event)
{
    switch (event->type()) {
    case QEvent::KeyPress: {
        const auto* key = static_cast<QKeyEvent*>(event);
        if (!isOurs(watched) || key->isAutoRepeat()) {
            break;
        }
        const bool plain = (key->modifiers() & ~(Qt::AltModifier | Qt::KeypadModifier)) == Qt::NoModifier;
        m_altAlone = key->key() == Qt::Key_Alt && plain;
        if (key->key() == Qt::Key_F10 && key->modifiers() == Qt::NoModifier) {
            toggle();
            return true;
        }
        break;
    }
    case QEvent::KeyRelease: {
        const auto* key = static_cast<QKeyEvent*>(event);
        if (isOurs(watched) && key->key() == Qt::Key_Alt && m_altAlone) {
            m_altAlone = false;
            toggle();
        }
        break;
    }
    // Alt held for a click or while the window loses the focus is no menu key.
    case QEvent::MouseButtonPress:
    case QEvent::FocusOut:
    case QEvent::WindowDeactivate:
        m_altAlone = false;
        break;
    default:
        break;
    }
    return false;
}

void MenuBarKeys::toggle()
{
    if (QMenu* menu = openMenu()) {
        menu->hide();
        return;
    }
    const QList<QAction*> menus = m_menuBar->actions();
    if (menus.isEmpty() || !menus.first()->menu()) {
        return;
    }
    m_menuBar->setActiveAction(menus.first());
    QMenu* menu = menus.first()->menu();
    for (QAction* item : menu->actions()) {
        if (!item->isSeparator() && item->isEnabled()) {
            menu->setActiveAction(item);
            break;
        }
    }
}
