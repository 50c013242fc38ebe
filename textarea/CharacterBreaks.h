#pragma once

#include <QString>

// Where grapheme clusters (what a user takes for one character: e and a
// combining acute, an emoji with its skin tone, a flag) start and end in a few
// characters of a text, by Unicode's rules as ICU follows them; Qt 6.4's
// boundary finder parts some flags and surrogate pairs.
namespace CharacterBreaks {

bool isBoundary(const QString& characters, qsizetype index);
// The boundary after index, or the end.
qsizetype next(const QString& characters, qsizetype index);
// The boundary before index, or the start.
qsizetype previous(const QString& characters, qsizetype index);

// Whether a character after a blank (a space or a tab) joins it into one
// cluster: after a space, a mark, a joiner, a skin tone or a spacing vowel sign
// does, as Unicode's rules join nothing else to it; nothing joins a tab, which
// is a control. Without reading the text around them.
bool joinsBlank(char blank, char32_t character);

} // namespace CharacterBreaks
