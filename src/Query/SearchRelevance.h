#pragma once

#include <QHash>
#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

struct SearchResult;

// Ranking signals from a result's file name and the query's terms, and the small FTS5
// expressions by which the store probes for strong matches. Words here are folded for
// case and diacritics and split at every character that is neither letter nor number,
// so "Résumé_2024-01 (Final)" has the words resume, 2024, 01 and final.
namespace SearchRelevance {

// How well a file name (its extension aside) matches the query words: 4000 for the same
// words, 3000 for the query as a contiguous run, 2000 for all query words present, 1000
// for every query word beginning some name word, else 25 per query word present. 0 for
// no query words or more than 32.
int titleScore(const QString &fileName, const QStringList &terms);

// Per result id: -1 for a draft, unsigned or unexecuted version (also "not final",
// "non-executed"), 2 for a signed or executed one, 1 for a final one, else 0. Empty when
// the query itself names a version, so it finds what it asked for without adjustment.
QHash<qint64, int> versionScores(const std::vector<SearchResult> &results, const QStringList &terms);

// Per result id, titleScore of its name, and versionScores of the results: what the two
// give, from one reading of each name's words.
struct NameScores {
    QHash<qint64, int> titleScores;
    QHash<qint64, int> versionScores;
};
NameScores nameScores(const QList<SearchResult> &results, const QStringList &terms);

// The distinct lower-cased terms as quoted FTS5 strings joined by " AND ", which prefers
// excerpts that show whole query words; absent unless there are 1 to 6 such terms, none
// empty and at least one longer than 2 characters.
std::optional<QString> completeWordExpression(const QStringList &terms);

// What `completeWordExpression(terms)` asks of a document, phrase by phrase in its order:
// the word the document must hold as written, case and diacritics folded, for that phrase
// to count as a complete word; empty where any form of the stem counts. A term gets its
// word when it was typed as a bare word (one of `bareWords`, as SearchQueryPlan gives
// them) that is a single word with a letter in it; a phrase or a prefix, a number, and a
// term the index splits into several words keep the stem's forms. Empty when the
// expression is absent.
QStringList writtenWords(const QStringList &terms, const QStringList &bareWords);

// Probes for strong matches among many results, for the same terms as
// `completeWordExpression`: the terms as a phrase in the file name, and with two or more
// terms also all of them in the file name and all of them within 15 tokens of content.
QStringList candidateExpressions(const QStringList &terms);

}
