#include "Model/DocumentPageMap.h"

#include "Model/TextUtilities.h"

#include <QtNumeric>

#include <unicode/ubrk.h>
#include <unicode/ucol.h>
#include <unicode/usearch.h>

#include <algorithm>
#include <limits>
#include <memory>

namespace {

struct CharacterPrefix {
    qsizetype units = 0;
    qsizetype characters = 0;
};

// The first `limit` user-perceived characters of the text: how many UTF-16 units they
// take and how many characters there are (fewer when the text is shorter). Breaking on
// grapheme boundaries means a span never splits a character.
CharacterPrefix characterPrefix(const QString &text, qsizetype limit)
{
    if (limit <= 0 || text.isEmpty())
        return {};
    // ICU takes 32-bit lengths; the stored text stays far below that.
    const auto length = int32_t(std::min<qsizetype>(text.size(), std::numeric_limits<int32_t>::max()));
    UErrorCode status = U_ZERO_ERROR;
    const std::unique_ptr<UBreakIterator, decltype(&ubrk_close)> characters(
        ubrk_open(UBRK_CHARACTER, "", reinterpret_cast<const UChar *>(text.utf16()), length, &status), &ubrk_close);
    CharacterPrefix prefix;
    if (U_FAILURE(status) || !characters) {
        // Without break data, code points stand in for characters.
        while (prefix.characters < limit && prefix.units < text.size()) {
            prefix.units += text.at(prefix.units).isHighSurrogate() && prefix.units + 1 < text.size() ? 2 : 1;
            ++prefix.characters;
        }
        return prefix;
    }
    while (prefix.characters < limit) {
        const int32_t next = ubrk_next(characters.get());
        if (next == UBRK_DONE)
            break;
        prefix.units = next;
        ++prefix.characters;
    }
    return prefix;
}

bool isSnippetEdge(QChar character)
{
    return TextUtilities::isWhitespace(character.unicode()) || character == u'\u2026';
}

// Excerpts come with ellipses where they were cut; those are not part of the text.
QString trimmedSnippet(const QString &snippet)
{
    const QString normalized = TextUtilities::normalizedIndexText(snippet);
    qsizetype begin = 0;
    qsizetype end = normalized.size();
    while (begin < end && isSnippetEdge(normalized.at(begin)))
        ++begin;
    while (end > begin && isSnippetEdge(normalized.at(end - 1)))
        --end;
    return normalized.mid(begin, end - begin);
}

struct Match {
    qsizetype start = 0;
    qsizetype end = 0;
};

// The first occurrence of the pattern, comparing base letters only: the root collation
// at primary strength ignores letter case and diacritical marks.
std::optional<Match> firstMatch(const QString &pattern, const QString &text)
{
    constexpr qsizetype maximum = std::numeric_limits<int32_t>::max();
    if (pattern.isEmpty() || text.isEmpty() || text.size() > maximum || pattern.size() > maximum)
        return std::nullopt;
    UErrorCode status = U_ZERO_ERROR;
    const std::unique_ptr<UCollator, decltype(&ucol_close)> collator(ucol_open("", &status), &ucol_close);
    if (U_FAILURE(status))
        return std::nullopt;
    ucol_setStrength(collator.get(), UCOL_PRIMARY);
    const std::unique_ptr<UStringSearch, decltype(&usearch_close)> search(
        usearch_openFromCollator(reinterpret_cast<const UChar *>(pattern.utf16()), int32_t(pattern.size()),
                                 reinterpret_cast<const UChar *>(text.utf16()), int32_t(text.size()), collator.get(),
                                 nullptr, &status),
        &usearch_close);
    if (U_FAILURE(status))
        return std::nullopt;
    const int32_t start = usearch_first(search.get(), &status);
    if (U_FAILURE(status) || start == USEARCH_DONE)
        return std::nullopt;
    return Match {start, start + qsizetype(usearch_getMatchedLength(search.get()))};
}

} // namespace

AssembledPageText DocumentPageMap::assemble(QList<IndexedPageText> pages, qint64 totalPages,
                                                     const QString &legacyText)
{
    std::stable_sort(pages.begin(), pages.end(),
                     [](const IndexedPageText &a, const IndexedPageText &b) { return a.page < b.page; });

    AssembledPageText result;
    result.pageMap.totalPages = totalPages;
    result.pageMap.spans.reserve(pages.size());
    // Budget in user-perceived characters, location in UTF-16 units: an emoji costs one of
    // the first and two of the second.
    constexpr qsizetype limit = TextUtilities::extractedTextCharacterLimit;
    qsizetype budget = limit;
    // Counting characters takes a pass through ICU's boundary rules, and a character takes
    // at least one code unit: until a page might not fit, the budget counts code units and
    // pages go in whole. The first page that might not fit starts the count, over the
    // pages kept before it too.
    bool countsCharacters = false;
    const auto startCounting = [&] {
        if (countsCharacters)
            return;
        countsCharacters = true;
        budget = limit;
        for (const DocumentPageMap::Span &span : std::as_const(result.pageMap.spans)) {
            const QString kept = result.text.mid(span.location, span.length);
            budget -= characterPrefix(kept, kept.size()).characters;
        }
        // One separator before every non-empty page but the first.
        budget -= std::max<qsizetype>(0, std::count_if(result.pageMap.spans.cbegin(), result.pageMap.spans.cend(),
                                                        [](const DocumentPageMap::Span &span) { return span.length > 0; })
                                             - 1);
    };
    for (const IndexedPageText &page : pages) {
        const QString normalized = TextUtilities::normalizedIndexText(page.text);
        const bool needsSeparator = !result.text.isEmpty() && !normalized.isEmpty();
        if (!countsCharacters && normalized.size() + (needsSeparator ? 1 : 0) > budget)
            startCounting();
        const qsizetype allowance = std::max<qsizetype>(0, budget - (needsSeparator ? 1 : 0));
        const CharacterPrefix taken = countsCharacters ? characterPrefix(normalized, allowance)
                                                       : CharacterPrefix {normalized.size(), normalized.size()};
        if (!result.text.isEmpty() && taken.units > 0) {
            result.text.append(u' ');
            --budget;
        }
        result.pageMap.spans.append({
            .page = page.page,
            .location = result.text.size(),
            .length = taken.units,
            .complete = page.complete && taken.units == normalized.size(),
        });
        result.text.append(QStringView(normalized).first(taken.units));
        budget -= taken.characters;
    }

    if (!legacyText.isEmpty())
        startCounting();
    // A lone space would be all that fits of the legacy text below 2 characters of budget.
    if (!legacyText.isEmpty() && budget >= 2) {
        if (!result.text.isEmpty())
            result.text.append(u' ');
        result.text.append(QStringView(legacyText).first(characterPrefix(legacyText, budget - 1).units));
    }
    return result;
}

QList<IndexedPageText> DocumentPageMap::pages(const QString &text) const
{
    QList<IndexedPageText> result;
    for (const Span &span : spans) {
        // A map read back from storage may not fit the text it is paired with.
        if (span.location < 0 || span.length < 0 || span.location > text.size()
            || span.length > text.size() - span.location)
            continue;
        result.append({
            .page = span.page,
            .totalPages = totalPages,
            .text = text.mid(span.location, span.length),
            .complete = span.complete,
        });
    }
    return result;
}

std::optional<qint64> DocumentPageMap::page(const QString &snippet, const QString &text) const
{
    const std::optional<Match> match = firstMatch(trimmedSnippet(snippet), text);
    if (!match)
        return std::nullopt;
    for (const Span &span : spans) {
        // A stored map is not trusted to hold sensible numbers: a span end beyond the
        // 64-bit range counts as the end of everything.
        qint64 spanEnd = 0;
        if (qAddOverflow(span.location, span.length, &spanEnd))
            spanEnd = std::numeric_limits<qint64>::max();
        if (span.length > 0 && span.location < match->end && match->start < spanEnd)
            return span.page;
    }
    return std::nullopt;
}

qint64 DocumentPageMap::completedPages() const
{
    return std::count_if(spans.begin(), spans.end(), [](const Span &span) { return span.complete; });
}

QString DocumentPageMap::coverageDescription() const
{
    const qint64 completed = completedPages();
    if (completed < totalPages)
        return QStringLiteral("Partly indexed: %1 of %2 pages searchable").arg(completed).arg(totalPages);
    return QStringLiteral("%1 %2 indexed")
        .arg(totalPages)
        .arg(totalPages == 1 ? QStringLiteral("page") : QStringLiteral("pages"));
}
