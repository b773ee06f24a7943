#pragma once

#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>

#include <optional>

struct AISearchPlan;

// Writes the text of the AI search's Boolean queries: bare words, phrases between
// straight double quotes, AND, OR and parentheses. Covers the content terms of a request
// and the plain AND query over them, the concept-group query and grounded backup of the
// model planner, and the candidate and rescue queries of a plan; the rescue query's
// related wording comes from a fixed map of legal vocabulary. Pure; any thread.
namespace AISearchQueryBuilder {

// Quoted phrases first, then the content words (stop words, connectives and single
// letters dropped; letter case kept), each once, at most 8. A phrase is never filtered.
QStringList fallbackTerms(const QString &text);
// The terms' fragments, at most 12, joined with " AND "; none without a fragment.
std::optional<QString> fallbackBooleanQuery(const QStringList &terms);

// One to four groups of alternative wordings, each group an OR of its alternatives and
// the groups joined with AND. Throws AISearchPlannerError::invalidResponse() for no
// group, more than four, or a group none of whose first five alternatives yields a term.
QString query(const QList<QStringList> &conceptGroups);
// A backup query from the model's alternatives, each kept to the words that the
// request's terms and the context texts share (less `anchors`, compared with lower-case
// words); none when no alternative keeps at least two words and drops at least one.
std::optional<QString> groundedBackup(const QStringList &alternatives, const QStringList &terms,
                                      const QSet<QString> &anchors, const QStringList &context);

// The queries to run for a plan, in order and each once: the request's own content
// query, the plan's primary query, then its fallback queries.
QStringList candidateQueries(const AISearchPlan &plan, const QString &originalQuery);
// At most one query that widens each term with related wording: the plan's highlight
// terms, or the request's terms when the plan has none.
QStringList rescueQueries(const AISearchPlan &plan, const QString &originalQuery);

}
