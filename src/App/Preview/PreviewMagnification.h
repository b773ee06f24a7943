#pragma once

#include <QObject>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <optional>

class QNativeGestureEvent;
class QWheelEvent;

// Turns pinches over the viewer area, and Ctrl with the mouse wheel, into changes of the
// preview's zoom level. It watches the application's events rather than sitting in the
// viewers, so a pinch never reaches a viewer's own zoom; the viewers follow the level the
// pane hands them. A pinch is taken from its begin to its end when it began over the area,
// even if the pointer leaves it; one that began elsewhere passes through whole.
class PreviewMagnification : public QObject {
    Q_OBJECT

public:
    // Reads and writes the pane's zoom level; area also owns this object.
    PreviewMagnification(QWidget *area, std::function<double()> zoomLevel, std::function<void(double)> setZoomLevel);
    ~PreviewMagnification() override;

    // The level a magnification delta leads to from current: current × (1 + delta), both
    // through the clamp rule, so a damaged level counts as 100 %. None for a delta that is
    // not a number.
    static std::optional<double> zoomLevelAfter(double current, double delta);

    bool isTrackingPinch() const { return m_trackingPinch; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    bool handleGesture(QWidget *receiver, QNativeGestureEvent &event);
    bool handleWheel(QWidget *receiver, QWheelEvent &event);
    // Whether the event is in the area's window while the area shows, and over the part of
    // the area that is visible.
    bool isServing(QWidget *receiver) const;
    bool isInside(const QPointF &globalPosition) const;
    void magnify(double delta);

    QPointer<QWidget> m_area;
    std::function<double()> m_zoomLevel;
    std::function<void(double)> m_setZoomLevel;
    bool m_trackingPinch = false;
    // A pinch (begin to end) is under way anywhere: a zoom step outside one has no phase.
    bool m_pinchInProgress = false;
};
