/*
 * Runs the PDF preview's searches over already extracted page texts and turns the ranges found
 * into rectangles on the pages. pageLocations is the single search step: it asks
 * PreviewTextMatchFinder for ranges on each page with text and tags them with the page index.
 * scanFindLocations and scanTermLocations are built on it, and their locations are then given,
 * with the same page texts, to matchHighlights or termHighlights. A cancelled token at any check
 * empties the result rather than returning part of it.
 */
#include "PdfFindScan.h"

#include "PreviewTextMatchFinder.h"

#include "Model/TextUtilities.h"

#include <optional>

namespace {

// Gives none for a page index outside the list or a range whose characters all have null boxes, so
// such a location yields no highlight.
std::optional<PdfHighlight> highlightAt(const QList<PdfPageText> &pageTexts, const ScanLocation &location,
                                        qsizetype termIndex)
{
    if (location.pageIndex < 0 || location.pageIndex >= pageTexts.size())
        return std::nullopt;
    QList<QRectF> rectangles =
        pageTexts.at(location.pageIndex).rectangles({location.location, location.length});
    if (rectangles.isEmpty())
        return std::nullopt;
    return PdfHighlight {location, termIndex, std::move(rectangles)};
}

}

namespace PdfFindScan {

PageLocations pageLocations(const QList<PdfPageText> &pageTexts, const QString &query,
                            const CancellationToken &token)
{
    PageLocations result;
    for (qsizetype page = 0; page < pageTexts.size(); ++page) {
        // Checked per page and again after the loop, so a cancellation during the last page's
        // matchRanges also gives an empty result.
        if (token.isCancelled())
            return {};
        const QString &text = pageTexts.at(page).text();
        if (text.isEmpty())
            continue;
        // Set before matching, so a page with text counts even when the query does not occur on
        // it.
        result.anyPageHasText = true;
        for (const PreviewTextRange &range : PreviewTextMatchFinder::matchRanges(text, query, token))
            result.locations.append({page, range.location, range.length});
    }
    if (token.isCancelled())
        return {};
    return result;
}

FindScanOutcome scanFindLocations(const QList<PdfPageText> &pageTexts, const QString &query,
                                  const CancellationToken &token)
{
    const PageLocations whole = pageLocations(pageTexts, query, token);
    if (!whole.locations.isEmpty())
        return {whole.locations, false};
    // Example: "red fox", found nowhere, splits into "red" and "fox"; if "red" has no match and
    // "fox" has, the outcome is the locations of "fox". A query of one word skips this fallback.
    const QStringList words = TextUtilities::collapsedWhitespace(query).split(u' ', Qt::SkipEmptyParts);
    if (words.size() >= 2) {
        for (const QString &word : words) {
            if (token.isCancelled())
                return {};
            PageLocations found = pageLocations(pageTexts, word, token);
            if (!found.locations.isEmpty())
                return {std::move(found.locations), false};
        }
    }
    if (token.isCancelled())
        return {};
    // The whole-query scan visited every page, so its anyPageHasText decides whether the text
    // layer is empty.
    return {{}, !whole.anyPageHasText};
}

QList<TermScanLocation> scanTermLocations(const QList<PdfPageText> &pageTexts, const QStringList &terms,
                                          const CancellationToken &token)
{
    QList<TermScanLocation> result;
    for (qsizetype term = 0; term < terms.size(); ++term) {
        if (token.isCancelled())
            return {};
        // Terms are scanned one after another, so the result is grouped by term index and, within
        // a term, ordered by page.
        for (const ScanLocation &location : pageLocations(pageTexts, terms.at(term), token).locations)
            result.append({term, location});
    }
    if (token.isCancelled())
        return {};
    return result;
}

QList<PdfHighlight> matchHighlights(const QList<PdfPageText> &pageTexts, const QList<ScanLocation> &locations)
{
    QList<PdfHighlight> highlights;
    highlights.reserve(locations.size());
    for (const ScanLocation &location : locations) {
        if (std::optional<PdfHighlight> highlight = highlightAt(pageTexts, location, -1))
            highlights.append(std::move(*highlight));
    }
    return highlights;
}

QList<PdfHighlight> termHighlights(const QList<PdfPageText> &pageTexts, const QList<TermScanLocation> &locations)
{
    QList<PdfHighlight> highlights;
    highlights.reserve(locations.size());
    for (const TermScanLocation &location : locations) {
        if (std::optional<PdfHighlight> highlight = highlightAt(pageTexts, location.location, location.termIndex))
            highlights.append(std::move(*highlight));
    }
    return highlights;
}

}
