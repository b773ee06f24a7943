#pragma once

#include <QStringList>

#include <optional>

// The narrowing of a search over the retired mail records. Empty lists and absent dates
// add no condition.
struct MailSearchFilters {
    QStringList folderTerms;
    QStringList fromTerms;
    QStringList toTerms;
    QStringList subjectTerms;
    // Bounds of the received time in seconds since 1970: dateFrom inclusive, dateTo
    // exclusive.
    std::optional<double> dateFrom;
    std::optional<double> dateTo;

    bool isEmpty() const
    {
        return folderTerms.isEmpty() && fromTerms.isEmpty() && toTerms.isEmpty() && subjectTerms.isEmpty()
            && !dateFrom && !dateTo;
    }

    friend bool operator==(const MailSearchFilters &, const MailSearchFilters &) = default;
};
