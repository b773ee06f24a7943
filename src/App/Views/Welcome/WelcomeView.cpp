/*
 * Builds the first-run screen. It shows a logo, a heading, a message and one or two buttons, all
 * centred in a column over a vertical gradient taken from the colour theme. The buttons emit
 * addFolderRequested and indexEntireComputerRequested. The second button exists only outside a
 * sandbox. A theme change in the preferences triggers a repaint, so the gradient follows the
 * theme.
 */
#include "App/Views/Welcome/WelcomeView.h"

#include "App/AppTheme.h"
#include "App/Views/Controls/ControlFonts.h"
#include "App/Views/Controls/FilledButton.h"
#include "App/Views/Controls/ViewAccessibility.h"
#include "App/Views/Controls/WrappingLabel.h"
#include "App/Views/Logo/MaroviLogo.h"
#include "App/VeltoraColors.h"
#include "Model/AppPaths.h"
#include "Model/AppPreferences.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLinearGradient>
#include <QPainter>
#include <QVBoxLayout>

namespace {

// The fills are fixed colours, not theme colours.
const QColor addFolderFill = QColor::fromRgbF(0.25f, 0.55f, 0.85f);
const QColor entireComputerFill = QColor::fromRgbF(0.18f, 0.36f, 0.60f);

}

// Delegates with the application's default preferences and the sandbox flag that AppPaths reports.
WelcomeView::WelcomeView(QWidget *parent)
    : WelcomeView(AppPreferences::defaults(), AppPaths::isSandboxed(), parent)
{
}

WelcomeView::WelcomeView(AppPreferences &preferences, bool sandboxed, QWidget *parent)
    : QWidget(parent)
    , m_preferences(preferences)
{
    setObjectName(QStringLiteral("welcome"));
    // The background is left unfilled because paintEvent covers the whole rectangle with the
    // gradient.
    setAutoFillBackground(false);

    auto *logo = new MaroviLogo(80, this);
    logo->setObjectName(QStringLiteral("welcome.logo"));

    auto *title = new QLabel(this);
    ViewAccessibility::markHeading(title);
    title->setText(tr("Welcome to Marovi"));
    title->setObjectName(QStringLiteral("welcome.title"));
    title->setFont(ControlFonts::systemFont(font(), 28, QFont::Bold));
    title->setAlignment(Qt::AlignCenter);
    // Word wrap lets a long translated title break onto more lines instead of widening the view.
    title->setWordWrap(true);

    auto *message = new WrappingLabel(tr("Index your documents for fast, full-text search across PDFs, Word files, "
                                         "spreadsheets, presentations, source code, and more."),
                                      this);
    message->setObjectName(QStringLiteral("welcome.message"));
    message->setFont(ControlFonts::systemFont(font(), 15));
    // The width cap keeps the message to a narrow column. It is centred in that column through
    // AlignHCenter when added to the text layout.
    message->setMaximumWidth(messageMaximumWidth);
    // The message uses the palette's placeholder colour, so it reads softer than the title and
    // changes with the light or dark palette.
    message->setForegroundRole(QPalette::PlaceholderText);

    auto *addFolder = new SettingsPrimaryButton(tr("Add Folder"), addFolderFill, this);
    addFolder->setObjectName(QStringLiteral("welcome.addFolder"));
    addFolder->setHint(tr("Choose a folder to index for searching"));
    connect(addFolder, &QAbstractButton::clicked, this, &WelcomeView::addFolderRequested);

    auto *buttons = new QHBoxLayout;
    buttons->setSpacing(16);
    // The stretches on both sides centre one or two buttons horizontally.
    buttons->addStretch();
    buttons->addWidget(addFolder, 0, Qt::AlignVCenter);
    // When sandboxed, this button is never created, so only Add Folder is offered.
    if (!sandboxed) {
        auto *entireComputer = new SettingsPrimaryButton(tr("Index Entire Computer"), entireComputerFill, this);
        entireComputer->setObjectName(QStringLiteral("welcome.indexEntireComputer"));
        entireComputer->setHint(tr("Index all files on this computer"));
        connect(entireComputer, &QAbstractButton::clicked, this, &WelcomeView::indexEntireComputerRequested);
        buttons->addWidget(entireComputer, 0, Qt::AlignVCenter);
    }
    buttons->addStretch();

    auto *text = new QVBoxLayout;
    text->setSpacing(8);
    text->addWidget(title);
    text->addWidget(message, 0, Qt::AlignHCenter);

    auto *column = new QVBoxLayout(this);
    column->setSpacing(24);
    column->setContentsMargins(24, 24, 24, 24);
    // The stretches above and below centre the content vertically at any window height.
    column->addStretch();
    column->addWidget(logo, 0, Qt::AlignHCenter);
    column->addLayout(text);
    column->addLayout(buttons);
    column->addStretch();

    // The gradient follows the colour theme the moment it changes.
    connect(&m_preferences, &AppPreferences::valueChanged, this, [this](const QString &key) {
        if (key == QLatin1String(AppThemeSettings::themeKey))
            update();
    });
}

void WelcomeView::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    // The gradient runs from the top edge to the bottom edge. Each colour is resolved against the
    // current palette, so it picks its light or dark variant.
    QLinearGradient gradient(0, 0, 0, height());
    gradient.setColorAt(0, VeltoraColors::settingsGradientTop(m_preferences).resolved(palette()));
    gradient.setColorAt(1, VeltoraColors::settingsGradientBottom(m_preferences).resolved(palette()));
    painter.fillRect(rect(), gradient);
}
