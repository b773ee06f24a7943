#pragma once

#include <optional>

class PreviewTextView;
class QWebEngineView;
class SearchablePdfPreview;

// Brings a viewer to the preview's zoom level so that what the person looks at stays in the
// middle of the view. One operation per kind of viewer; each clamps the level first and
// leaves a view alone that is already within 0.001 of it, so an update that repeats the
// level never scrolls.
namespace PreviewZoomCenter {

// The clamped level to set, or none when current is already there.
std::optional<double> changedLevel(double current, double level);

// The text grows or shrinks with its type, and the character in the middle of the viewport
// stays in the middle.
void apply(double level, PreviewTextView &view);

// The pages scale, and the spot of the page in the middle of the viewport (of the nearest page
// when the middle falls between pages) stays in the middle, as far as the content reaches.
void apply(double level, SearchablePdfPreview &view);

// The page's zoom factor; the engine keeps the spot it shows.
void apply(double level, QWebEngineView &view);

}
