/*
 * Lays out a spinner above a wrapped, centred title between two equal stretches, so the pair sits
 * in the middle of whatever height the view is given. A timer started in showEvent and stopped in
 * hideEvent advances the spinner every 100 ms, so a hidden view takes no ticks.
 */
#include "PreviewPreparingView.h"

#include "App/VeltoraColors.h"
#include "App/Views/AdaptiveTextColor.h"
#include "App/Views/Controls/ControlFonts.h"
#include "App/Views/Status/ActivitySpinner.h"

#include <QLabel>
#include <QVBoxLayout>

#include <chrono>

namespace {

constexpr int spinnerDiameter = 24;
constexpr qreal titlePointSize = 12;
constexpr std::chrono::milliseconds turnInterval {100};

}

PreviewPreparingView::PreviewPreparingView(const QString &title, QWidget *parent)
    : QWidget(parent)
    , m_spinner(new ActivitySpinner(VeltoraColors::textSecondary, spinnerDiameter, this))
    , m_title(new QLabel(title, this))
{
    setObjectName(QStringLiteral("previewPreparing"));
    // The view and the spinner both carry the title as their accessible name, so either one, when
    // read aloud, says what is being prepared.
    setAccessibleName(title);
    m_spinner->setObjectName(QStringLiteral("previewPreparing.spinner"));
    m_spinner->setAccessibleName(title);
    m_title->setObjectName(QStringLiteral("previewPreparing.title"));
    // As plain text, a title holding markup-like characters shows exactly as given.
    m_title->setTextFormat(Qt::PlainText);
    m_title->setAlignment(Qt::AlignCenter);
    m_title->setWordWrap(true);
    m_title->setFont(ControlFonts::systemFont(font(), titlePointSize));
    AdaptiveTextColor::attach(m_title, VeltoraColors::textSecondary);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);

    auto *stack = new QVBoxLayout(this);
    stack->setContentsMargins(0, 0, 0, 0);
    stack->setSpacing(10);
    stack->addStretch(1);
    stack->addWidget(m_spinner, 0, Qt::AlignHCenter);
    stack->addWidget(m_title);
    stack->addStretch(1);

    m_turn.setInterval(turnInterval);
    connect(&m_turn, &QTimer::timeout, m_spinner, &ActivitySpinner::advance);
}

QString PreviewPreparingView::title() const
{
    return m_title->text();
}

void PreviewPreparingView::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    m_turn.start();
}

void PreviewPreparingView::hideEvent(QHideEvent *event)
{
    QWidget::hideEvent(event);
    m_turn.stop();
}
