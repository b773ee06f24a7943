/*
 * A caption row of a spinner, an information symbol and a sentence, centred by stretches on both
 * sides. The three show methods each set the text, tooltips and accessible name and description
 * together. The preparing flag and the widget's visibility decide whether a timer turns the
 * spinner every 100 ms. The symbol is redrawn at the label's font size and palette colour whenever
 * the palette or font changes.
 */
#include "FormattedPreviewStatusLine.h"

#include "App/VeltoraColors.h"
#include "App/Views/AdaptiveTextColor.h"
#include "App/Views/Controls/ControlFonts.h"
#include "App/Views/Controls/SymbolIcon.h"
#include "App/Views/Status/ActivitySpinner.h"

#include <QEvent>
#include <QFontInfo>
#include <QHBoxLayout>
#include <QLabel>

#include <chrono>

const QString FormattedPreviewStatusLine::preparingText = QStringLiteral("Preparing formatted preview…");
const QString FormattedPreviewStatusLine::unavailableText =
    QStringLiteral("Formatted preview unavailable. Showing extracted text.");

namespace {

constexpr qreal captionPointSize = 10;
constexpr int spinnerDiameter = 12;
constexpr std::chrono::milliseconds turnInterval {100};

}

FormattedPreviewStatusLine::FormattedPreviewStatusLine(QWidget *parent)
    : QWidget(parent)
    , m_spinner(new ActivitySpinner(VeltoraColors::textSecondary, spinnerDiameter, this))
    , m_symbol(new QLabel(this))
    , m_label(new QLabel(this))
{
    setObjectName(QStringLiteral("formattedPreviewStatus"));
    m_spinner->setObjectName(QStringLiteral("formattedPreviewStatus.spinner"));
    m_symbol->setObjectName(QStringLiteral("formattedPreviewStatus.symbol"));
    m_label->setObjectName(QStringLiteral("formattedPreviewStatus.text"));
    // Plain text, so a reason or notice is never read as markup.
    m_label->setTextFormat(Qt::PlainText);
    m_label->setFont(ControlFonts::systemFont(font(), captionPointSize));
    AdaptiveTextColor::attach(m_label, VeltoraColors::textSecondary);

    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(6);
    row->addStretch(1);
    row->addWidget(m_spinner, 0, Qt::AlignVCenter);
    row->addWidget(m_symbol, 0, Qt::AlignVCenter);
    row->addWidget(m_label, 0, Qt::AlignVCenter);
    row->addStretch(1);

    // The spinner moves only on these ticks; updateTurning starts and stops them.
    m_turn.setInterval(turnInterval);
    connect(&m_turn, &QTimer::timeout, m_spinner, &ActivitySpinner::advance);
    // The symbol gets its pixmap now, while hidden, so showUnavailable or showNotice only has to
    // show it.
    showSymbol();
    showPreparing();
}

void FormattedPreviewStatusLine::showPreparing()
{
    m_preparing = true;
    m_spinner->show();
    m_symbol->hide();
    m_label->setText(preparingText);
    // The widget's tooltip and accessible description are cleared so a failure's reason does not
    // linger on the preparing line.
    setToolTip(QString());
    setAccessibleName(preparingText);
    setAccessibleDescription(QString());
    updateTurning();
}

void FormattedPreviewStatusLine::showUnavailable(const QString &reason)
{
    m_preparing = false;
    m_spinner->hide();
    m_symbol->show();
    m_label->setText(unavailableText);
    setToolTip(reason);
    // Set on the label too, so hovering the words shows the reason.
    m_label->setToolTip(reason);
    setAccessibleName(unavailableText);
    setAccessibleDescription(reason);
    updateTurning();
}

void FormattedPreviewStatusLine::showNotice(const QString &sentence)
{
    m_preparing = false;
    m_spinner->hide();
    m_symbol->show();
    m_label->setText(sentence);
    setToolTip(QString());
    m_label->setToolTip(QString());
    setAccessibleName(sentence);
    setAccessibleDescription(QString());
    updateTurning();
}

QString FormattedPreviewStatusLine::text() const
{
    return m_label->text();
}

void FormattedPreviewStatusLine::changeEvent(QEvent *event)
{
    // The symbol's colour comes from the palette and its size from the label's font, so either
    // change needs a new pixmap.
    if (event->type() == QEvent::PaletteChange || event->type() == QEvent::FontChange)
        showSymbol();
    QWidget::changeEvent(event);
}

void FormattedPreviewStatusLine::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // Showing and hiding restart or stop the timer, as visibility is half its condition.
    updateTurning();
}

void FormattedPreviewStatusLine::hideEvent(QHideEvent *event)
{
    QWidget::hideEvent(event);
    updateTurning();
}

void FormattedPreviewStatusLine::showSymbol()
{
    // The symbol is as tall as the label's text in pixels, drawn at the screen's pixel ratio.
    const int side = QFontInfo(m_label->font()).pixelSize();
    m_symbol->setPixmap(SymbolIcon::pixmap(QStringLiteral("info.circle"), QSize(side, side),
                                           VeltoraColors::textSecondary.resolved(palette()), devicePixelRatioF()));
}

// The spinner turns only while it can be seen, so a page that has arrived costs nothing.
void FormattedPreviewStatusLine::updateTurning()
{
    // isVisible is false while any ancestor is hidden, so when the stack shows the page, the
    // hidden text panel stops the spinner.
    if (m_preparing && isVisible())
        m_turn.start();
    else
        m_turn.stop();
}
