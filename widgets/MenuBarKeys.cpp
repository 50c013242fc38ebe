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
    for (QAction* action : menuBar->actions()) {
        if (QMenu* menu = action->menu()) {
            // A screen reader names the menu that drops down by its caption in the bar.
            menu->setWindowTitle(action->text());
            connect(menu, &QMenu::aboutToHide, this, [this, action] { menuClosing(action); });
            // Queued: the next menu may open right after this one closes.
            connect(menu, &QMenu::aboutToHide, this, &MenuBarKeys::returnFocus, Qt::QueuedConnection);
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

bool MenuBarKeys::isSideways(const QObject* watched, const QKeyEvent* key) const
{
    const QMenu* menu = openMenu();
    // The menu's window sees a key before the menu does; an item with a menu of
    // its own opens that on Right, and none of ours has one.
    return menu && (watched == menu || watched == menu->windowHandle())
        && (key->key() == Qt::Key_Left || key->key() == Qt::Key_Right)
        && (key->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier
        && !(menu->activeAction() && menu->activeAction()->menu());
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
        if (isSideways(watched, key)) {
            m_reopened = false;
            moveBy(key->key() == Qt::Key_Right ? 1 : -1);
            return true;
        }
        if (!isOurs(watched) || key->isAutoRepeat()) {
            break;
        }
        m_reopened = false;
        handlingKey();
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
            handlingKey();
            toggle(m_menuWasOpen);
        }
        break;
    }
    case QEvent::FocusIn:
        if (m_moving && static_cast<QFocusEvent*>(event)->reason() == Qt::PopupFocusReason) {
            return true;
        }
        break;
    // Alt held for a click is no menu key.
    case QEvent::MouseButtonPress:
        m_altAlone = false;
        break;
    // Nor is Alt held while the window loses the focus, and a menu closing after that is the window's doing.
    case QEvent::WindowDeactivate:
        m_altAlone = false;
        m_handlingKey = false;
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
    if (!menus.isEmpty() && menus.first()->menu()) {
        open(menus.first());
    }
}

void MenuBarKeys::moveBy(int step)
{
    QList<QAction*> menus;
    for (QAction* action : m_menuBar->actions()) {
        if (action->menu() && action->isVisible() && action->isEnabled()) {
            menus.append(action);
        }
    }
    const qsizetype at = menus.indexOf(m_menuBar->activeAction());
    if (at < 0) {
        return;
    }
    QAction* next = menus[(at + step + menus.size()) % menus.size()];
    // No menu shows for a moment: the field that has the focus is told it has it
    // again, and a screen reader would name it between the two menus.
    m_moving = true;
    openMenu()->hide();
    m_moving = false;
    open(next);
}

void MenuBarKeys::open(QAction* menu)
{
    // The caption in the bar takes the focus, and a screen reader names the
    // menu; Down goes to its first item.
    m_menuBar->setActiveAction(menu);
}

void MenuBarKeys::menuClosing(QAction* menu)
{
    // A menu closed before it ever showed, because the window lost the keyboard, is no choice of the user's.
    // It opens again once, at once: the window, no longer active, loses no more menus.
    // A program slower than the keys may close a menu by a key before it shows, or
    // leave it for the next one: that is the user's choice.
    const QWindow* window = menu->menu()->windowHandle();
    if (QGuiApplication::applicationState() != Qt::ApplicationActive && window && !window->isExposed() && !m_reopened
        && !m_handlingKey && !m_moving) {
        m_reopened = true;
        m_reopen = menu;
        QMetaObject::invokeMethod(
            this,
            [this] {
                if (m_reopen) {
                    open(m_reopen);
                    m_reopen = nullptr;
                }
            },
            Qt::QueuedConnection);
    }
}

void MenuBarKeys::handlingKey()
{
    // The key is handled before anything queued now runs.
    m_handlingKey = true;
    QMetaObject::invokeMethod(
        this, [this] { m_handlingKey = false; }, Qt::QueuedConnection);
}

void MenuBarKeys::returnFocus()
{
    // The bar keeps the focus once its menus close; the field that had it gets it back.
    if (!openMenu() && !m_reopen && m_focus && QApplication::focusWidget() == m_menuBar) {
        m_focus->setFocus(Qt::MenuBarFocusReason);
    }
}
