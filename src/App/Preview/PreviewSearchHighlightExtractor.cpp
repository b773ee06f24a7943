#include "PreviewSearchHighlightExtractor.h"

#include "Model/TextUtilities.h"

#include <QSet>

namespace PreviewSearchHighlightExtractor {

namespace {

QStringList orderedUnique(const QStringList &strings)
{
    QStringList unique;
    QSet<QString> seen;
    for (const QString &string : strings) {
        if (!seen.contains(string)) {
            seen.insert(string);
            unique.append(string);
        }
    }
    return unique;
}

}

QStringList normalizedHighlightTerms(const QStringList &terms)
{
    QStringList normalized;
    normalized.reserve(terms.size());
    for (const QString &term : terms) {
        QString text = TextUtilities::normalizedIndexText(term);
        if (!text.isEmpty())
            normalized.append(std::move(text));
    }
    return orderedUnique(normalized);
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
