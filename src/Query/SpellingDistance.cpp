#include "Query/SpellingDistance.h"

#include "Query/UserCharacters.h"

#include <QString>

#include <algorithm>

namespace {

// Code points end at U+10FFFF; characters of several code points are numbered above.
constexpr char32_t firstClusterCode = 0x110000;

bool isComposedPerUnit(const QString &text)
{
    for (const QChar unit : text) {
        if (unit.unicode() >= 0x300)
            return false;
    }
    return true;
}

// Equality of whole characters is canonical equivalence, which is code-unit equality
// once both words are in NFC. Text below U+0300 is NFC already.
QString composed(const QString &text)
{
    return isComposedPerUnit(text) ? text : text.normalized(QString::NormalizationForm_C);
}

class CharacterCoder {
public:
    SpellingDistance::Characters encode(QStringView word)
    {
        SpellingDistance::Characters codes;
        const std::vector<QStringView> characters = UserCharacters::split(word);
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
        const auto known = std::find(m_clusters.cbegin(), m_clusters.cend(), character);
        if (known != m_clusters.cend())
            return firstClusterCode + char32_t(known - m_clusters.cbegin());
        m_clusters.push_back(character);
        return firstClusterCode + char32_t(m_clusters.size() - 1);
    }

    std::vector<QStringView> m_clusters;
};

}

namespace SpellingDistance {

std::pair<Characters, Characters> characters(const QString &a, const QString &b)
{
    const QString composedA = composed(a);
    const QString composedB = composed(b);
    CharacterCoder coder;
    Characters codesA = coder.encode(composedA);
    Characters codesB = coder.encode(composedB);
    return {std::move(codesA), std::move(codesB)};
}

DistanceTable distanceTable(const Characters &a, const Characters &b)
{
    const qsizetype m = qsizetype(a.size());
    const qsizetype n = qsizetype(b.size());
    DistanceTable table{m + 1, n + 1, std::vector<int>(size_t((m + 1) * (n + 1)))};
    int *cell = table.cells.data();
    const qsizetype width = n + 1;
    for (qsizetype j = 0; j <= n; ++j)
        cell[j] = int(j);
    for (qsizetype i = 1; i <= m; ++i) {
        int *row = cell + i * width;
        const int *above = row - width;
        row[0] = int(i);
        for (qsizetype j = 1; j <= n; ++j) {
            const int cost = a[size_t(i - 1)] == b[size_t(j - 1)] ? 0 : 1;
            int value = std::min({above[j] + 1, row[j - 1] + 1, above[j - 1] + cost});
            if (i > 1 && j > 1 && a[size_t(i - 1)] == b[size_t(j - 2)] && a[size_t(i - 2)] == b[size_t(j - 1)])
                value = std::min(value, above[j - width - 2] + 1);
            row[j] = value;
        }
    }
    return table;
}

int distance(const QString &from, const QString &to)
{
    const auto [typed, candidate] = characters(from, to);
    const DistanceTable table = distanceTable(typed, candidate);
    return table.at(table.rows - 1, table.columns - 1);
}

int suggestionDistance(const QString &from, const QString &to, int maxSlack)
{
    const auto [typed, candidate] = characters(from, to);
    const DistanceTable table = distanceTable(typed, candidate);
    const qsizetype m = qsizetype(typed.size());
    const qsizetype n = qsizetype(candidate.size());
    const qsizetype slack = std::max<qsizetype>(0, std::min<qsizetype>(m - n, maxSlack));
    int best = table.at(m, n);
    for (qsizetype row = m - slack; row < m; ++row)
        best = std::min(best, table.at(row, n));
    return best;
}

}
