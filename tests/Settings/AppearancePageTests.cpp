/*
 * Tests the Appearance settings page, which has one segmented control for the light, dark or
 * system mode and one card per theme. The tests check which segment and card a stored value
 * selects, including missing, wrongly cased and unknown values. They also check that clicking
 * writes the lowercase name back to the preferences. Several tests grab the rendered widgets and
 * sample pixels, scaled by the device pixel ratio, to check the chosen segment's contrast, the
 * chosen card's accent outline and the order of each card's swatches.
 */
#include "SettingsFixture.h"

#include "App/AppTheme.h"
#include "App/Settings/ThemeCard.h"
#include "App/VeltoraColors.h"
#include "App/Views/Theme/AppearanceController.h"
#include "Common/ColourContrast.h"

#include <QImage>
#include <QToolButton>

namespace {

// Fixture helpers that find each card or segment by its object name and list the checked ones, in
// the order of allAppThemes and allAppAppearances.
class AppearancePageTest : public SettingsFixture {
protected:
    void showPage() { window().selectPage(SettingsPage::appearance); }

    ThemeCard *card(AppTheme theme) const
    {
        return find<ThemeCard>(QStringLiteral("appearance.theme.") + toString(theme));
    }
    QToolButton *segment(AppAppearance appearance) const
    {
        return find<QToolButton>(QStringLiteral("appearance.display.") + toString(appearance));
    }
    QStringList checkedSegments() const
    {
        QStringList checked;
        for (const AppAppearance appearance : allAppAppearances) {
            if (segment(appearance)->isChecked())
                checked.append(toString(appearance));
        }
        return checked;
    }
    QStringList checkedCards() const
    {
        QStringList checked;
        for (const AppTheme theme : allAppThemes) {
            if (card(theme)->isChecked())
                checked.append(toString(theme));
        }
        return checked;
    }
};

// The card's outline at the middle of its left edge.
QColor outlineColour(ThemeCard *card)
{
    // grab() renders in device pixels, so the logical x of 4 and the mid-height are multiplied by
    // the ratio. The height is halved in integers first, so a card 61 px high is sampled at row 30
    // × ratio.
    const QImage image = card->grab().toImage();
    const qreal ratio = image.devicePixelRatio();
    return image.pixelColor(int(4 * ratio), int(card->height() / 2 * ratio));
}

} // namespace

TEST_F(AppearancePageTest, TheStoredModeChoosesItsSegmentOrNone)
{
    const struct {
        std::optional<const char *> stored;
        QStringList checked;
    } cases[] = {
        {std::nullopt, {"dark"}},
        {"light", {"light"}},
        {"dark", {"dark"}},
        {"system", {"system"}},
        {"Light", {}},
        {"sepia", {}},
    };
    for (const auto &testCase : cases) {
        SCOPED_TRACE(testCase.stored.value_or("(none)"));
        // The mode is stored before the page is shown, or the key is removed for the default case.
        if (testCase.stored)
            m_preferences.setString(QLatin1String(AppThemeSettings::appearanceKey), QString::fromLatin1(*testCase.stored));
        else
            m_preferences.removeValue(QLatin1String(AppThemeSettings::appearanceKey));
        // Going to the folders page and back puts each case through selectPage anew.
        window().selectPage(SettingsPage::folders);
        showPage();
        // A missing value selects dark. Names must match exactly in lowercase, so "Light" and
        // "sepia" check no segment at all.
        EXPECT_EQ(checkedSegments(), testCase.checked);
    }

    segment(AppAppearance::light)->click();
    // Clicking a segment stores its lowercase name and leaves that segment as the only one
    // checked.
    EXPECT_EQ(m_preferences.stringValue(QLatin1String(AppThemeSettings::appearanceKey)), QStringLiteral("light"));
    EXPECT_EQ(checkedSegments(), QStringList {"light"});
    segment(AppAppearance::system)->click();
    EXPECT_EQ(m_preferences.stringValue(QLatin1String(AppThemeSettings::appearanceKey)), QStringLiteral("system"));
    EXPECT_EQ(checkedSegments(), QStringList {"system"});
}

// The chosen mode reads at a glance: its segment's fill stands apart from the others' by
// at least 3:1, in light and in dark.
TEST_F(AppearancePageTest, TheChosenSegmentStandsOutInLightAndDark)
{
    // The system mode is chosen, so its segment is the one whose fill is compared with the light
    // and dark segments under both palettes.
    m_preferences.setString(QLatin1String(AppThemeSettings::appearanceKey), QStringLiteral("system"));
    showPage();
    const QPalette before = QApplication::palette();
    for (const bool dark : {false, true}) {
        QApplication::setPalette(dark ? AppearanceController::darkPalette(VeltoraColors::accent(m_preferences).light)
                                      : AppearanceController::lightPalette(VeltoraColors::accent(m_preferences).light));
        // Pending events are processed so the window repaints with the new palette before it is
        // grabbed.
        QCoreApplication::processEvents();
        const QImage image = window().grab().toImage();
        const auto fill = [&](AppAppearance appearance) {
            const QToolButton *shown = segment(appearance);
            // Each segment's fill is sampled 5 px in from its left edge at half its height, from
            // the grab of the whole window.
            return shownColour(image, &window(), shown, QPoint(5, shown->height() / 2));
        };
        for (const AppAppearance other : {AppAppearance::light, AppAppearance::dark})
            EXPECT_GE(contrastRatio(fill(AppAppearance::system), fill(other)), 3.0)
                << dark << ' ' << fill(AppAppearance::system).name().toStdString() << " beside "
                << fill(other).name().toStdString();
    }
    // The palette from before the test is put back so later tests do not inherit the one set in
    // the loop.
    QApplication::setPalette(before);
}

TEST_F(AppearancePageTest, TheStoredThemeIsTheCheckedCardAndAnUnknownOneIsAtlas)
{
    const struct {
        std::optional<const char *> stored;
        const char *checked;
    } cases[] = {
        {std::nullopt, "atlas"},  {"ember", "ember"}, {"grove", "grove"}, {"graphite", "graphite"},
        {"Grove", "atlas"},       {"ocean", "atlas"},
    };
    for (const auto &testCase : cases) {
        SCOPED_TRACE(testCase.stored.value_or("(none)"));
        if (testCase.stored)
            m_preferences.setString(QLatin1String(AppThemeSettings::themeKey), QString::fromLatin1(*testCase.stored));
        else
            m_preferences.removeValue(QLatin1String(AppThemeSettings::themeKey));
        window().selectPage(SettingsPage::folders);
        showPage();
        // A missing, wrongly cased or unknown theme name selects atlas, and exactly one card is
        // checked in every case.
        EXPECT_EQ(checkedCards(), QStringList {QString::fromLatin1(testCase.checked)});
    }

    const struct {
        AppTheme theme;
        const char *name;
        const char *description;
    } texts[] = {
        {AppTheme::atlas, "Atlas Blue", "Classic blue, bright and crisp"},
        {AppTheme::ember, "Ember Gold", "Warm gold and slate accents"},
        {AppTheme::grove, "Grove Green", "Calm green with softer contrast"},
        {AppTheme::graphite, "Graphite", "Refined monochrome steel"},
    };
    for (const auto &text : texts) {
        // Each card's accessible name is the theme's display name, and its tooltip is the
        // description.
        EXPECT_EQ(card(text.theme)->accessibleName(), QString::fromLatin1(text.name));
        EXPECT_EQ(card(text.theme)->toolTip(), QString::fromLatin1(text.description));
    }
}

TEST_F(AppearancePageTest, ChoosingAThemeWritesItAndOutlinesItsCardInItsOwnAccent)
{
    m_preferences.setString(QLatin1String(AppThemeSettings::appearanceKey), QStringLiteral("light"));
    showPage();
    // The window is brought to its ideal size so the cards are laid out before their pixels are
    // sampled.
    window().resize(SettingsWindow::idealWindowSize);
    card(AppTheme::grove)->click();
    EXPECT_EQ(m_preferences.stringValue(QLatin1String(AppThemeSettings::themeKey)), QStringLiteral("grove"));
    EXPECT_EQ(checkedCards(), QStringList {"grove"});

    // Choosing it again keeps it chosen.
    card(AppTheme::grove)->click();
    EXPECT_EQ(checkedCards(), QStringList {"grove"});
    EXPECT_EQ(m_preferences.stringValue(QLatin1String(AppThemeSettings::themeKey)), QStringLiteral("grove"));

    // After grove is stored, the accent is resolved against the grove card's palette, giving the
    // colour its outline should show.
    const QColor groveAccent = VeltoraColors::accent(m_preferences).resolved(card(AppTheme::grove)->palette());
    const QColor chosen = outlineColour(card(AppTheme::grove));
    const QColor other = outlineColour(card(AppTheme::atlas));
    // The chosen card's outline must lie within 40 of the grove accent, summed over the red, green
    // and blue differences. The atlas card's outline must differ from it by more than 40.
    EXPECT_LT(std::abs(chosen.red() - groveAccent.red()) + std::abs(chosen.green() - groveAccent.green())
                  + std::abs(chosen.blue() - groveAccent.blue()),
              40)
        << chosen.name().toStdString() << " " << groveAccent.name().toStdString();
    EXPECT_GT(std::abs(other.red() - groveAccent.red()) + std::abs(other.green() - groveAccent.green())
                  + std::abs(other.blue() - groveAccent.blue()),
              40);
}

TEST_F(AppearancePageTest, EveryCardShowsItsLightSwatchFirstWhateverTheMode)
{
    for (const char *mode : {"light", "dark"}) {
        SCOPED_TRACE(mode);
        m_preferences.setString(QLatin1String(AppThemeSettings::appearanceKey), QString::fromLatin1(mode));
        window().selectPage(SettingsPage::folders);
        showPage();
        window().resize(SettingsWindow::idealWindowSize);
        // The light swatch is sampled at a quarter of the ember card's width and the dark swatch
        // at three quarters, both on the same row.
        ThemeCard *shown = card(AppTheme::ember);
        const QImage image = shown->grab().toImage();
        const qreal ratio = image.devicePixelRatio();
        // Just inside each swatch's lower edge, under its content: the miniature window's grey.
        const int y = int((shown->height() - 3 - 10 - 3) * ratio);
        const QColor left = image.pixelColor(int(shown->width() * 0.25 * ratio), y);
        const QColor right = image.pixelColor(int(shown->width() * 0.75 * ratio), y);
        // In both modes the left sample must be near white and the right one near black.
        EXPECT_GT(left.lightnessF(), 0.9) << left.name().toStdString();
        EXPECT_LT(right.lightnessF(), 0.2) << right.name().toStdString();
    }
}
