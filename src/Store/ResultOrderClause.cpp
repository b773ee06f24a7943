/*
 * Turns a ResultSortOrder into the text of an ORDER BY over the documents row d by visiting its
 * variant. For relevance order, the caller's text is returned as it is.
 */
#include "Store/ResultOrderClause.h"

#include "Model/ResultSortOrder.h"

#include <variant>

namespace {

QString direction(bool ascending)
{
    return ascending ? QStringLiteral("ASC") : QStringLiteral("DESC");
}

// Holds the relevance text by reference, so it must not outlive the orderClause call that builds
// it.
struct ClauseText {
    const QString &relevance;

    QString operator()(const ResultSortOrder::Name &name) const
    {
        // Equal names, compared without case, fall back to newest first, whichever way the names
        // run.
        return QStringLiteral("d.file_name COLLATE NOCASE ") + direction(name.ascending)
               + QStringLiteral(", d.modified_at DESC");
    }
    QString operator()(const ResultSortOrder::Date &date) const
    {
        return QStringLiteral("d.modified_at ") + direction(date.ascending);
    }
    QString operator()(const ResultSortOrder::Size &size) const
    {
        // Ties in size or type are ordered by name ascending in both directions; date order has no
        // tie-breaker.
        return QStringLiteral("d.size ") + direction(size.ascending)
               + QStringLiteral(", d.file_name COLLATE NOCASE ASC");
    }
    QString operator()(const ResultSortOrder::Type &type) const
    {
        return QStringLiteral("d.file_type COLLATE NOCASE ") + direction(type.ascending)
               + QStringLiteral(", d.file_name COLLATE NOCASE ASC");
    }
    QString operator()(const ResultSortOrder::Relevance &) const { return relevance; }
};

} // namespace

namespace ResultOrderClause {

QString orderClause(const ResultSortOrder &order, const QString &relevance)
{
    return std::visit(ClauseText {relevance}, order.order);
}

}
