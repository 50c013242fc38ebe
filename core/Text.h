#pragma once

#include <QByteArray>

// One byte per character, codes 0 to 255, exactly as in files.
using Text = QByteArray;
using Key = QByteArray;
