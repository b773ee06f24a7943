/*
 * Cleans terms with the search's own normalisation, then drops each one equal to the normalised
 * find query, ignoring case. For example, terms "Cat" and "dog" with the find query "cat" leave
 * only "dog".
 */
#include "PreviewSearchHighlightExtractor.h"

#include "App/Search/SearchResultAssembly.h"
#include "Model/TextUtilities.h"

namespace PreviewSearchHighlightExtractor {

// The result rows and the viewers clean their terms one way: the search's.
QStringList normalizedHighlightTerms(const QStringList &terms)
{
    return SearchResultAssembly::normalizedHighlightTerms(terms);
}

QStringList visibleHighlightTerms(const QStringList &terms, const QString &findQuery)
{
    QStringList normalized = normalizedHighlightTerms(terms);
    const QString query = TextUtilities::normalizedIndexText(findQuery);
    if (query.isEmpty())
        return normalized;
    normalized.removeIf([&query](const QString &term) { return term.compare(query, Qt::CaseInsensitive) == 0; });
    return normalized;
}

}
