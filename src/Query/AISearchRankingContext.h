#pragma once

#include <QString>
#include <QStringList>

#include <optional>

// What a natural-language request asked for, as the AI search planner understood it;
// candidates are scored against it.
struct AISearchRankingContext {
    // Kept for logs; scoring does not read it.
    QString originalQuery;
    QStringList highlightTerms;
    QStringList fileNameTerms;
    QStringList pathTerms;
    QStringList preferredFileTypes;
    // Seconds since 1970.
    std::optional<double> dateFrom;
    std::optional<double> dateTo;

    friend bool operator==(const AISearchRankingContext &, const AISearchRankingContext &) = default;
};
