#include "Mail/GraphemeBoundaries.h"

#include <unicode/ubrk.h>

#include <limits>
#include <memory>

namespace {

// Below U+0300 nothing combines or prepends, so every code unit is a character of its own,
// except a line feed that follows a carriage return.
bool hasOneUnitPerCharacter(QStringView text)
{
    for (const QChar unit : text) {
        if (unit.unicode() >= 0x300)
            return false;
    }
    return true;
}

void markCodePoints(QStringView text, std::vector<bool> &boundaries)
{
    for (qsizetype i = 1; i < text.size(); ++i)
        boundaries[size_t(i)] = !(text[i].isLowSurrogate() && text[i - 1].isHighSurrogate());
}

}

GraphemeBoundaries::GraphemeBoundaries(QStringView text)
    : m_boundaries(size_t(text.size()) + 1, false)
{
    m_boundaries.front() = true;
    m_boundaries.back() = true;
    if (hasOneUnitPerCharacter(text)) {
        for (qsizetype i = 1; i < text.size(); ++i)
            m_boundaries[size_t(i)] = !(text[i] == u'\n' && text[i - 1] == u'\r');
        return;
    }
    // ICU counts in 32 bits. Without its rules (a text beyond that, or break data missing) a
    // character is at least one whole code point, so nothing ever splits a surrogate pair.
    if (text.size() > std::numeric_limits<int32_t>::max()) {
        markCodePoints(text, m_boundaries);
        return;
    }
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<UBreakIterator, decltype(&ubrk_close)> characters(
        ubrk_open(UBRK_CHARACTER, "", reinterpret_cast<const UChar *>(text.utf16()), int32_t(text.size()), &status),
        &ubrk_close);
    if (U_FAILURE(status) || !characters) {
        markCodePoints(text, m_boundaries);
        return;
    }
    for (int32_t next = ubrk_next(characters.get()); next != UBRK_DONE; next = ubrk_next(characters.get()))
        m_boundaries[size_t(next)] = true;
}

qsizetype GraphemeBoundaries::next(qsizetype offset) const
{
    do {
        ++offset;
    } while (!m_boundaries[size_t(offset)]);
    return offset;
}

qsizetype GraphemeBoundaries::previous(qsizetype offset) const
{
    do {
        --offset;
    } while (!m_boundaries[size_t(offset)]);
    return offset;
}
