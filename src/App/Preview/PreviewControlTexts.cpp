/*
 * Turns match state and zoom level into the footer's texts.
 */
#include "App/Preview/PreviewControlTexts.h"

#include <cmath>

namespace PreviewControlTexts {

// A count wins over every other case: 3 matches with the second current reads "2/3". Otherwise an
// empty query, then an image-only PDF, then "0 matches" as an error. The help text is set whenever
// the text layer is empty.
PreviewMatchLabelText matchLabel(qint64 matchCount, qint64 currentMatch, const QString &findQuery,
                                 bool textLayerEmpty)
{
    PreviewMatchLabelText label;
    if (textLayerEmpty)
        label.helpText = QStringLiteral("This PDF is a scanned image with no embedded text layer. It was indexed via "
                                        "OCR (so search finds it), but in-page highlighting isn't available.");
    if (matchCount >= 1) {
        label.text = QString::number(currentMatch) + QLatin1Char('/') + QString::number(matchCount);
    } else if (findQuery.isEmpty()) {
        label.text = QStringLiteral("no query");
    } else if (textLayerEmpty) {
        label.text = QStringLiteral("image-only");
    } else {
        label.text = QStringLiteral("0 matches");
        label.isError = true;
    }
    return label;
}

QString zoomPercentage(double zoomLevel)
{
    // A level of 1.234 rounds to 123 and reads "123%"; a NaN or infinite level reads "100%".
    const double percent = std::round(zoomLevel * 100.0);
    if (!std::isfinite(percent))
        return QStringLiteral("100%");
    // Adding zero turns a negative zero into zero, so a tiny negative level never reads "-0%".
    return QString::number(percent + 0.0, 'f', 0) + QLatin1Char('%');
}

}
