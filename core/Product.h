#pragma once

#include "core/Version.h"

// The program's name, which is also the title of a box without one of its own.
inline constexpr auto ApplicationTitle = "Scrivlock";

// The one-paragraph description of the program, shown by Help, Description and the About box.
inline constexpr auto ProductDescription
    = "Scrivlock is a text encryption program. With this program, you can encrypt text files, of almost any size. "
      "You also have the option of encrypting an entire directory of text files at one time.";
