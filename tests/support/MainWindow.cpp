/*
 * Opens a fresh main window for a test, finds its fields by object name and works its menu
 * actions, so that tests share one setup.
 */
#include "tests/support/MainWindow.h"

#include "forms/main/Crypt.h"
#include "textarea/TextArea.h"
#include "widgets/KeyField.h"

#include <QAction>
#include <QLabel>
#include <QTest>

void MainWindow::open()
{
    window = new Crypt;
    window->show();
    // The fields are looked up only once the window is on screen.
    QVERIFY(QTest::qWaitForWindowExposed(window));
    key = window->findChild<KeyField*>(QStringLiteral("Text1"));
    text = window->findChild<TextArea*>(QStringLiteral("Text2"));
    length = window->findChild<QLabel*>(QStringLiteral("Label2"));
    QVERIFY(key && text && length);
    boxes = new ModalAnswerer(window);
}

void MainWindow::close()
{
    delete window;
    window = nullptr;
}

void MainWindow::trigger(const char* action) const
{
    auto* item = window->findChild<QAction*>(QLatin1String(action));
    // A misspelt name fails here with that name, before the null pointer is used.
    QVERIFY2(item, action);
    item->trigger();
}
