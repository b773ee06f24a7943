#include "Extractors/CharacterPrefix.h"

#include <unicode/ubrk.h>

#include <algorithm>
#include <limits>
#include <memory>

namespace {

// Below U+0300 nothing combines with its neighbour except CR LF, so such text has one
// character per code unit and needs no boundary analysis.
bool hasOneUnitPerCharacter(QStringView text)
{
    return std::all_of(text.begin(), text.end(), [](QChar unit) { return unit.unicode() < 0x300 && unit != u'\r'; });
}

}

CharacterPrefix CharacterPrefix::of(QStringView text, qint64 limit)
{
    limit = std::max<qint64>(0, limit);
    if (hasOneUnitPerCharacter(text)) {
        const qsizetype units = qsizetype(std::min<qint64>(text.size(), limit));
        return {units, units};
    }
    UErrorCode status = U_ZERO_ERROR;
    const auto length = static_cast<int32_t>(std::min<qsizetype>(text.size(), std::numeric_limits<int32_t>::max()));
    std::unique_ptr<UBreakIterator, decltype(&ubrk_close)> breaks(
        ubrk_open(UBRK_CHARACTER, "", reinterpret_cast<const UChar *>(text.utf16()), length, &status), &ubrk_close);
    CharacterPrefix prefix;
    if (U_FAILURE(status) || !breaks) {
        // Without break data, code points stand in for characters.
        while (prefix.units < text.size() && prefix.characters < limit) {
            prefix.units += text[prefix.units].isHighSurrogate() && prefix.units + 1 < text.size() ? 2 : 1;
            ++prefix.characters;
        }
        return prefix;
    }
    while (prefix.characters < limit) {
        const int32_t next = ubrk_next(breaks.get());
        if (next == UBRK_DONE)
            break;
        prefix.units = next;
        ++prefix.characters;
    }
    return prefix;
}
