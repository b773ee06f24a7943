/*
 * Applies a zoom level to each kind of viewer while keeping what lies at the view's centre in
 * place. changedLevel clamps the level and treats anything within 0.001 of the current level as no
 * change. The text and PDF overloads note an anchor at the centre before zooming and scroll it
 * back afterwards.
 */
#include "PreviewZoomCenter.h"

#include "PreviewTextView.h"
#include "SearchablePdfPreview.h"
#include "PreviewZoom.h"

#include <QScrollBar>
#include <QWebEngineView>
#include <QTextCursor>

#include <cmath>

namespace PreviewZoomCenter {

std::optional<double> changedLevel(double current, double level)
{
    const double target = PreviewZoom::clamp(level);
    // Example: a current level of 1.0 and a request for 1.0005 give no change.
    if (std::abs(current - target) <= 0.001)
        return std::nullopt;
    return target;
}

void apply(double level, PreviewTextView &view)
{
    const std::optional<double> target = changedLevel(view.magnification(), level);
    if (!target)
        return;
    const QPoint centre = view.viewport()->rect().center();
    const int character = view.cursorForPosition(centre).position();
    QTextCursor cursor(view.document());
    cursor.setPosition(character);
    // How far the centre lies below the character's line, scaled with the type, so the
    // same spot of a tall line stays put rather than the line's top.
    const double before = view.cursorRect(cursor).center().y();
    // Example: a centre 40 pixels below the line's centre, zooming from 1.0 to 2.0, gives an
    // offset of 80.
    const double offset = (centre.y() - before) * (*target / view.magnification());
    view.setMagnification(*target);
    QScrollBar *scrollBar = view.verticalScrollBar();
    // Adding the scroll value puts the anchor in document coordinates, and the new scroll value
    // brings the anchor plus its offset back to the centre.
    const double after = view.cursorRect(cursor).center().y() + scrollBar->value();
    scrollBar->setValue(int(std::lround(after + offset - centre.y())));
}

void apply(double level, SearchablePdfPreview &view)
{
    const std::optional<double> target = changedLevel(view.zoomLevel(), level);
    if (!target)
        return;
    const QPointF centre = view.visibleContentRect().center();
    const std::optional<qsizetype> page = view.layout().nearestPage(centre);
    // With no page near the centre, the zoom is applied without recentring.
    if (!page) {
        view.setZoomLevel(*target);
        return;
    }
    // The point is taken in page coordinates before zooming, since content coordinates change with
    // the zoom.
    const QPointF pagePoint = view.layout().toPage(*page, centre);
    view.setZoomLevel(*target);
    view.centreOn(view.layout().toContent(*page, pagePoint));
}

void apply(double level, QWebEngineView &view)
{
    // The web view's level is only clamped and set; nothing is recentred.
    if (const std::optional<double> target = changedLevel(view.zoomFactor(), level))
        view.setZoomFactor(*target);
}

}
