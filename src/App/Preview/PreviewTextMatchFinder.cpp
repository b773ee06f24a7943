/*
 * Finds where a query occurs in a text, keeping only the occurrences that begin a word.
 * matchRanges asks PrimaryStrengthSearch for each next occurrence from a position that moves
 * forward. It then asks CharacterBoundaries, an ICU character break iterator opened only when
 * first needed, for the character just before the occurrence, and rejects the occurrence if that
 * character starts with a letter, a number or "_". Cancellation is checked before each search
 * step.
 */
#include "PreviewTextMatchFinder.h"

#include "PrimaryStrengthSearch.h"

#include <unicode/ubrk.h>

#include <QChar>

#include <algorithm>

namespace PreviewTextMatchFinder {

namespace {

// The user-perceived characters of a text, opened on the first question: a text whose
// query occurs nowhere, or only at its start, never pays for it.
class CharacterBoundaries {
public:
    explicit CharacterBoundaries(const QString &text)
        : m_text(text)
    {
    }
    ~CharacterBoundaries()
    {
        if (m_iterator)
            ubrk_close(m_iterator);
    }
    CharacterBoundaries(const CharacterBoundaries &) = delete;
    CharacterBoundaries &operator=(const CharacterBoundaries &) = delete;

    // The start of the character that ends just before position, or -1.
    qsizetype characterStartBefore(qsizetype position)
    {
        // The iterator is opened once. After a failure, m_failed stops any retry, and the fallback
        // takes the code unit before position as the character's start.
        if (!m_iterator && !m_failed) {
            UErrorCode status = U_ZERO_ERROR;
            // ICU reads the QString's UTF-16 buffer directly, so the text that m_text refers to
            // must stay alive and unchanged while this object exists.
            m_iterator = ubrk_open(UBRK_CHARACTER, "", reinterpret_cast<const UChar *>(m_text.utf16()),
                                   int32_t(m_text.size()), &status);
            if (U_FAILURE(status)) {
                ubrk_close(m_iterator);
                m_iterator = nullptr;
                m_failed = true;
            }
        }
        if (!m_iterator)
            return position - 1;
        // ubrk_preceding gives the last boundary before position, which is the start of the
        // character ending there; it gives UBRK_DONE when there is none.
        const int32_t start = ubrk_preceding(m_iterator, int32_t(position));
        return start == UBRK_DONE ? -1 : start;
    }

private:
    const QString &m_text;
    UBreakIterator *m_iterator = nullptr;
    bool m_failed = false;
};

bool isWordCharacter(char32_t codePoint)
{
    return codePoint == U'_' || QChar::isLetterOrNumber(codePoint);
}

// A valid surrogate pair is combined into one code point, so letters outside the Basic
// Multilingual Plane count as letters; a lone surrogate is returned as its own unit value.
char32_t codePointAt(const QString &text, qsizetype index)
{
    const QChar first = text.at(index);
    if (first.isHighSurrogate() && index + 1 < text.size() && text.at(index + 1).isLowSurrogate())
        return QChar::surrogateToUcs4(first, text.at(index + 1));
    return first.unicode();
}

}

QList<PreviewTextRange> matchRanges(const QString &text, const QString &query, const CancellationToken &token)
{
    const QString trimmed = query.trimmed();
    // An empty trimmed query or an empty text gives no ranges.
    if (trimmed.isEmpty() || text.isEmpty())
        return {};
    PrimaryStrengthSearch search(trimmed, text);
    CharacterBoundaries boundaries(text);
    QList<PreviewTextRange> ranges;
    qsizetype position = 0;
    while (position < text.size()) {
        if (token.isCancelled())
            return {};
        const std::optional<PreviewTextRange> occurrence = search.following(position);
        if (!occurrence)
            break;
        // An occurrence at position 0 always begins a word.
        if (occurrence->location > 0) {
            const qsizetype previous = boundaries.characterStartBefore(occurrence->location);
            if (previous >= 0 && isWordCharacter(codePointAt(text, previous))) {
                // On a rejection the search resumes one code unit later. Example: "act" in
                // "contract" is found at 5 after the "r", so the search goes on from 6.
                position = occurrence->location + 1;
                continue;
            }
        }
        ranges.append(*occurrence);
        // Moving past the whole match keeps ranges from overlapping, and the minimum step of 1
        // still moves forward if a match has length 0.
        position = occurrence->location + std::max<qsizetype>(occurrence->length, 1);
    }
    return ranges;
}

}
