#pragma once

#include "Model/MailSearchFilters.h"
#include "Model/SearchResult.h"
#include "Model/SearchResultFilters.h"

#include <QList>
#include <QStringList>

#include <optional>

// How the result filters, designed for files, apply to the messages of the retired mail
// feature. Every function takes the effective result filters: the requested narrowing
// with the disabled file types as its excluded types.
namespace MailResultNarrowing {

SearchResultFilters effectiveFilters(const SearchResultFilters &requested, const QStringList &disabledFileTypes);

// Whether mail rows may appear at all: no type filters, no path terms, no (or an empty)
// root prefix, and allowed types that are empty or only mail types.
bool filtersPermitMailResults(const SearchResultFilters &effective);

// Whether the number of matching messages may be shown: no type filters, no path terms.
bool mailFacetPermitted(const SearchResultFilters &effective);

// The given mail filters with the subject terms and dates of the result filters.
MailSearchFilters narrowedMailFilters(const MailSearchFilters &filters, const SearchResultFilters &effective);

// The rows within the dates (from inclusive, to exclusive) whose subject holds every
// file-name term, ignoring case, in their order.
QList<SearchResult> mailResultsApplyingFilters(const QList<SearchResult> &rows, const SearchResultFilters &effective);

// The mail narrowing of a natural-language request: its folder, sender and recipient
// terms with the file-name terms and dates of `filters` (those the AI step applies) as
// subject terms and dates. None when the effective filters keep mail rows out, or when
// `filters` carry a type filter, a path term or a root prefix, even an empty one.
std::optional<MailSearchFilters> aiMailFilters(const MailSearchFilters &requestMailFilters,
                                               const SearchResultFilters &filters,
                                               const SearchResultFilters &effective);

}
