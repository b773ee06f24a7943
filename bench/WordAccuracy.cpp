/*
 * Splits texts into words, optionally without the punctuation at their edges, and scores an
 * extraction by how many reference words it brings back in the same order.
 */
#include "WordAccuracy.h"

#include <QRegularExpression>

#include <algorithm>
#include <vector>

namespace WordAccuracy {

QStringList words(const QString &text)
{
    static const QRegularExpression whitespace(QStringLiteral("\\s+"), QRegularExpression::UseUnicodePropertiesOption);
    return text.split(whitespace, Qt::SkipEmptyParts);
}

QStringList bareWords(const QString &text)
{
    static const QRegularExpression edges(QStringLiteral("^[^\\w]+|[^\\w]+$"), QRegularExpression::UseUnicodePropertiesOption);
    QStringList result;
    for (QString word : words(text)) {
        // Punctuation at either end is stripped, so "(hello)," becomes "hello", and a word made
        // only of punctuation, such as "—", is dropped.
        word.remove(edges);
        if (!word.isEmpty())
            result.append(word);
    }
    return result;
}

qsizetype matchedWords(const QStringList &reference, const QStringList &found)
{
    // Two rows of the longest-common-subsequence table, one column per found word plus column 0,
    // which stays 0 in both rows; reference [a,b,c] against found [a,c,b] gives 2.
    std::vector<qsizetype> previous(std::size_t(found.size()) + 1, 0);
    std::vector<qsizetype> current(previous.size(), 0);
    for (const QString &word : reference) {
        for (qsizetype j = 1; j <= found.size(); ++j)
            current[std::size_t(j)] = word == found.at(j - 1)
                ? previous[std::size_t(j - 1)] + 1
                : std::max(previous[std::size_t(j)], current[std::size_t(j - 1)]);
        // After the swap, previous holds the finished row; an empty reference leaves back() at 0.
        std::swap(previous, current);
    }
    return previous.back();
}

}
