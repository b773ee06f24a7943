#pragma once

#include <QStringList>

// The values of the search operators taken out of a query, each list in order of
// appearance: in: values narrow the result paths, from: and to: values the sender and
// recipients of mail (and make the search a mail-only search).
struct SearchOperatorFilters {
    QStringList pathTerms;
    QStringList fromTerms;
    QStringList toTerms;

    static SearchOperatorFilters empty() { return {}; }
    // Any from: or to: value restricts the search to the retired mail records.
    bool isMailOnly() const { return !fromTerms.isEmpty() || !toTerms.isEmpty(); }
    bool operator==(const SearchOperatorFilters &) const = default;
};
