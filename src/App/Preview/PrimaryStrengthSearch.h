#pragma once

#include "PreviewTextRange.h"

#include <QString>

#include <memory>
#include <optional>

struct UCollator;
struct UStringSearch;

// Occurrences of a pattern in a text as the root collation sees them at primary strength:
// base letters only, so letter case and diacritical marks never tell two words apart
// ("Résumé" holds "resume"). Both strings must outlive the search.
class PrimaryStrengthSearch {
public:
    PrimaryStrengthSearch(const QString &pattern, const QString &text);
    ~PrimaryStrengthSearch();
    PrimaryStrengthSearch(const PrimaryStrengthSearch &) = delete;
    PrimaryStrengthSearch &operator=(const PrimaryStrengthSearch &) = delete;

    // False when ICU refused the pattern or the text (an empty one, or one it cannot hold).
    bool isValid() const { return m_search != nullptr; }

    // The first occurrence that starts at or after offset.
    std::optional<PreviewTextRange> following(qsizetype offset);

private:
    struct CollatorClose {
        void operator()(UCollator *collator) const;
    };
    struct SearchClose {
        void operator()(UStringSearch *search) const;
    };
    std::unique_ptr<UCollator, CollatorClose> m_collator;
    std::unique_ptr<UStringSearch, SearchClose> m_search;
    qsizetype m_textLength = 0;
};
