#include "App/Search/MailResultNarrowing.h"

#include <QLocale>

#include <algorithm>
#include <array>

namespace {

// The file types under which the retired mail feature stored its messages; compared
// exactly, as the allowed types hold them.
constexpr std::array<QStringView, 3> mailFileTypes = {u"olk15message", u"eml", u"emlx"};

bool isMailFileType(const QString &type)
{
    return std::find(mailFileTypes.cbegin(), mailFileTypes.cend(), type) != mailFileTypes.cend();
}


}

namespace MailResultNarrowing {

SearchResultFilters effectiveFilters(const SearchResultFilters &requested, const QStringList &disabledFileTypes)
{
    SearchResultFilters effective = requested;
    effective.excludedFileTypes = disabledFileTypes;
    return effective;
}

bool filtersPermitMailResults(const SearchResultFilters &effective)
{
    const bool onlyMailTypesAllowed =
        std::all_of(effective.allowedFileTypes.cbegin(), effective.allowedFileTypes.cend(), isMailFileType);
    const bool noRoot = !effective.rootPathPrefix || effective.rootPathPrefix->isEmpty();
    return effective.typeFilters.isEmpty() && onlyMailTypesAllowed && noRoot && effective.pathTerms.isEmpty();
}

bool mailFacetPermitted(const SearchResultFilters &effective)
{
    // Allowed types and the root folder hide mail rows but not the count: the facet
    // still says how many messages a wider narrowing would show.
    return effective.typeFilters.isEmpty() && effective.pathTerms.isEmpty();
}

MailSearchFilters narrowedMailFilters(const MailSearchFilters &filters, const SearchResultFilters &effective)
{
    MailSearchFilters narrowed = filters;
    narrowed.subjectTerms = effective.fileNameTerms;
    narrowed.dateFrom = effective.dateFrom;
    narrowed.dateTo = effective.dateTo;
    return narrowed;
}

QList<SearchResult> mailResultsApplyingFilters(const QList<SearchResult> &rows, const SearchResultFilters &effective)
{
    // Lower case by the user's locale (the Turkish dotted and dotless i); the comparison
    // then folds what lower-casing leaves apart (the final sigma).
    const QLocale locale;
    QStringList terms;
    for (const QString &term : effective.fileNameTerms)
        terms.append(locale.toLower(term));

    QList<SearchResult> kept;
    for (const SearchResult &row : rows) {
        if (effective.dateFrom && row.modifiedAt < *effective.dateFrom)
            continue;
        if (effective.dateTo && !(row.modifiedAt < *effective.dateTo))
            continue;
        // For a message the file name is its subject line.
        const QString subject = locale.toLower(row.fileName);
        const bool holdsEveryTerm = std::all_of(terms.cbegin(), terms.cend(), [&](const QString &term) {
            return subject.contains(term, Qt::CaseInsensitive);
        });
        if (holdsEveryTerm)
            kept.append(row);
    }
    return kept;
}

std::optional<MailSearchFilters> aiMailFilters(const MailSearchFilters &requestMailFilters,
                                               const SearchResultFilters &filters,
                                               const SearchResultFilters &effective)
{
    if (!filtersPermitMailResults(effective) || !filters.typeFilters.isEmpty() || !filters.pathTerms.isEmpty()
        || filters.rootPathPrefix)
        return std::nullopt;
    MailSearchFilters narrowed = requestMailFilters;
    narrowed.subjectTerms = filters.fileNameTerms;
    narrowed.dateFrom = filters.dateFrom;
    narrowed.dateTo = filters.dateTo;
    return narrowed;
}

}
