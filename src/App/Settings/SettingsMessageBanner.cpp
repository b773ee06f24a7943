/*
 * Builds the banner row: an info symbol in the accent colour, a wrapping label and a dismiss
 * button, all top-aligned so that a long message grows downward while the icons stay on its first
 * line. Dismissing only emits dismissRequested and leaves the text in place; the owner decides
 * what clearing means. setMessage and message read and write the label's text directly.
 */
#include "App/Settings/SettingsMessageBanner.h"

#include "App/Settings/SettingsControls.h"
#include "App/Views/Controls/ControlFonts.h"
#include "App/Views/Controls/PlainSymbolButton.h"
#include "App/VeltoraColors.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>

SettingsMessageBanner::SettingsMessageBanner(AppPreferences &preferences, QWidget *parent)
    : QWidget(parent)
    , m_message(new QLabel(this))
{
    setObjectName(QStringLiteral("settings.banner"));
    m_message->setObjectName(QStringLiteral("settings.banner.message"));
    m_message->setFont(ControlFonts::systemFont(font(), 12));
    m_message->setWordWrap(true);
    // Plain text makes error descriptions that contain angle brackets show literally instead of
    // being parsed as rich text.
    m_message->setTextFormat(Qt::PlainText);
    m_message->setTextInteractionFlags(Qt::TextSelectableByMouse);

    // Parented to the banner, so it is deleted with the banner.
    auto *dismiss = new PlainSymbolButton(tr("Dismiss settings message"), QStringLiteral("xmark.circle.fill"), 12,
                                          VeltoraColors::textSecondary, this);
    dismiss->setObjectName(QStringLiteral("settings.banner.dismiss"));
    connect(dismiss, &QAbstractButton::clicked, this, &SettingsMessageBanner::dismissRequested);

    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(12, 12, 12, 12);
    row->setSpacing(8);
    row->addWidget(new SettingsSymbol(QStringLiteral("info.circle"), 14, VeltoraColors::accent(preferences), 0, this),
                   0, Qt::AlignTop);
    row->addWidget(m_message, 1, Qt::AlignTop);
    row->addWidget(dismiss, 0, Qt::AlignTop);
}

void SettingsMessageBanner::setMessage(const QString &message)
{
    m_message->setText(message);
}

QString SettingsMessageBanner::message() const
{
    return m_message->text();
}

void SettingsMessageBanner::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    // The colour is resolved against the current palette on every paint, so the fill follows a
    // light or dark switch without being stored.
    painter.fillRect(rect(), VeltoraColors::infoBannerBackground.resolved(palette()));
}
