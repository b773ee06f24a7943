#pragma once

#include "Query/SearchQueryPlan.h"

#include <QString>
#include <QStringList>

#include <optional>
#include <vector>



// Turns a query tree into one SQL set query over the full-text tables: AND becomes
// INTERSECT, OR UNION, NOT EXCEPT from the searchable rows. Every piece of user text
// reaches SQLite as a bound parameter, never inside the SQL text. Pure; any thread.
class SearchQueryCompiler {
public:
    explicit SearchQueryCompiler(bool searchesMail = false)
        : m_searchesMail(searchesMail)
    {
    }

    bool searchesMail() const { return m_searchesMail; }

    SearchQueryPlan::SQLSetQuery compile(const QueryNode &node) const;
    // The rows of compile(node) found by one FTS5 MATCH, where one expression can say
    // what the tree does. FTS5 then walks the words' posting lists together, where the
    // set operations of compile's SQL collect every word's rows first and combine them
    // after: for words in many documents, several times the work. nullopt for trees
    // that hold a proximity beside anything else, an empty word, a phrase under OR or
    // NOT, or a NOT with nothing beside it but other NOTs.
    struct OneMatch {
        // FROM and WHERE clauses whose rows are the matching rows of the documents or
        // mail_messages table, under the alias "matched": a caller selects matched.id,
        // or other columns of the same row without looking it up a second time.
        QString source;
        QStringList bindings;
        // The same match over the full-text table alone, with the same bindings: a SELECT
        // of the rowids that pass the match and its literal or proximity test, before any
        // row of the id table is read. Its rowids are the source's rows once those that
        // are not searchable are left out; with `excludes`, the source's rows are instead
        // the searchable rows outside them.
        QString fullTextRows;
        bool excludes = false;

        SearchQueryPlan::SQLSetQuery setQuery() const;
    };
    std::optional<OneMatch> compileAsOneMatch(const QueryNode &node) const;
    // An AND whose children are those one match can find together and quoted phrases
    // under NOT (which one match cannot: a phrase's literal test only narrows rows it
    // requires). Its rows are kept's, less the rows of each excluded phrase's match. The
    // excluded matches test `rowFilter(rowid)`, an SQL function the caller provides,
    // right after the match and before the phrase's literal test, which reads the text:
    // a caller holding kept's rows tests the literal of only those. nullopt for any other
    // tree.
    struct MatchLessPhrases {
        OneMatch kept;
        std::vector<OneMatch> excluded;
    };
    std::optional<MatchLessPhrases> compileAsMatchLessPhrases(const QueryNode &node, const QString &rowFilter) const;

    // True when the tree holds nothing but very common words; such a query is treated
    // as if no search text had been given.
    static bool nodeIsOnlyNoise(const QueryNode &node);

    // The word rules, shared with the plan's highlight terms and ranking expression.
    static QString strippingTrailingStars(const QString &term);
    static bool usesPrefixMatching(const QString &term);
    // An FTS5 prefix query for `prefix` ("word*" or "\"word\" *"), widened by the terms of
    // the words beginning with the prefix whose stems are shorter than it.
    static QString prefixExpression(const QString &prefixQuery, const QString &prefix);
    // The FTS5 expression by which a search looks for the word as typed (stars included).
    static QString wordExpression(const QString &word);
    static bool requiresQuoting(const QString &text);
    static bool isNoiseWord(const QString &word);
    static bool isIntersectNoise(const QueryNode &node);
    // A phrase with NULs and white-space runs turned into single spaces, trimmed.
    static QString normalizedPhrase(const QString &phrase);
    // The text between double quotation marks, inner ones doubled, NULs as spaces.
    static QString fts5Quoted(const QString &text);
    static QString nearOperand(const QueryNode &operand);
    static QString nearExpression(const QueryNode &left, const QueryNode &right, qint64 distance);

private:
    bool m_searchesMail;
};
