#pragma once

#include <functional>

class QWidget;

// The program's whole run: makes the application and the main window and
// returns when the user closes it. beforeShow, when given, sees the main window
// just before it is first shown.
int RunProgram(int& argc, char** argv, const std::function<void(QWidget&)>& beforeShow = {});
