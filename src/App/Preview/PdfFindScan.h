#pragma once

#include "PdfPageText.h"

#include "Support/CancellationToken.h"

#include <QList>
#include <QRectF>
#include <QString>
#include <QStringList>

// A stretch of one page's text, in UTF-16 units of that page's text.
struct ScanLocation {
    qsizetype pageIndex = 0;
    qsizetype location = 0;
    qsizetype length = 0;

    bool operator==(const ScanLocation &) const = default;
};

struct TermScanLocation {
    // The term's place in the list of visible highlight terms.
    qsizetype termIndex = 0;
    ScanLocation location;

    bool operator==(const TermScanLocation &) const = default;
};

struct FindScanOutcome {
    QList<ScanLocation> locations;
    // No page has any text: a scanned PDF without a text layer.
    bool textLayerEmpty = false;

    bool operator==(const FindScanOutcome &) const = default;
};

// A place the PDF preview paints: a find match or a term occurrence, with its rectangles on
// its page in page points.
struct PdfHighlight {
    ScanLocation location;
    // For a term occurrence, the term's place in the visible terms; -1 for a find match.
    qsizetype termIndex = -1;
    QList<QRectF> rectangles;
};

// The scans of the PDF preview over its page texts, run off the main thread. Each checks the
// token per page and per search step; a cancelled scan gives nothing.
namespace PdfFindScan {

struct PageLocations {
    QList<ScanLocation> locations;
    bool anyPageHasText = false;
};

// Every word-start match of query on every page, page by page.
PageLocations pageLocations(const QList<PdfPageText> &pageTexts, const QString &query,
                            const CancellationToken &token);

// The find query's matches; when the whole query occurs nowhere and it has two or more words,
// those of its first word that occurs. textLayerEmpty only when nothing was found and no page
// has text.
FindScanOutcome scanFindLocations(const QList<PdfPageText> &pageTexts, const QString &query,
                                  const CancellationToken &token);

// The occurrences of each term, all of the first term's before the second's.
QList<TermScanLocation> scanTermLocations(const QList<PdfPageText> &pageTexts, const QStringList &terms,
                                          const CancellationToken &token);

// The places of locations on their pages, as find matches; a location that stands nowhere on
// its page (or whose page is missing) is left out.
QList<PdfHighlight> matchHighlights(const QList<PdfPageText> &pageTexts, const QList<ScanLocation> &locations);
// The same for term occurrences, each with its term.
QList<PdfHighlight> termHighlights(const QList<PdfPageText> &pageTexts, const QList<TermScanLocation> &locations);

}
