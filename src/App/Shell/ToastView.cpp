/*
 * Draws and animates the toast over its parent. follow mirrors the model: it starts a transition
 * when visibility flips and otherwise re-places the widget. transition runs a fade and a slide
 * together between a place below the parent's bottom edge and the resting place; when it finishes,
 * the widget is placed or hidden. A filter on the parent's resize keeps the resting place centred
 * and retargets a slide under way.
 */
#include "App/Shell/ToastView.h"

#include "App/Shell/ToastModel.h"
#include "App/VeltoraColors.h"
#include "App/Views/Controls/ControlFonts.h"

#include <QEvent>
#include <QGraphicsOpacityEffect>
#include <QParallelAnimationGroup>
#include <QPropertyAnimation>
#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>

#include <cmath>

namespace {

constexpr int horizontalPadding = 16;
constexpr int verticalPadding = 8;
// Room around the capsule for its shadow (radius 4, 2 down).
constexpr int shadowRoom = 6;

}

ToastView::ToastView(ToastModel *model, QWidget *parent)
    : QWidget(parent)
    , m_model(model)
    , m_opacity(new QGraphicsOpacityEffect(this))
    , m_fade(new QPropertyAnimation(m_opacity, "opacity", this))
    , m_slide(new QPropertyAnimation(this, "geometry", this))
    , m_transition(new QParallelAnimationGroup(this))
{
    setGraphicsEffect(m_opacity);
    // Both animations share duration and easing, so the fade and the slide move together within
    // the group.
    for (QPropertyAnimation *animation : {m_fade, m_slide}) {
        animation->setDuration(int(transitionDuration.count()));
        animation->setEasingCurve(QEasingCurve::InOutQuad);
        m_transition->addAnimation(animation);
    }
    connect(m_transition, &QAbstractAnimation::finished, this, [this] {
        // An entering transition ends snapped to the current resting place; a leaving one ends
        // hidden.
        if (m_shown)
            place();
        else
            hide();
    });
    hide();
    setObjectName(QStringLiteral("toast"));
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_TranslucentBackground);
    setFocusPolicy(Qt::NoFocus);
    parent->installEventFilter(this);
    connect(model, &ToastModel::messageChanged, this, &ToastView::follow);
    connect(model, &ToastModel::visibleChanged, this, &ToastView::follow);
    follow();
}

QFont ToastView::messageFont() const
{
    return ControlFonts::systemFont(font(), 12, QFont::Medium);
}

QSize ToastView::sizeHint() const
{
    const QFontMetricsF metrics(messageFont());
    const QString message = m_model ? m_model->message() : QString();
    // A message 100 pixels wide in a font 15 pixels high gives a hint of 100+32+12 = 144 by
    // 15+16+12 = 43.
    return QSize(int(std::ceil(metrics.horizontalAdvance(message))) + 2 * horizontalPadding + 2 * shadowRoom,
                 int(std::ceil(metrics.height())) + 2 * verticalPadding + 2 * shadowRoom);
}

void ToastView::follow()
{
    if (!m_model)
        return;
    setAccessibleName(m_model->message());
    // Only a change of visibility animates. New text while the toast shows just re-places the
    // widget for its new width, unless a transition is running.
    if (m_model->isVisible() != m_shown) {
        m_shown = m_model->isVisible();
        transition(m_shown);
    } else if (m_transition->state() != QAbstractAnimation::Running) {
        place();
    }
    update();
}

QRect ToastView::restingGeometry() const
{
    const QWidget *host = parentWidget();
    // The width is capped at the parent's width; paintEvent then fits the text to that width with
    // ControlFonts::fittedText.
    const QSize size = sizeHint().boundedTo(QSize(host->width(), sizeHint().height()));
    // Adding shadowRoom puts the capsule's bottom, not the widget's, bottomMargin above the
    // parent's edge: with a parent 600 high and a hint 43 high, the top is 600-44-43+6 = 519 and
    // the capsule ends at 556.
    return QRect((host->width() - size.width()) / 2, host->height() - bottomMargin - size.height() + shadowRoom,
                 size.width(), size.height());
}

void ToastView::place()
{
    setGeometry(restingGeometry());
}

QRect ToastView::belowGeometry() const
{
    const QRect resting = restingGeometry();
    // Moving down by the parent's height minus the resting top puts the widget's top on the
    // parent's bottom edge.
    return resting.translated(0, parentWidget()->height() - resting.top());
}

void ToastView::transition(bool entering)
{
    // From below the window's bottom edge, or back there.
    const QRect resting = restingGeometry();
    const QRect below = belowGeometry();
    m_transition->stop();
    // Leaving starts from the current opacity and geometry, so a toast hidden during its entry
    // reverses from where it is.
    m_fade->setStartValue(entering ? 0.0 : m_opacity->opacity());
    m_fade->setEndValue(entering ? 1.0 : 0.0);
    m_slide->setStartValue(entering ? below : geometry());
    m_slide->setEndValue(entering ? resting : below);
    if (entering) {
        setGeometry(below);
        show();
        raise();
    }
    m_transition->start();
}

void ToastView::followResize()
{
    if (m_transition->state() != QAbstractAnimation::Running) {
        if (m_shown)
            place();
        return;
    }
    // A slide under way goes on between the new resting place and the new bottom edge, so
    // that it ends centred.
    const QRect resting = restingGeometry();
    const QRect below = belowGeometry();
    m_slide->setStartValue(m_shown ? below : resting);
    m_slide->setEndValue(m_shown ? resting : below);
}

bool ToastView::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == parentWidget() && event->type() == QEvent::Resize)
        followResize();
    return QWidget::eventFilter(watched, event);
}

void ToastView::paintEvent(QPaintEvent *)
{
    if (!m_model)
        return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // The capsule is the widget minus the shadow room, with fully rounded ends.
    const QRectF capsule = QRectF(rect()).adjusted(shadowRoom, shadowRoom, -shadowRoom, -shadowRoom);
    const qreal radius = capsule.height() / 2;
    // The shadow: black at 15 %, blurred over about 4 pixels, 2 pixels down.
    for (int spread = 4; spread >= 1; --spread) {
        QPainterPath shadow;
        const QRectF blurred = capsule.translated(0, 2).adjusted(-spread, -spread, spread, spread);
        shadow.addRoundedRect(blurred, radius + spread, radius + spread);
        // Each of the four layers has alpha int(255*0.15/4) = 9. The layers overlap most near the
        // capsule, so the shadow darkens toward it.
        painter.fillPath(shadow, QColor(0, 0, 0, int(255 * 0.15 / 4)));
    }
    QPainterPath shape;
    shape.addRoundedRect(capsule, radius, radius);
    painter.fillPath(shape, VeltoraColors::toastBackground.resolved(palette()));
    painter.setFont(messageFont());
    painter.setPen(Qt::white);
    const QRectF text = capsule.adjusted(horizontalPadding, 0, -horizontalPadding, 0);
    painter.drawText(text, Qt::AlignCenter | Qt::TextSingleLine,
                     ControlFonts::fittedText(messageFont(), m_model->message(), text.width()));
}
