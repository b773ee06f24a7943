#pragma once

#include <QString>
#include <QtGlobal>

// What the match label says: the current match of how many, or why there is none.
struct PreviewMatchLabelText {
    QString text;
    // Drawn in the error colour: a query that matches nothing in a document with text.
    bool isError = false;
    // Explains a document without a text layer; empty otherwise.
    QString helpText;

    friend bool operator==(const PreviewMatchLabelText &, const PreviewMatchLabelText &) = default;
};

// The texts of the preview's find and zoom controls, as pure functions of what the pane
// model and the zoom setting hold.
namespace PreviewControlTexts {

// "3/12" while there are matches (current 0 while none is selected yet); otherwise "no
// query" for an empty find query, "image-only" for a document without a text layer, else
// "0 matches". A query of spaces is not empty here.
PreviewMatchLabelText matchLabel(qint64 matchCount, qint64 currentMatch, const QString &findQuery,
                                 bool textLayerEmpty);

// The zoom level as a whole percentage, halves rounded away from zero ("120%" for
// 1.2000000000000002). A stored level outside the range shows as it is ("500%"); one that
// is not a number shows as 100%, the level a step from it leads back to.
QString zoomPercentage(double zoomLevel);

}
