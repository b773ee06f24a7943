/*
 * Turns two words into lists of character codes, then fills a dynamic-programming table of edit
 * distances over them. A CharacterCoder maps each user-perceived character to one char32_t. A
 * plain word keeps its UTF-16 units as codes, and a single or surrogate-paired code point gets its
 * code point. A longer cluster gets a number from firstClusterCode up, in order of first sight
 * across both words of one characters call. distance reads the table's last cell, and
 * suggestionDistance also reads a few cells of its last column above it.
 */
#include "Query/SpellingDistance.h"

#include "Query/UserCharacters.h"

#include <QString>

#include <algorithm>
#include <list>

namespace {

// Code points end at U+10FFFF; characters of several code points are numbered above.
constexpr char32_t firstClusterCode = 0x110000;
constexpr char32_t noCharacter = 0xFFFFFFFF;

class CharacterCoder {
public:
    // Keeps a normalised copy of `word` alive as long as the coder, which holds views into it.
    SpellingDistance::Characters encode(const QString &word)
    {
        // Plain words skip normalisation and boundary analysis: each unit is already one whole
        // character, so its value serves as its code.
        SpellingDistance::Characters codes;
        if (UserCharacters::hasOneUnitPerCharacter(word)) {
            codes.reserve(size_t(word.size()));
            for (const QChar unit : word)
                codes.push_back(unit.unicode());
            return codes;
        }
        // Equality of whole characters is canonical equivalence, which is code-unit
        // equality once both words are in NFC.
        const QString &composed = m_composed.emplace_back(word.normalized(QString::NormalizationForm_C));
        const std::vector<QStringView> characters = UserCharacters::split(composed);
        codes.reserve(characters.size());
        for (const QStringView character : characters)
            codes.push_back(code(character));
        return codes;
    }

private:
    char32_t code(QStringView character)
    {
        if (character.size() == 1)
            return character.front().unicode();
        if (character.size() == 2 && character[0].isHighSurrogate() && character[1].isLowSurrogate())
            return QChar::surrogateToUcs4(character[0], character[1]);
        // A linear search, so a cluster seen again in either word gets the number it was first
        // given and equal clusters of the two words compare equal: the first cluster seen is
        // 0x110000, the second 0x110001.
        const auto known = std::find(m_clusters.cbegin(), m_clusters.cend(), character);
        if (known != m_clusters.cend())
            return firstClusterCode + char32_t(known - m_clusters.cbegin());
        m_clusters.push_back(character);
        return firstClusterCode + char32_t(m_clusters.size() - 1);
    }

    std::vector<QStringView> m_clusters;
    // std::list keeps each composed string at a fixed address as more are added, so the views that
    // split returns and m_clusters holds stay valid.
    std::list<QString> m_composed;
};

}

namespace SpellingDistance {

std::pair<Characters, Characters> characters(const QString &a, const QString &b)
{
    CharacterCoder coder;
    Characters codesA = coder.encode(a);
    Characters codesB = coder.encode(b);
    return {std::move(codesA), std::move(codesB)};
}

DistanceTable distanceTable(const Characters &a, const Characters &b)
{
    const qsizetype m = qsizetype(a.size());
    const qsizetype n = qsizetype(b.size());
    const qsizetype width = n + 1;
    DistanceTable table{m + 1, width, std::vector<int>(size_t((m + 1) * width))};
    int *cells = table.cells.data();
    // Row 0 holds j, the j insertions from an empty prefix, and each later row starts with i, its
    // i deletions.
    for (qsizetype j = 0; j <= n; ++j)
        cells[j] = int(j);
    for (qsizetype i = 1; i <= m; ++i) {
        int *row = cells + i * width;
        const int *above = row - width;
        const char32_t current = a[size_t(i - 1)];
        // No code equals this one, so the first row never takes a transposition.
        const char32_t previous = i > 1 ? a[size_t(i - 2)] : noCharacter;
        int left = int(i);
        row[0] = left;
        for (qsizetype j = 1; j <= n; ++j) {
            const char32_t other = b[size_t(j - 1)];
            // Deletion from the cell above or insertion from the left, each costing 1, then
            // substitution from the diagonal, free when the codes are equal.
            int value = std::min(above[j], left) + 1;
            value = std::min(value, above[j - 1] + (current == other ? 0 : 1));
            // A swap of two adjacent characters: above[j - width - 2] is cell (i - 2, j - 2), to
            // which the swap adds 1.
            if (j > 1 && previous == other && current == b[size_t(j - 2)])
                value = std::min(value, above[j - width - 2] + 1);
            row[j] = value;
            left = value;
        }
    }
    return table;
}

int distance(const QString &from, const QString &to)
{
    const auto [typed, candidate] = characters(from, to);
    const DistanceTable table = distanceTable(typed, candidate);
    // The bottom-right cell compares the two whole words.
    return table.at(table.rows - 1, table.columns - 1);
}

int suggestionDistance(const QString &from, const QString &to, int maxSlack)
{
    const auto [typed, candidate] = characters(from, to);
    const DistanceTable table = distanceTable(typed, candidate);
    const qsizetype m = qsizetype(typed.size());
    const qsizetype n = qsizetype(candidate.size());
    // Only as many trailing rows as the typed word is longer, capped at maxSlack. Typed
    // "agreements" (m 10) against "agreement" (n 9) with maxSlack 2 gives slack 1, so cell (10, 9)
    // = 1 and cell (9, 9) = 0 are compared and 0 wins. A shorter typed word makes m - n negative,
    // and slack is then 0.
    const qsizetype slack = std::max<qsizetype>(0, std::min<qsizetype>(m - n, maxSlack));
    int best = table.at(m, n);
    for (qsizetype row = m - slack; row < m; ++row)
        best = std::min(best, table.at(row, n));
    return best;
}

}
