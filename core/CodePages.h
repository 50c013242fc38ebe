#pragma once

#include <QString>
#include <array>

// The single-byte code pages that the system gives its languages, and the one
// that texts and keys are in. The page in use is chosen once, from the user's
// locale, and kept for the whole run.
namespace CodePages {

enum class Page {
    Windows874,
    Windows1250,
    Windows1251,
    Windows1252,
    Windows1253,
    Windows1254,
    Windows1255,
    Windows1256,
    Windows1257,
    Windows1258,
};

// The page the system chooses for a locale such as "ru_RU.UTF-8" or
// "sr_RS@latin", by its language; windows-1252 for every language not listed.
Page forLocale(QStringView locale);
// The first of LC_ALL, LC_CTYPE and LANG that is set, or nothing.
QString systemLocale();
// The page in use: the one for the system's locale, chosen when first asked.
Page current();
// Such as "windows-1251".
QString name(Page page);
// The characters of the codes 0x80 to 0xFF; 0 where the page assigns none.
const std::array<char16_t, 128>& upperHalf(Page page);

} // namespace CodePages
