#include "Model/TextUtilities.h"

#include <unicode/ubrk.h>
#include <unicode/uchar.h>

#include <algorithm>
#include <limits>
#include <memory>
#include <optional>

namespace TextUtilities {
namespace {

bool isWhitespaceUnit(char16_t unit)
{
    // Every White_Space character lies in the Basic Multilingual Plane, so code units
    // suffice: a surrogate is never white space.
    if (unit < 0x80)
        return unit == u' ' || (unit >= u'\t' && unit <= u'\r');
    return isWhitespace(unit);
}

bool isCollapsedPreviewSpace(char16_t unit)
{
    return unit == u' ' || unit == u'\t' || unit == u'\u00A0' || unit == u'\u2007' || unit == u'\u202F';
}

QString trimmed(QString text)
{
    const char16_t *units = reinterpret_cast<const char16_t *>(text.constData());
    qsizetype end = text.size();
    while (end > 0 && isWhitespaceUnit(units[end - 1]))
        --end;
    qsizetype begin = 0;
    while (begin < end && isWhitespaceUnit(units[begin]))
        ++begin;
    text.truncate(end);
    text.remove(0, begin);
    return text;
}

// The UTF-16 offset just after the first `limit` grapheme clusters, or nothing when the
// text has no more than `limit` of them.
std::optional<qsizetype> offsetAfterCharacters(const QString &text, qsizetype limit)
{
    // ICU takes 32-bit lengths; the first few million characters of any real text lie far
    // inside that range.
    const auto length = static_cast<int32_t>(std::min<qsizetype>(text.size(), std::numeric_limits<int32_t>::max()));
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<UBreakIterator, decltype(&ubrk_close)> characters(
        ubrk_open(UBRK_CHARACTER, "", reinterpret_cast<const UChar *>(text.utf16()), length, &status), &ubrk_close);
    if (U_FAILURE(status) || !characters) {
        // Without break data, code units stand in for characters: no more than `limit`
        // characters are ever kept, and a surrogate pair is never split.
        qsizetype offset = std::min(limit, text.size());
        if (offset > 0 && offset < text.size() && text.at(offset - 1).isHighSurrogate())
            --offset;
        return offset < text.size() ? std::optional(offset) : std::nullopt;
    }
    qsizetype boundary = 0;
    for (qsizetype counted = 0; counted < limit; ++counted) {
        const int32_t next = ubrk_next(characters.get());
        if (next == UBRK_DONE)
            return std::nullopt;
        boundary = next;
    }
    return boundary < text.size() ? std::optional(boundary) : std::nullopt;
}

}

bool isWhitespace(char32_t character)
{
    return u_isUWhiteSpace(static_cast<UChar32>(character));
}

QString normalizedIndexText(QString text)
{
    text.replace(QChar(u'\0'), QChar(u' '));
    return collapsedWhitespace(text);
}

QString collapsedWhitespace(QStringView text)
{
    // Written through a pointer into a buffer as long as the input: the output is never
    // longer, and a 50 MB text must not pay for a capacity check per character.
    QString result(text.size(), Qt::Uninitialized);
    char16_t *out = reinterpret_cast<char16_t *>(result.data());
    char16_t *const start = out;
    bool pendingSpace = false;
    for (const QChar character : text) {
        const char16_t unit = character.unicode();
        if (isWhitespaceUnit(unit)) {
            pendingSpace = out != start;
            continue;
        }
        if (pendingSpace) {
            *out++ = u' ';
            pendingSpace = false;
        }
        *out++ = unit;
    }
    result.truncate(out - start);
    return result;
}

QString normalizedPreviewText(QStringView text)
{
    QString result(text.size(), Qt::Uninitialized);
    char16_t *out = reinterpret_cast<char16_t *>(result.data());
    char16_t *const start = out;
    const char16_t *units = reinterpret_cast<const char16_t *>(text.utf16());
    const qsizetype size = text.size();
    bool inSpaceRun = false;
    qsizetype lineFeedRun = 0;
    for (qsizetype i = 0; i < size; ++i) {
        char16_t unit = units[i];
        if (unit == u'\0') {
            unit = u' ';
        } else if (unit == u'\r') {
            if (i + 1 < size && units[i + 1] == u'\n')
                ++i;
            unit = u'\n';
        }

        if (isCollapsedPreviewSpace(unit)) {
            lineFeedRun = 0;
            if (!inSpaceRun)
                *out++ = u' ';
            inSpaceRun = true;
            continue;
        }
        inSpaceRun = false;
        if (unit == u'\n') {
            if (++lineFeedRun <= 2)
                *out++ = u'\n';
            continue;
        }
        lineFeedRun = 0;
        *out++ = unit;
    }
    result.truncate(out - start);
    return trimmed(std::move(result));
}

CappedText cappedExtractedText(QString text, QStringList diagnostics)
{
    // A character takes at least one code unit, so a text this short is within the cap.
    if (text.size() <= extractedTextCharacterLimit)
        return {std::move(text), std::move(diagnostics)};
    const std::optional<qsizetype> cut = offsetAfterCharacters(text, extractedTextCharacterLimit);
    if (!cut)
        return {std::move(text), std::move(diagnostics)};
    text.truncate(*cut);
    text.squeeze();
    diagnostics.append(QStringLiteral("Truncated: extracted text exceeded %1 MB cap")
                           .arg(extractedTextCharacterLimit / (1024 * 1024)));
    return {std::move(text), std::move(diagnostics)};
}

}
