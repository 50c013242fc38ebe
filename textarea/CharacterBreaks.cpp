/*
 * Finds cluster boundaries by handing the string to ICU's iterator, and falls back to keeping
 * surrogate pairs whole when the iterator cannot be opened or given the text. Each query sets its
 * text anew, so calls on one thread share the iterator but no position. joinsBlank does without it
 * and looks up a property of the one character.
 */
#include "textarea/CharacterBreaks.h"

#include <memory>
#include <unicode/ubrk.h>
#include <unicode/uchar.h>

namespace {

// ICU's iterator over the characters, opened once per thread, as opening it reads its rules.
UBreakIterator* iteratorOver(const QString& characters)
{
    static thread_local const std::unique_ptr<UBreakIterator, decltype(&ubrk_close)> iterator = [] {
        UErrorCode status = U_ZERO_ERROR;
        UBreakIterator* opened = ubrk_open(UBRK_CHARACTER, "", nullptr, 0, &status);
        return std::unique_ptr<UBreakIterator, decltype(&ubrk_close)>(U_SUCCESS(status) ? opened : nullptr, ubrk_close);
    }();
    if (!iterator) {
        return nullptr;
    }
    UErrorCode status = U_ZERO_ERROR;
    // The iterator refers to the string's own UTF-16 data, so it may be used only while the string
    // lives unchanged.
    ubrk_setText(iterator.get(), reinterpret_cast<const UChar*>(characters.utf16()), int(characters.size()), &status);
    return U_SUCCESS(status) ? iterator.get() : nullptr;
}

// Without ICU, every character is a cluster of its own.
bool startsCharacter(const QString& characters, qsizetype index)
{
    // Both ends of the string count as starts, which is also what stops the loops in next and
    // previous.
    return index <= 0 || index >= characters.size() || !characters[index].isLowSurrogate();
}

} // namespace

namespace CharacterBreaks {

bool isBoundary(const QString& characters, qsizetype index)
{
    UBreakIterator* iterator = iteratorOver(characters);
    return iterator ? ubrk_isBoundary(iterator, int(index)) != 0 : startsCharacter(characters, index);
}

qsizetype next(const QString& characters, qsizetype index)
{
    if (UBreakIterator* iterator = iteratorOver(characters)) {
        const int found = ubrk_following(iterator, int(index));
        return found == UBRK_DONE ? characters.size() : found;
    }
    do {
        ++index;
    } while (!startsCharacter(characters, index));
    // From the end the loop steps one too far: with size 3, index 3 becomes 4 and is cut back to
    // 3.
    return std::min(index, characters.size());
}

qsizetype previous(const QString& characters, qsizetype index)
{
    if (UBreakIterator* iterator = iteratorOver(characters)) {
        const int found = ubrk_preceding(iterator, int(index));
        return found == UBRK_DONE ? 0 : found;
    }
    do {
        --index;
    } while (!startsCharacter(characters, index));
    return std::max<qsizetype>(index, 0);
}

bool joinsBlank(char blank, char32_t character)
{
    if (blank != ' ') {
        return false;
    }
    const auto kind = u_getIntPropertyValue(UChar32(character), UCHAR_GRAPHEME_CLUSTER_BREAK);
    return kind == U_GCB_EXTEND || kind == U_GCB_ZWJ || kind == U_GCB_SPACING_MARK;
}

} // namespace CharacterBreaks
