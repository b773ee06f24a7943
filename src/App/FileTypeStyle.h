#pragma once

#include <QColor>
#include <QString>

struct AdaptiveColor;
class QPalette;

// One look per file type across the interface: a symbol and its colour for the preview
// header, and the capsule badge with the type's name in the result table and the header.
// The file type is an extension, compared after full Unicode lower-casing; unknown types
// (and the empty type) get the generic document look. Pure: usable from any thread.
namespace FileTypeStyle {

// The symbol's name in the design's symbol vocabulary ("doc.richtext", "photo", ...); the
// views map these names to icon-theme names with bundled fallbacks.
QString icon(const QString &fileType);
const AdaptiveColor &iconColor(const QString &fileType);
const AdaptiveColor &badgeColor(const QString &fileType);

// How a badge is drawn: the upper-case type in the system font at 10 points, bold, padded
// 7 points left and right and 3 above and below, on a filled capsule with a 1-point
// outline of the same shape.
struct BadgeLook {
    QString text;
    QColor foreground;
    QColor fill;
    QColor outline;
};

inline constexpr int badgeFontPointSize = 10;
inline constexpr int badgeHorizontalPadding = 7;
inline constexpr int badgeVerticalPadding = 3;

// `increasedProminence` is true on a selected, highlighted row, where the badge takes the
// palette's selected-text colour over a faint black fill. `emphasized` badges use the
// primary text colour and a stronger outline.
BadgeLook badgeLook(const QString &fileType, bool emphasized, bool increasedProminence, const QPalette &palette);

}
