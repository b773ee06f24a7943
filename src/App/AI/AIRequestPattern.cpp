/*
 * Compiles ICU regular expressions once per pattern text into a process-wide cache and runs them
 * over Qt strings. matches collects every match with its groups, isFoundIn stops at the first, and
 * replacingMatches rewrites the text from the list that matches returns.
 */
#include "App/AI/AIRequestPattern.h"

#include <QHash>
#include <QMutex>

#include <unicode/regex.h>
#include <unicode/unistr.h>

namespace {

icu::UnicodeString unicodeString(const QString &text)
{
    // QString and icu::UnicodeString both hold UTF-16, so the code units pass over one for one and
    // ICU's offsets index the QString directly.
    return icu::UnicodeString(reinterpret_cast<const UChar *>(text.utf16()), int32_t(text.size()));
}

// The parser's patterns are a fixed set, so the cache stays small; a compiled pattern
// only hands out matchers and is safe to share between threads.
std::shared_ptr<const icu::RegexPattern> compiled(const QString &pattern)
{
    // The lock is held through compilation too, so two threads asking for the same new pattern
    // compile it only once.
    static QMutex mutex;
    static QHash<QString, std::shared_ptr<const icu::RegexPattern>> cache;
    const QMutexLocker locker(&mutex);
    const auto found = cache.constFind(pattern);
    if (found != cache.constEnd())
        return found.value();
    UParseError parseError {};
    UErrorCode status = U_ZERO_ERROR;
    std::shared_ptr<const icu::RegexPattern> compiledPattern(
        icu::RegexPattern::compile(unicodeString(pattern), 0, parseError, status));
    // A failed compile is cached as null as well, so a bad pattern is compiled once and every
    // AIRequestPattern made from it matches nothing.
    if (U_FAILURE(status))
        compiledPattern.reset();
    cache.insert(pattern, compiledPattern);
    return compiledPattern;
}

}

AIRequestPattern::AIRequestPattern(const QString &pattern)
    : m_compiled(compiled(pattern))
{
}

std::vector<AIRequestPattern::Match> AIRequestPattern::matches(const QString &text) const
{
    std::vector<Match> found;
    if (!m_compiled)
        return found;
    const icu::UnicodeString input = unicodeString(text);
    UErrorCode status = U_ZERO_ERROR;
    const std::unique_ptr<icu::RegexMatcher> matcher(m_compiled->matcher(input, status));
    if (U_FAILURE(status) || !matcher)
        return found;
    // One status serves every call, so once any call fails the loop ends and the matches already
    // found are returned.
    while (matcher->find(status) && U_SUCCESS(status)) {
        Match match;
        match.start = matcher->start(status);
        match.end = matcher->end(status);
        for (int32_t group = 0; group <= matcher->groupCount(); ++group) {
            const int32_t start = matcher->start(group, status);
            const int32_t end = matcher->end(group, status);
            // ICU reports -1 as the start of a group that took no part, which becomes a null
            // QString rather than an empty one.
            if (U_FAILURE(status) || start < 0)
                match.groups.append(QString());
            else
                match.groups.append(text.sliced(start, end - start));
        }
        if (U_FAILURE(status))
            break;
        found.push_back(std::move(match));
    }
    return found;
}

bool AIRequestPattern::isFoundIn(const QString &text) const
{
    if (!m_compiled)
        return false;
    const icu::UnicodeString input = unicodeString(text);
    UErrorCode status = U_ZERO_ERROR;
    const std::unique_ptr<icu::RegexMatcher> matcher(m_compiled->matcher(input, status));
    return U_SUCCESS(status) && matcher && matcher->find(status) && U_SUCCESS(status);
}

QString AIRequestPattern::replacingMatches(const QString &text, const QString &replacement) const
{
    QString replaced = text;
    const std::vector<Match> found = matches(text);
    // From the last match back, so the earlier offsets stay true when the replacement has another
    // length; QString::replace takes `replacement` as plain text, so "$1" stays "$1".
    for (auto match = found.rbegin(); match != found.rend(); ++match)
        replaced.replace(match->start, match->end - match->start, replacement);
    return replaced;
}
