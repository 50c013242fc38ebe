#pragma once

#include "tests/support/ModalAnswerer.h"

class Crypt;
class KeyField;
class QLabel;
class TextArea;

// The main window shown as at start, its fields found by name, and an answerer
// for the boxes it opens. open() and close() go in a test's init and cleanup.
struct MainWindow
{
    void open();
    void close();
    // Chooses the menu item of that name.
    void trigger(const char* action) const;

    Crypt* window = nullptr;
    KeyField* key = nullptr;
    TextArea* text = nullptr;
    QLabel* length = nullptr;
    ModalAnswerer* boxes = nullptr;
};
