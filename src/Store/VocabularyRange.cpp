/*
 * Converts between text and Unicode scalars so that bucket bounds are computed on code points
 * rather than on UTF-16 code units.
 */
#include "Store/VocabularyRange.h"

#include <QList>

#include <algorithm>

namespace VocabularyRange {

std::optional<char32_t> firstScalar(const QString &text)
{
    if (text.isEmpty())
        return std::nullopt;
    // Two code units hold any scalar; toUcs4 turns a lone surrogate into U+FFFD.
    return text.first(std::min<qsizetype>(text.size(), 2)).toUcs4().front();
}

qsizetype scalarCount(const QString &text)
{
    return qsizetype(text.toUcs4().size());
}

QString text(char32_t scalar)
{
    return QString::fromUcs4(&scalar, 1);
}

std::optional<QString> upperBound(char32_t scalar)
{
    // Surrogates are not scalars, so the step after U+D7FF jumps to U+E000. For example, U+0061
    // ('a') gives 'b', and U+D7FF gives U+E000.
    constexpr char32_t lastScalar = 0x10FFFF;
    constexpr char32_t lastBeforeSurrogates = 0xD7FF;
    constexpr char32_t firstAfterSurrogates = 0xE000;
    // The check uses >= so that any value at or past the last scalar gets no bound.
    if (scalar >= lastScalar)
        return std::nullopt;
    if (scalar == lastBeforeSurrogates)
        return text(firstAfterSurrogates);
    return text(scalar + 1);
}

}
