/*
 * Shows a fixed heading and a changeable reason as two selectable plain-text labels, stacked at
 * the top of a white page. setReason sets the label and the accessible description together, and
 * reason reads the label's text back.
 */
#include "PreviewUnavailableView.h"

#include "App/Views/Controls/ControlFonts.h"

#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

const QString PreviewUnavailableView::heading = QStringLiteral("Preview unavailable");

namespace {

constexpr int padding = 24;
const QColor pageColor(0xff, 0xff, 0xff);
const QColor inkColor(0x22, 0x22, 0x22);

QLabel *inkLabel(const QString &text, const QFont &font, QWidget *parent)
{
    auto *label = new QLabel(text, parent);
    // With plain text, a reason containing markup characters is shown literally rather than
    // rendered.
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    label->setFont(font);
    label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    QPalette palette = label->palette();
    // Both roles are set so the text stays dark on the white page whatever the application's
    // palette.
    palette.setColor(QPalette::WindowText, inkColor);
    palette.setColor(QPalette::Text, inkColor);
    label->setPalette(palette);
    return label;
}

}

PreviewUnavailableView::PreviewUnavailableView(QWidget *parent)
    : QWidget(parent)
    , m_heading(inkLabel(heading, ControlFonts::systemFont(font(), 15, QFont::Bold), this))
    , m_reason(inkLabel(QString(), ControlFonts::systemFont(font(), 13), this))
{
    setObjectName(QStringLiteral("previewUnavailable"));
    m_heading->setObjectName(QStringLiteral("previewUnavailable.heading"));
    m_reason->setObjectName(QStringLiteral("previewUnavailable.reason"));
    setAccessibleName(heading);
    auto *stack = new QVBoxLayout(this);
    stack->setContentsMargins(padding, padding, padding, padding);
    stack->setSpacing(12);
    stack->addWidget(m_heading);
    stack->addWidget(m_reason);
    // The stretch below the labels keeps them at the top instead of spreading them over the
    // height.
    stack->addStretch(1);
}

void PreviewUnavailableView::setReason(const QString &reason)
{
    m_reason->setText(reason);
    setAccessibleDescription(reason);
}

QString PreviewUnavailableView::reason() const
{
    return m_reason->text();
}

void PreviewUnavailableView::paintEvent(QPaintEvent *)
{
    // The widget fills its own rectangle, since it does not ask Qt to fill its background for it.
    QPainter(this).fillRect(rect(), pageColor);
}
