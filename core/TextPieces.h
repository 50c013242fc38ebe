#pragma once

#include "core/Text.h"

#include <memory>
#include <vector>

// A text as spans of bytes held elsewhere, which it keeps alive and which never
// change while it lives: a copy of an edited text that copies none of its
// bytes, for a run or an undo step that keeps the text as it was.
class TextPieces
{
public:
    struct Span
    {
        const char* data = nullptr;
        qsizetype size = 0;
    };
    // Keeps the bytes of some spans alive.
    using Owner = std::shared_ptr<const void>;

    TextPieces() = default;
    // Shares the text's bytes.
    TextPieces(const Text& text);
    // Spans of no bytes are left out.
    TextPieces(const std::vector<Span>& spans, std::vector<Owner> owners);

    qsizetype size() const { return m_size; }
    bool isEmpty() const { return m_size == 0; }
    const std::vector<Span>& spans() const;
    // Keeps every span of these pieces alive, for pieces made of them.
    Owner owner() const { return m_data; }
    // Whether the bytes are one Text, which toText() shares.
    bool isText() const;
    // The bytes as one Text, put together unless they already are one.
    Text toText() const;

private:
    struct Data
    {
        std::vector<Span> spans;
        std::vector<Owner> owners;
        Text text;
    };

    std::shared_ptr<const Data> m_data;
    qsizetype m_size = 0;
};
