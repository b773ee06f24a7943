#pragma once

#include "Query/QueryNode.h"

#include <QString>
#include <QStringList>

#include <optional>

// What a Boolean search carries through the system: the parsed tree, the set query
// that decides membership, the words to highlight and the full-text expression by
// which results are ordered. Every place that searches with the query language
// builds its plan through `make`, so they all agree.
struct SearchQueryPlan {
    // One SELECT whose only result column is `id`, and the texts bound to its "?"
    // placeholders in order of appearance. The store compares set queries to decide
    // whether a materialised membership is still current, so equality is exact.
    struct SQLSetQuery {
        QString sql;
        QStringList bindings;
        bool operator==(const SQLSetQuery &) const = default;
    };

    // The parsed tree without its unsearchable words and phrases.
    QueryNode root;
    // Compiled against the document tables.
    SQLSetQuery setQuery;
    // The positive words and phrases, in query order, duplicates kept.
    QStringList highlightTerms;
    // The positive words, phrases and proximities joined with " OR "; absent when the
    // query has none (noise words do not count).
    std::optional<QString> rankingExpression;

    // Parses and compiles the query text (after the search operators are removed),
    // leaving out the words and phrases the index cannot hold (UnsearchableTerms) unless
    // nothing else is left. Throws SearchQueryParseError.
    static SearchQueryPlan make(const QString &query);

    // The highlight terms that were typed as bare words, without a star and outside
    // quotation marks, in query order: the words a person means as they wrote them,
    // where a phrase or a prefix stands for whatever the index makes of it.
    QStringList bareWords() const;

    bool operator==(const SearchQueryPlan &) const = default;
};
