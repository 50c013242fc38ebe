#pragma once

#include "core/EventPump.h"
#include "core/Text.h"
#include "core/TextPieces.h"

// The additive key cipher. Every character is shifted by one key character, the
// key used cyclically from its first character on every call; arithmetic runs
// over the codes 1 to 255 modulo 255. Code 0 passes through unchanged, so every
// text comes back whole. An empty text or key gives the empty text at once.
//
// Both hand control to the pump every few milliseconds (at least once for a
// non-empty text); when the pump returns false the run stops and gives the empty
// text, which the caller must not use. The text may be a Text or the pieces of
// an edited one, read where they are.
Text EncryptText(const TextPieces& text, const Key& key, const EventPump& pump = PumpEvents);
Text DecryptText(const TextPieces& text, const Key& key, const EventPump& pump = PumpEvents);

// EncryptText or DecryptText, for the commands that run either.
using TextCipher = Text (*)(const TextPieces& text, const Key& key, const EventPump& pump);

// The cores without a pump: out[i] is in[i] shifted by key[i] for i below size.
void EncryptBytes(const unsigned char* in, const unsigned char* key, unsigned char* out, qsizetype size);
void DecryptBytes(const unsigned char* in, const unsigned char* key, unsigned char* out, qsizetype size);
