#pragma once

class QWindow;

// Raises the window and asks the window system to give it the keyboard, also
// where the request must follow the focus's return to the window of a menu
// that has just closed.
void ActivateWindow(QWindow* window);
