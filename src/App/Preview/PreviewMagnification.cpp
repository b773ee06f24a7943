#include "PreviewMagnification.h"

#include "PreviewZoom.h"

#include <QApplication>
#include <QNativeGestureEvent>
#include <QWheelEvent>

#include <cmath>

namespace {

// One notch of the wheel (120 units) zooms by a tenth, as one step of a pinch would.
constexpr double wheelDeltaPerNotch = 0.1;

}

PreviewMagnification::PreviewMagnification(QWidget *area, std::function<double()> zoomLevel,
                                           std::function<void(double)> setZoomLevel)
    : QObject(area)
    , m_area(area)
    , m_zoomLevel(std::move(zoomLevel))
    , m_setZoomLevel(std::move(setZoomLevel))
{
    qApp->installEventFilter(this);
}

PreviewMagnification::~PreviewMagnification()
{
    qApp->removeEventFilter(this);
}

std::optional<double> PreviewMagnification::zoomLevelAfter(double current, double delta)
{
    if (!std::isfinite(delta))
        return std::nullopt;
    return PreviewZoom::clamp(PreviewZoom::clamp(current) * (1.0 + delta));
}

// Every object of the application passes here, the web engine's own among them, whose
// library is built without the type information the sanitizer's vptr check reads: the check
// would take them for corrupt objects. They are real QObjects, so it stays off here.
__attribute__((no_sanitize("vptr"))) bool PreviewMagnification::eventFilter(QObject *watched, QEvent *event)
{
    // The window sees every input event before the widget under the pointer does; only the
    // widget's copy is looked at, so no event counts twice.
    if (!watched->isWidgetType())
        return false;
    auto *receiver = static_cast<QWidget *>(watched);
    switch (event->type()) {
    case QEvent::NativeGesture:
        return handleGesture(receiver, *static_cast<QNativeGestureEvent *>(event));
    case QEvent::Wheel:
        return handleWheel(receiver, *static_cast<QWheelEvent *>(event));
    default:
        return false;
    }
}

bool PreviewMagnification::handleGesture(QWidget *receiver, QNativeGestureEvent &event)
{
    const Qt::NativeGestureType type = event.gestureType();
    const bool began = type == Qt::BeginNativeGesture;
    const bool ended = type == Qt::EndNativeGesture;
    const bool phaseless = type == Qt::ZoomNativeGesture && !m_pinchInProgress;
    if (began) {
        m_trackingPinch = false;
        m_pinchInProgress = true;
    } else if (ended) {
        m_pinchInProgress = false;
    }
    if (!began && !ended && type != Qt::ZoomNativeGesture)
        return false;
    if (!isServing(receiver))
        return false;
    const bool inside = isInside(event.globalPosition());
    if (began)
        m_trackingPinch = inside;
    if (!m_trackingPinch && !(phaseless && inside))
        return false;
    if (ended)
        m_trackingPinch = false;
    if (type == Qt::ZoomNativeGesture && event.value() != 0.0)
        magnify(event.value());
    // Taken and accepted, so it goes no further up the widgets, where this filter would see it again.
    event.accept();
    return true;
}

bool PreviewMagnification::handleWheel(QWidget *receiver, QWheelEvent &event)
{
    if (!(event.modifiers() & Qt::ControlModifier) || !isServing(receiver) || !isInside(event.globalPosition()))
        return false;
    const int notches = event.angleDelta().y();
    if (notches != 0)
        magnify(notches / 120.0 * wheelDeltaPerNotch);
    event.accept();
    return true;
}

__attribute__((no_sanitize("vptr"))) bool PreviewMagnification::isServing(QWidget *receiver) const
{
    return m_area && m_area->isVisible() && receiver->window() == m_area->window();
}

bool PreviewMagnification::isInside(const QPointF &globalPosition) const
{
    // The widget the point falls on decides, the area's own children counting as the area:
    // its visible region leaves out the opaque ones, such as the web engine's page, and so
    // would miss every event over them.
    QWidget *window = m_area->window();
    QWidget *under = window->childAt(window->mapFromGlobal(globalPosition).toPoint());
    return under && (under == m_area || m_area->isAncestorOf(under));
}

void PreviewMagnification::magnify(double delta)
{
    if (!m_zoomLevel || !m_setZoomLevel)
        return;
    if (const std::optional<double> level = zoomLevelAfter(m_zoomLevel(), delta))
        m_setZoomLevel(*level);
}
