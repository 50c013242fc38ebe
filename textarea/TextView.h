#pragma once

// How the text area shows a text's bytes: as UTF-8 where the locale's texts
// are UTF-8 and the text is valid UTF-8, one character per byte of the code
// page otherwise.
enum class TextView {
    CodePage,
    Utf8,
};
