/*
 * Builds the appearance settings page: a segmented picker for the display mode and a two-column
 * grid of theme cards. Both write string preferences under AppThemeSettings' keys. Each control
 * only writes its key; showSettings reads the keys back and marks the chosen segment and card. It
 * runs at construction, after a theme card's click, and whenever either key changes. A segment is
 * matched to its mode by the suffix of its object name, so the names set here and the check in
 * showSettings must agree.
 */
#include "App/Settings/AppearancePage.h"

#include "App/AppTheme.h"
#include "App/Settings/SettingsControls.h"
#include "App/Settings/ThemeCard.h"
#include "App/Views/Controls/ControlFonts.h"
#include "App/Views/Controls/SegmentedPicker.h"
#include "Model/AppPreferences.h"

#include <QButtonGroup>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

namespace {

QString segmentTitle(AppAppearance appearance)
{
    switch (appearance) {
    case AppAppearance::light:
        return AppearancePage::tr("Light");
    case AppAppearance::dark:
        return AppearancePage::tr("Dark");
    case AppAppearance::system:
        return AppearancePage::tr("System");
    }
    // Reached only for a value outside the enum, which gets an empty title.
    return {};
}

}

AppearancePage::AppearancePage(AppPreferences &preferences, QWidget *parent)
    : QWidget(parent)
    , m_preferences(preferences)
    , m_modes(new QButtonGroup(this))
{
    setObjectName(QStringLiteral("appearance"));

    auto *display = new SettingsCard(tr("Display"), QStringLiteral("circle.lefthalf.filled"), this);
    auto *label = new QLabel(tr("Appearance"), display);
    label->setFont(ControlFonts::systemFont(font(), 13, QFont::Medium));
    auto *picker = new SegmentedPicker(display);
    picker->setObjectName(QStringLiteral("appearance.display"));
    picker->setAccessibleName(tr("Appearance"));
    picker->setFixedWidth(pickerWidth);
    for (const AppAppearance appearance : allAppAppearances) {
        SegmentButton *segment = picker->addSegment(segmentTitle(appearance));
        // The ".<mode>" suffix is what showSettings matches against to check the segment.
        segment->setObjectName(QStringLiteral("appearance.display.") + toString(appearance));
        m_modes->addButton(segment);
        connect(segment, &QToolButton::clicked, this, [this, appearance] {
            // The segment does not mark itself chosen here; the resulting preference change drives
            // showSettings.
            m_preferences.setString(QLatin1String(AppThemeSettings::appearanceKey), toString(appearance));
        });
    }
    auto *row = new QHBoxLayout;
    row->addWidget(label);
    row->addStretch(1);
    row->addWidget(picker);
    display->contentLayout()->addLayout(row);

    auto *themes = new SettingsCard(tr("Color theme"), QStringLiteral("paintpalette"), this);
    auto *grid = new QGridLayout;
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setHorizontalSpacing(10);
    grid->setVerticalSpacing(10);
    for (const AppTheme theme : allAppThemes) {
        auto *card = new ThemeCard(theme, m_preferences, themes);
        const int index = int(m_cards.size());
        // Two cards per row: the fifth card, index 4, goes to row 2, column 0.
        grid->addWidget(card, index / 2, index % 2);
        m_cards.append(card);
        connect(card, &QAbstractButton::clicked, this, [this, theme] {
            m_preferences.setString(QLatin1String(AppThemeSettings::themeKey), toString(theme));
            showSettings();
        });
    }
    // Equal stretch keeps both columns the same width.
    grid->setColumnStretch(0, 1);
    grid->setColumnStretch(1, 1);
    themes->contentLayout()->addLayout(grid);

    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(16);
    column->addWidget(display);
    column->addWidget(themes);

    connect(&m_preferences, &AppPreferences::valueChanged, this, [this](const QString &key) {
        if (key == QLatin1String(AppThemeSettings::themeKey) || key == QLatin1String(AppThemeSettings::appearanceKey))
            showSettings();
    });
    showSettings();
}

void AppearancePage::showSettings()
{
    const std::optional<QString> stored = m_preferences.stringValue(QLatin1String(AppThemeSettings::appearanceKey));
    // No stored mode means dark; a stored string that fromString cannot parse gives no mode.
    const std::optional<AppAppearance> mode = fromString<AppAppearance>(stored.value_or(QStringLiteral("dark")));
    // A stored mode that is none of the three leaves every segment unchosen.
    m_modes->setExclusive(false);
    for (QAbstractButton *segment : m_modes->buttons())
        segment->setChecked(mode && segment->objectName().endsWith(u'.' + toString(*mode)));
    m_modes->setExclusive(true);

    const AppTheme chosen = AppThemeSettings::currentTheme(m_preferences);
    for (ThemeCard *card : std::as_const(m_cards)) {
        card->setChecked(card->theme() == chosen);
        // Repaints each card so its drawing follows the new checked state.
        card->update();
    }
}
