/*
 * Finds the first page whose normalised text contains a passage, once ellipsis characters and
 * white space are trimmed from the passage's ends. Each page gets its own PrimaryStrengthSearch.
 */
#include "PreviewPassageLocator.h"

#include "PrimaryStrengthSearch.h"

#include "Model/TextUtilities.h"

namespace PreviewPassageLocator {

namespace {

bool isPassageEdge(QChar character)
{
    return character == u'\u2026' || TextUtilities::isWhitespace(character.unicode());
}

// Normalising comes before trimming, so the ends are judged on text normalised the same way as the
// pages; "… the cat …" becomes "the cat".
QString trimmedPassage(const QString &passage)
{
    const QString normalized = TextUtilities::normalizedIndexText(passage);
    qsizetype begin = 0;
    qsizetype end = normalized.size();
    while (begin < end && isPassageEdge(normalized.at(begin)))
        ++begin;
    while (end > begin && isPassageEdge(normalized.at(end - 1)))
        --end;
    return normalized.mid(begin, end - begin);
}

}

std::optional<qsizetype> pageIndex(const QString &passage, const QStringList &pageTexts,
                                   const CancellationToken &token)
{
    const QString trimmed = trimmedPassage(passage);
    if (trimmed.isEmpty())
        return std::nullopt;
    for (qsizetype index = 0; index < pageTexts.size(); ++index) {
        // The token is checked once per page, so a cancellation stops the scan at the next page
        // and yields none.
        if (token.isCancelled())
            return std::nullopt;
        const QString pageText = TextUtilities::normalizedIndexText(pageTexts.at(index));
        PrimaryStrengthSearch search(trimmed, pageText);
        if (search.following(0))
            return index;
    }
    return std::nullopt;
}

}
