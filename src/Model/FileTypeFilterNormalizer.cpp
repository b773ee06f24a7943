#include "Model/FileTypeFilterNormalizer.h"

#include <QSet>

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

namespace {

// Composed first, so that a letter typed with a combining accent sorts with its
// precomposed spelling; held as code points, because UTF-16 order puts every character
// beyond the Basic Multilingual Plane before U+E000...U+FFFF.
std::u32string plainTextKey(const QString &text)
{
    return text.normalized(QString::NormalizationForm_C).toStdU32String();
}

}

namespace FileTypeFilterNormalizer {

QStringList canonicalTypes(const QStringList &types)
{
    QStringList kept;
    QSet<QString> seen;
    for (const QString &type : types) {
        QString canonical = type.trimmed().toUpper();
        if (canonical.isEmpty() || seen.contains(canonical))
            continue;
        seen.insert(canonical);
        kept.append(std::move(canonical));
    }
    sortInPlainTextOrder(kept);
    return kept;
}

bool plainTextLess(const QString &a, const QString &b)
{
    return plainTextKey(a) < plainTextKey(b);
}

void sortInPlainTextOrder(QStringList &texts)
{
    // One key per text rather than two per comparison.
    std::vector<std::pair<std::u32string, QString>> keyed;
    keyed.reserve(size_t(texts.size()));
    for (QString &text : texts)
        keyed.emplace_back(plainTextKey(text), std::move(text));
    std::stable_sort(keyed.begin(), keyed.end(),
                     [](const auto &left, const auto &right) { return left.first < right.first; });
    for (qsizetype index = 0; index < texts.size(); ++index)
        texts[index] = std::move(keyed[size_t(index)].second);
}

}
