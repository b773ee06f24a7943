/*
 * Finds a pattern's matches that begin outside quotes and consumes or rewrites them in the working
 * text, from the last match back.
 */
#include "App/AI/AIRequestWorkingText.h"

#include "App/AI/AIRequestPattern.h"
#include "App/AI/AISearchText.h"

#include <vector>

namespace {

// The matches outside quotes, each tested against the text before it.
std::vector<AIRequestPattern::Match> matchesOutsideQuotes(const QString &pattern, const QString &text)
{
    std::vector<AIRequestPattern::Match> kept;
    // `counted` carries over between matches, which come left to right, so each character is
    // checked once; in `"a b" a`, "b" follows one quote and is dropped, while the last "a" follows
    // two and is kept.
    qsizetype quotes = 0;
    qsizetype counted = 0;
    for (AIRequestPattern::Match &match : AIRequestPattern(pattern).matches(text)) {
        for (; counted < match.start; ++counted) {
            if (AISearchText::isQuoteCharacter(text[counted]))
                ++quotes;
        }
        if (quotes % 2 == 0)
            kept.push_back(std::move(match));
    }
    return kept;
}

}

QStringList AIRequestWorkingText::take(const QString &pattern, int group)
{
    const std::vector<AIRequestPattern::Match> kept = matchesOutsideQuotes(pattern, m_text);
    QStringList values;
    for (const AIRequestPattern::Match &match : kept) {
        const QString &value = match.groups.value(group);
        // A group that took no part, or a number beyond the pattern's groups, gives a null text
        // and is left out.
        if (!value.isNull())
            values.append(value);
    }
    for (auto match = kept.rbegin(); match != kept.rend(); ++match)
        m_text.replace(match->start, match->end - match->start, QStringLiteral(" "));
    return values;
}

void AIRequestWorkingText::replaceOutsideQuotes(const QString &pattern,
                                                const std::function<QString(const QString &)> &replacement)
{
    const std::vector<AIRequestPattern::Match> kept = matchesOutsideQuotes(pattern, m_text);
    // From the last match back, so the offsets of the earlier ones stay true.
    for (auto match = kept.rbegin(); match != kept.rend(); ++match)
        m_text.replace(match->start, match->end - match->start, replacement(match->groups.value(0)));
}
