/*
 * Finds a pattern in a text with an ICU string search at primary collation strength. One root
 * collator is opened lazily and shared read-only. Each search clones it, opens a UStringSearch
 * over the two QStrings' UTF-16 buffers, and owns both through unique_ptrs whose deleters close
 * them. following() then steps from match to match by offset.
 */
#include "PrimaryStrengthSearch.h"

#include <unicode/ucol.h>
#include <unicode/usearch.h>

#include <limits>

namespace {

// Opening the root collation reads its tables; each search takes a clone of one opened
// once, since a collator that a search uses must not be shared between threads.
const UCollator *primaryStrengthRoot()
{
    // A failed open leaves the static null for the rest of the process, so every later search
    // stays invalid.
    static const UCollator *const root = [] {
        UErrorCode status = U_ZERO_ERROR;
        UCollator *collator = ucol_open("", &status);
        if (U_FAILURE(status)) {
            ucol_close(collator);
            return static_cast<UCollator *>(nullptr);
        }
        ucol_setStrength(collator, UCOL_PRIMARY);
        return collator;
    }();
    return root;
}

}

void PrimaryStrengthSearch::CollatorClose::operator()(UCollator *collator) const
{
    ucol_close(collator);
}

void PrimaryStrengthSearch::SearchClose::operator()(UStringSearch *search) const
{
    usearch_close(search);
}

PrimaryStrengthSearch::PrimaryStrengthSearch(const QString &pattern, const QString &text)
    : m_textLength(text.size())
{
    // ICU takes lengths as int32_t, so longer strings are refused, as are empty ones. The search
    // then stays null, isValid() is false, and following() returns nothing.
    constexpr qsizetype maximum = std::numeric_limits<int32_t>::max();
    if (pattern.isEmpty() || text.isEmpty() || pattern.size() > maximum || text.size() > maximum)
        return;
    const UCollator *root = primaryStrengthRoot();
    if (!root)
        return;
    UErrorCode status = U_ZERO_ERROR;
    // The clone belongs to this search only, so ucol_setStrength on the root is never repeated and
    // the root is never written after its first use.
    m_collator.reset(ucol_clone(root, &status));
    if (U_FAILURE(status)) {
        m_collator.reset();
        return;
    }
    // The search points at the strings' UTF-16 buffers, which is why both strings must outlive it.
    // Its collator is the clone in m_collator, which is kept alive as long as m_search.
    UStringSearch *search = usearch_openFromCollator(
        reinterpret_cast<const UChar *>(pattern.utf16()), int32_t(pattern.size()),
        reinterpret_cast<const UChar *>(text.utf16()), int32_t(text.size()), m_collator.get(), nullptr, &status);
    if (U_FAILURE(status)) {
        usearch_close(search);
        return;
    }
    m_search.reset(search);
}

PrimaryStrengthSearch::~PrimaryStrengthSearch() = default;

std::optional<PreviewTextRange> PrimaryStrengthSearch::following(qsizetype offset)
{
    // Offsets at or past the end return nothing without calling ICU.
    if (!m_search || offset >= m_textLength)
        return std::nullopt;
    UErrorCode status = U_ZERO_ERROR;
    const int32_t start = usearch_following(m_search.get(), int32_t(offset), &status);
    if (U_FAILURE(status) || start == USEARCH_DONE)
        return std::nullopt;
    // The range is a start and a length in UTF-16 units. At primary strength the matched length
    // can differ from the pattern's, for example "e" against "e" followed by a combining accent.
    return PreviewTextRange {start, usearch_getMatchedLength(m_search.get())};
}
