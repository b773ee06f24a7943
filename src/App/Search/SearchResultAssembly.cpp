/*
 * Pure list helpers for the search model. They order rows by rank, then recency, then id, and
 * merge separately fetched file and mail lists. They also keep rows where the person already sees
 * them across refreshes, and collect file types, per-type counts and highlight terms. A file row
 * is any row whose source type is not email.
 */
#include "App/Search/SearchResultAssembly.h"

#include "Model/FileTypeFilterNormalizer.h"
#include "Model/TextUtilities.h"

#include <QSet>

#include <algorithm>
#include <iterator>
#include <limits>
#include <utility>
#include <vector>

namespace {

bool isFileRow(const SearchResult &row)
{
    return row.sourceType != SearchSourceType::email;
}

}

namespace SearchResultAssembly {

bool precedes(const SearchResult &a, const SearchResult &b)
{
    // Rows with a rank come before rows without one. Among ranked rows the lower rank value wins,
    // then the later modifiedAt, then the larger id. For example, two unranked rows with equal
    // modifiedAt and ids 9 and 4 put 9 first.
    if (a.rank.has_value() != b.rank.has_value())
        return a.rank.has_value();
    if (a.rank && *a.rank != *b.rank)
        return *a.rank < *b.rank;
    if (a.modifiedAt != b.modifiedAt)
        return a.modifiedAt > b.modifiedAt;
    return a.id > b.id;
}

QList<SearchResult> mergeRelevanceResults(const QList<SearchResult> &files, const QList<SearchResult> &mail)
{
    QList<SearchResult> sortedMail = mail;
    std::stable_sort(sortedMail.begin(), sortedMail.end(), precedes);

    // The file rows are never re-sorted: their order is the store's, or the re-ranker's,
    // and may well disagree with `precedes`.
    QList<SearchResult> merged;
    merged.reserve(files.size() + sortedMail.size());
    auto file = files.cbegin();
    auto message = sortedMail.cbegin();
    // A two-way merge: each step takes the file row when it precedes the next mail row and the
    // mail row otherwise. Whatever remains of either list is then appended in its own order.
    while (file != files.cend() && message != sortedMail.cend()) {
        if (precedes(*file, *message))
            merged.append(*file++);
        else
            merged.append(*message++);
    }
    std::copy(file, files.cend(), std::back_inserter(merged));
    std::copy(message, sortedMail.cend(), std::back_inserter(merged));
    return merged;
}

QList<SearchResult> preservingVisibleOrder(const QList<SearchResult> &current, const QList<SearchResult> &fresh)
{
    // With nothing on screen, or nothing new, there is no visible order to keep.
    if (current.isEmpty() || fresh.isEmpty())
        return fresh;

    QHash<QString, qint64> positions;
    positions.reserve(current.size());
    for (qsizetype index = 0; index < current.size(); ++index) {
        const QString key = current[index].stableIdentity();
        // A repeated identity keeps the position of its first occurrence.
        if (!positions.contains(key))
            positions.insert(key, qint64(index));
    }

    // Rows not shown before sort after every shown row, in their fresh order. For example, current
    // [A, B] and fresh [C, B, A] give keys max, 1 and 0, and the result [A, B, C].
    constexpr qint64 unseen = std::numeric_limits<qint64>::max();
    std::vector<std::pair<qint64, qsizetype>> order;
    order.reserve(size_t(fresh.size()));
    for (qsizetype index = 0; index < fresh.size(); ++index)
        order.emplace_back(positions.value(fresh[index].stableIdentity(), unseen), index);
    // Stable, so rows at one position (all new rows, or fresh rows sharing a key) keep
    // their fresh order.
    std::stable_sort(order.begin(), order.end(),
                     [](const auto &left, const auto &right) { return left.first < right.first; });

    QList<SearchResult> ordered;
    ordered.reserve(fresh.size());
    for (const auto &[position, index] : order)
        ordered.append(fresh[index]);
    return ordered;
}

QStringList normalizedAvailableFileTypes(const QList<SearchResult> &rows)
{
    QStringList types;
    for (const SearchResult &row : rows) {
        if (isFileRow(row))
            types.append(row.fileType);
    }
    return FileTypeFilterNormalizer::canonicalTypes(types);
}

QHash<QString, qint64> facetTypeCounts(const QList<SearchResult> &rows)
{
    QHash<QString, qint64> counts;
    for (const SearchResult &row : rows) {
        if (!isFileRow(row))
            continue;
        // Counts are keyed by the trimmed upper-case type, not by the canonical form that
        // normalizedAvailableFileTypes produces, and blank types are not counted. For example,
        // "pdf", " PDF" and "Pdf" all count under "PDF".
        const QString type = row.fileType.trimmed().toUpper();
        if (!type.isEmpty())
            ++counts[type];
    }
    return counts;
}

QStringList orderedUniqueStrings(const QStringList &texts)
{
    QStringList unique;
    QSet<QString> seen;
    for (const QString &text : texts) {
        // Keeps the first occurrence of each text in input order. Comparison is exact, so texts
        // that differ only in case are both kept.
        if (seen.contains(text))
            continue;
        seen.insert(text);
        unique.append(text);
    }
    return unique;
}

QStringList normalizedHighlightTerms(const QStringList &terms)
{
    QStringList cleaned;
    cleaned.reserve(terms.size());
    for (const QString &term : terms) {
        QString normalized = TextUtilities::normalizedIndexText(term);
        // Terms that normalize to empty are dropped before duplicates of the normalized form are
        // removed.
        if (!normalized.isEmpty())
            cleaned.append(std::move(normalized));
    }
    return orderedUniqueStrings(cleaned);
}

}
