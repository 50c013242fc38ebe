#pragma once

#include "core/Text.h"

// Where the batch window reads the key, anew for every file it converts.
class KeySource
{
public:
    virtual ~KeySource() = default;
    virtual Key currentKey() const = 0;
};
