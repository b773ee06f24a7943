#include "Query/GraphemeClusters.h"

#include <unicode/brkiter.h>
#include <unicode/locid.h>
#include <unicode/utext.h>

#include <memory>

namespace {

// Below U+0300 nothing combines, so every code unit is a character of its own, except
// a line feed that follows a carriage return.
bool hasOneUnitPerCharacter(QStringView text)
{
    char16_t previous = 0;
    for (const QChar unit : text) {
        const char16_t code = unit.unicode();
        if (code >= 0x300 || (previous == u'\r' && code == u'\n'))
            return false;
        previous = code;
    }
    return true;
}

// Break iterators keep per-text state, so each thread has its own.
icu::BreakIterator *characterIterator()
{
    thread_local const std::unique_ptr<icu::BreakIterator> iterator = [] {
        UErrorCode status = U_ZERO_ERROR;
        std::unique_ptr<icu::BreakIterator> created(
            icu::BreakIterator::createCharacterInstance(icu::Locale::getRoot(), status));
        if (U_FAILURE(status))
            created.reset();
        return created;
    }();
    return iterator.get();
}

// Without ICU's rules (its data missing), a character is at least one whole code point.
std::vector<QStringView> codePoints(QStringView text)
{
    std::vector<QStringView> characters;
    for (qsizetype i = 0; i < text.size();) {
        const qsizetype length =
            text[i].isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate() ? 2 : 1;
        characters.push_back(text.sliced(i, length));
        i += length;
    }
    return characters;
}

}

std::vector<QStringView> GraphemeClusters::split(QStringView text)
{
    std::vector<QStringView> characters;
    if (hasOneUnitPerCharacter(text)) {
        characters.reserve(size_t(text.size()));
        for (qsizetype i = 0; i < text.size(); ++i)
            characters.push_back(text.sliced(i, 1));
        return characters;
    }
    icu::BreakIterator *iterator = characterIterator();
    UErrorCode status = U_ZERO_ERROR;
    UText *utext = utext_openUChars(nullptr, reinterpret_cast<const UChar *>(text.utf16()), text.size(), &status);
    if (iterator)
        iterator->setText(utext, status);
    if (!iterator || U_FAILURE(status)) {
        utext_close(utext);
        return codePoints(text);
    }
    int32_t start = iterator->first();
    for (int32_t end = iterator->next(); end != icu::BreakIterator::DONE; end = iterator->next()) {
        characters.push_back(text.sliced(start, end - start));
        start = end;
    }
    utext_close(utext);
    return characters;
}
