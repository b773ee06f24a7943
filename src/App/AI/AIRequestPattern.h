#pragma once

#include <QString>
#include <QStringList>

#include <unicode/uversion.h>

#include <memory>
#include <vector>

U_NAMESPACE_BEGIN
class RegexPattern;
U_NAMESPACE_END

// One regular expression of the AI request parser, in ICU's dialect: the pattern's own
// inline flags, such as "(?i)", decide letter case, and \b, \s and \p{L} know Unicode.
// Each pattern text is compiled once per process and shared by every thread; one that
// does not compile matches nothing. Offsets count UTF-16 code units of the searched text.
class AIRequestPattern {
public:
    struct Match {
        qsizetype start = 0;
        qsizetype end = 0;
        // The text of each capture group, 0 being the whole match; a null text for a
        // group that took no part in the match.
        QStringList groups;
    };

    explicit AIRequestPattern(const QString &pattern);

    // The non-overlapping matches, from left to right.
    std::vector<Match> matches(const QString &text) const;
    bool isFoundIn(const QString &text) const;
    // Every match replaced by `replacement`, taken literally.
    QString replacingMatches(const QString &text, const QString &replacement) const;

private:
    std::shared_ptr<const icu::RegexPattern> m_compiled;
};
