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
    for (const QAction* action : menuBar->actions()) {
        if (action->menu()) {
            // Queued: moving to the next menu closes one before it opens the other.
            connect(action->menu(), &QMenu::aboutToHide, this, &MenuBarKeys::returnFocus, Qt::QueuedConnection);
        }
    }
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
    case QEvent::ShortcutOverride: {
        // The style's own use of Alt, which puts the bar in a mode of its own
        // and takes the focus, is left out: Alt here works as F10 does.
        const auto* key = static_cast<QKeyEvent*>(event);
        const auto* widget = qobject_cast<const QWidget*>(watched);
        if (key->key() == Qt::Key_Alt && widget && widget->window() == m_menuBar->window()) {
            return true;
        }
        break;
    }
    case QEvent::KeyPress: {
        const auto* key = static_cast<QKeyEvent*>(event);
        if (!isOurs(watched) || key->isAutoRepeat()) {
            break;
        }
        const bool plain = (key->modifiers() & ~(Qt::AltModifier | Qt::KeypadModifier)) == Qt::NoModifier;
        const bool altAlone = key->key() == Qt::Key_Alt && plain;
        if (altAlone && !m_altAlone) {
            // A menu closes itself on Alt; the release must not open it again.
            m_menuWasOpen = openMenu() != nullptr;
        }
        m_altAlone = altAlone;
        if (key->key() == Qt::Key_F10 && key->modifiers() == Qt::NoModifier) {
            toggle(openMenu() != nullptr);
            return true;
        }
        break;
    }
    case QEvent::KeyRelease: {
        const auto* key = static_cast<QKeyEvent*>(event);
        if (isOurs(watched) && key->key() == Qt::Key_Alt && m_altAlone) {
            m_altAlone = false;
            toggle(m_menuWasOpen);
        }
        break;
    }
    // Alt held for a click or while the window loses the focus is no menu key.
    case QEvent::MouseButtonPress:
    case QEvent::WindowDeactivate:
        m_altAlone = false;
        break;
    default:
        break;
    }
    return false;
}

void MenuBarKeys::toggle(bool close)
{
    if (close) {
        if (QMenu* menu = openMenu()) {
            menu->hide();
        }
        return;
    }
    m_focus = QApplication::focusWidget();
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

void MenuBarKeys::returnFocus()
{
    // The bar keeps the focus once its menus close; the field that had it gets it back.
    if (!openMenu() && m_focus && QApplication::focusWidget() == m_menuBar) {
        m_focus->setFocus(Qt::MenuBarFocusReason);
    }
}
