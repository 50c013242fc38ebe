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

} // namespace CharacterBreaks
