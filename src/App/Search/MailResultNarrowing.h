#pragma once

#include "Model/MailSearchFilters.h"
#include "Model/SearchResult.h"
#include "Model/SearchResultFilters.h"

#include <QList>
#include <QStringList>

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

}
