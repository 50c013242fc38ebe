/*
 * Both constructors build one immutable block that copies share; an empty text has none, so the
 * readers test for null first.
 */
#include "core/TextPieces.h"

#include "core/TextMemory.h"

#include <cstring>

TextPieces::TextPieces(const Text& text)
    : m_size(text.size())
{
    if (!text.isEmpty()) {
        // The stored copy shares the buffer its span points into, so the caller's later writes
        // detach from it.
        m_data = std::make_shared<const Data>(Data{{{text.constData(), text.size()}}, {}, text});
    }
}

TextPieces::TextPieces(const std::vector<Span>& spans, std::vector<Owner> owners)
{
    Data data{{}, std::move(owners), {}};
    for (const Span& span : spans) {
        if (span.size > 0) {
            data.spans.push_back(span);
            m_size += span.size;
        }
    }
    if (m_size > 0) {
        m_data = std::make_shared<const Data>(std::move(data));
    }
}

const std::vector<TextPieces::Span>& TextPieces::spans() const
{
    static const std::vector<Span> none;
    return m_data ? m_data->spans : none;
}

bool TextPieces::isText() const
{
    // Only the Text constructor fills text, so even a single span counts as pieces and toText()
    // copies it.
    return !m_data || !m_data->text.isEmpty();
}

Text TextPieces::toText() const
{
    if (isText()) {
        return m_data ? m_data->text : Text();
    }
    Text text = AllocateText(m_size);
    qsizetype copied = 0;
    for (const Span& span : m_data->spans) {
        std::memcpy(text.data() + copied, span.data, span.size);
        copied += span.size;
    }
    return text;
}
