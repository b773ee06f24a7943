#pragma once

#include <QStringList>

// The values of the search operators taken out of a query, each list in order of
// appearance: in: values narrow the result paths, from: and to: values the sender and
// recipients of mail, of the retired records and of message files alike (and make the
// search a mail-only search).
struct SearchOperatorFilters {
    QStringList pathTerms;
    QStringList fromTerms;
    QStringList toTerms;

    static SearchOperatorFilters empty() { return {}; }
    // Any from: or to: value restricts the search to mail: the retired mail records and
    // the message files whose senders or recipients hold the values.
    bool isMailOnly() const { return !fromTerms.isEmpty() || !toTerms.isEmpty(); }
    bool operator==(const SearchOperatorFilters &) const = default;
};
