#pragma once

#include <QIcon>

// The program's own icon, the 32 x 32 image in 16 colours that every window carries.
QIcon ProgramIcon();
