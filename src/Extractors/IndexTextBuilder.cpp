#include "Extractors/IndexTextBuilder.h"

IndexTextBuilder::IndexTextBuilder(qsizetype unitLimit)
    : m_unitLimit(unitLimit)
{
}

void IndexTextBuilder::append(QStringView text)
{
    for (const QChar character : text) {
        // A pair of surrogates is never split by the limit.
        if (isFull() && !character.isLowSurrogate())
            return;
        const char16_t unit = character.unicode();
        // Every white-space character lies in the Basic Multilingual Plane, so testing
        // code units one by one never splits a white-space character.
        if (unit == u'\0' || (unit < 0x80 ? unit == u' ' || (unit >= u'\t' && unit <= u'\r')
                                          : TextUtilities::isWhitespace(unit))) {
            m_pendingSpace = !m_text.isEmpty();
            continue;
        }
        if (m_pendingSpace) {
            m_text.append(u' ');
            m_pendingSpace = false;
        }
        m_text.append(character);
    }
}

void IndexTextBuilder::appendSpace()
{
    m_pendingSpace = !m_text.isEmpty();
}

TextUtilities::CappedText IndexTextBuilder::takeCapped(QStringList diagnostics)
{
    const bool filled = isFull();
    const qsizetype notesBefore = diagnostics.size();
    TextUtilities::CappedText capped = TextUtilities::cappedExtractedText(std::move(m_text), std::move(diagnostics));
    if (filled && capped.diagnostics.size() == notesBefore)
        capped.diagnostics.append(QStringLiteral("Truncated: extracted text limit reached"));
    m_text.clear();
    m_pendingSpace = false;
    return capped;
}
