#pragma once

#include "core/Text.h"

// A text of this size whose bytes are still to be written. Faulting in a long
// text page by page costs several times writing it, so its memory asks for
// huge pages.
Text AllocateText(qsizetype size);
