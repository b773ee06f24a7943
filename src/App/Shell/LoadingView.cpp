/*
 * Puts a spinner above a wrapped label, both centred between stretches, and drives the spinner
 * from a timer that runs only between a show event and the next hide event.
 */
#include "App/Shell/LoadingView.h"

#include "App/Views/Controls/ControlFonts.h"
#include "App/Views/Status/ActivitySpinner.h"
#include "App/VeltoraColors.h"

#include <QLabel>
#include <QVBoxLayout>

const QString LoadingView::message = QStringLiteral("Opening Marovi’s index…");

namespace {

constexpr int spinnerDiameter = 32;
// At 100 ms per step, the spinner advances ten times a second.
constexpr std::chrono::milliseconds turnInterval {100};

}

LoadingView::LoadingView(QWidget *parent)
    : QWidget(parent)
    , m_spinner(new ActivitySpinner(VeltoraColors::textSecondary, spinnerDiameter, this))
    , m_label(new QLabel(message, this))
{
    setObjectName(QStringLiteral("loadingView"));
    // The one message names both the view and its indicator for assistive technology, as the
    // spinner alone carries no text.
    setAccessibleName(message);
    m_spinner->setObjectName(QStringLiteral("loadingView.indicator"));
    m_spinner->setAccessibleName(message);
    m_label->setObjectName(QStringLiteral("loadingView.label"));
    m_label->setTextFormat(Qt::PlainText);
    m_label->setAlignment(Qt::AlignCenter);
    m_label->setWordWrap(true);
    m_label->setFont(ControlFonts::systemFont(font(), 13));

    auto *stack = new QVBoxLayout(this);
    stack->setContentsMargins(margin, margin, margin, margin);
    stack->setSpacing(12);
    // The stretches above and below keep the pair vertically centred at any window height.
    stack->addStretch();
    stack->addWidget(m_spinner, 0, Qt::AlignHCenter);
    stack->addWidget(m_label);
    stack->addStretch();

    m_turn.setInterval(turnInterval);
    connect(&m_turn, &QTimer::timeout, m_spinner, &ActivitySpinner::advance);
}

void LoadingView::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    m_turn.start();
}

void LoadingView::hideEvent(QHideEvent *event)
{
    QWidget::hideEvent(event);
    m_turn.stop();
}
