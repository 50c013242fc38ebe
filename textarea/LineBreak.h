#pragma once

#include "core/Text.h"

// What a typed or pasted line break becomes.
inline const Text LineBreak("\r\n");

// Whether a byte is, or is part of, a line break: a CR or an LF.
inline bool isLineBreakByte(unsigned char byte)
{
    return byte == '\r' || byte == '\n';
}

// Whether position stands between the CR and the LF of a pair, in anything with size() and at().
template <typename Characters>
bool isLineBreakPair(const Characters& characters, qsizetype position)
{
    return position > 0 && position < characters.size() && characters.at(position - 1) == '\r'
        && characters.at(position) == '\n';
}
