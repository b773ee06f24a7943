/*
 * Tests that theme and appearance names parse only on an exact match, and that the theme stored in
 * the preferences picks the colours VeltoraColors hands out. Invalid stored names fall back to
 * atlas's colours and stay stored as written. A colour keeps the theme it was taken with. The two
 * palettes below stand for a light and a dark window: each expectation resolves a colour against
 * one of them to check its light or its dark variant.
 */
#include "App/AppTheme.h"
#include "App/VeltoraColors.h"
#include "Common/TemporaryFolder.h"
#include "Model/AppPreferences.h"

#include <QPalette>

#include <gtest/gtest.h>

#include <optional>

namespace {

// Only Window and WindowText are set; every resolved() call in this file is given one of these
// palettes.
QPalette palette(const QColor &window, const QColor &text)
{
    QPalette palette;
    palette.setColor(QPalette::Window, window);
    palette.setColor(QPalette::WindowText, text);
    return palette;
}

// The light window colour is checked again below, since the canvas background takes it as it is.
const QPalette lightPalette = palette(QColor(0xef, 0xef, 0xef), QColor(0x10, 0x10, 0x10));
const QPalette darkPalette = palette(QColor(0x21, 0x24, 0x2e), QColor(0xeb, 0xef, 0xf7));

// Components run from 0 to 1, and the expectations compare whole QColors, so a row passes only
// when each component matches.
QColor rgb(float red, float green, float blue)
{
    return QColor::fromRgbF(red, green, blue);
}

}

// The nullopt rows cover wrong case, empty text, a leading space and an unknown word. Each row
// that parses must also print back to the same text.
TEST(AppTheme, RawValuesMatchExactlyOrGiveNoValue)
{
    const struct {
        QString text;
        std::optional<AppTheme> theme;
    } themes[] = {
        {"atlas", AppTheme::atlas}, {"ember", AppTheme::ember},     {"grove", AppTheme::grove},
        {"graphite", AppTheme::graphite}, {"Ember", std::nullopt}, {"", std::nullopt},
        {" atlas", std::nullopt},   {"ocean", std::nullopt},
    };
    for (const auto &c : themes) {
        EXPECT_EQ(fromString<AppTheme>(c.text), c.theme) << c.text.toStdString();
        if (c.theme) {
            EXPECT_EQ(toString(*c.theme), c.text);
        }
    }
    const struct {
        QString text;
        std::optional<AppAppearance> appearance;
    } appearances[] = {
        {"light", AppAppearance::light}, {"dark", AppAppearance::dark}, {"system", AppAppearance::system},
        {"System", std::nullopt},        {"", std::nullopt},
    };
    // Appearances are only parsed here; their printing is not checked.
    for (const auto &c : appearances)
        EXPECT_EQ(fromString<AppAppearance>(c.text), c.appearance) << c.text.toStdString();
}

// What is stored under "veltora.theme" decides the theme colours; anything that is not
// exactly a theme's name reads as atlas and is left as it was.
TEST(AppTheme, StoredThemeDecidesTheThemeColours)
{
    // The settings file lives in a scratch folder, so no real preferences are read or changed.
    const TemporaryFolder folder;
    AppPreferences preferences(folder.filePath("settings.json"));
    const struct {
        const char *name;
        std::optional<QString> stored;
        QColor accentLight;
        QColor accentDark;
        QColor gradientTopDark;
        QColor gradientBottomDark;
    } cases[] = {
        {"no value", std::nullopt, rgb(0.13f, 0.39f, 0.82f), rgb(0.34f, 0.68f, 0.96f), rgb(0.09f, 0.10f, 0.13f),
         rgb(0.12f, 0.14f, 0.18f)},
        {"empty", QString(""), rgb(0.13f, 0.39f, 0.82f), rgb(0.34f, 0.68f, 0.96f), rgb(0.09f, 0.10f, 0.13f),
         rgb(0.12f, 0.14f, 0.18f)},
        {"wrong case", QString("Ember"), rgb(0.13f, 0.39f, 0.82f), rgb(0.34f, 0.68f, 0.96f),
         rgb(0.09f, 0.10f, 0.13f), rgb(0.12f, 0.14f, 0.18f)},
        {"other word", QString("ocean"), rgb(0.13f, 0.39f, 0.82f), rgb(0.34f, 0.68f, 0.96f),
         rgb(0.09f, 0.10f, 0.13f), rgb(0.12f, 0.14f, 0.18f)},
        {"graphite", QString("graphite"), rgb(0.26f, 0.32f, 0.41f), rgb(0.68f, 0.75f, 0.86f),
         rgb(0.10f, 0.11f, 0.14f), rgb(0.13f, 0.15f, 0.19f)},
        {"ember", QString("ember"), rgb(0.64f, 0.37f, 0.13f), rgb(0.91f, 0.67f, 0.30f), rgb(0.15f, 0.11f, 0.08f),
         rgb(0.19f, 0.14f, 0.10f)},
    };
    // Every row runs against the same preferences and first sets or removes the key, so no row
    // inherits the previous row's value.
    for (const auto &c : cases) {
        if (c.stored)
            preferences.setString(AppThemeSettings::themeKey, *c.stored);
        else
            preferences.removeValue(AppThemeSettings::themeKey);
        const AdaptiveColor accent = VeltoraColors::accent(preferences);
        EXPECT_EQ(accent.resolved(lightPalette), c.accentLight) << c.name;
        EXPECT_EQ(accent.resolved(darkPalette), c.accentDark) << c.name;
        // The accent strip is expected to be the dark accent itself.
        EXPECT_EQ(VeltoraColors::accentStrip(preferences).resolved(darkPalette), c.accentDark) << c.name;
        EXPECT_EQ(VeltoraColors::settingsGradientTop(preferences).resolved(darkPalette), c.gradientTopDark) << c.name;
        EXPECT_EQ(VeltoraColors::settingsGradientBottom(preferences).resolved(darkPalette), c.gradientBottomDark)
            << c.name;
        // An invalid value such as "Ember" still reads back unchanged rather than being rewritten
        // to "atlas"; a removed key stays absent.
        EXPECT_EQ(preferences.stringValue(AppThemeSettings::themeKey), c.stored) << c.name;
    }
}

// The colour taken while "grove" was stored still resolves to grove's values after the key changes
// to "ember"; only a new call to textLink sees ember.
TEST(AppTheme, AColourKeepsTheThemeItWasTakenWith)
{
    const TemporaryFolder folder;
    AppPreferences preferences(folder.filePath("settings.json"));
    preferences.setString(AppThemeSettings::themeKey, "grove");
    const AdaptiveColor before = VeltoraColors::textLink(preferences);
    preferences.setString(AppThemeSettings::themeKey, "ember");
    EXPECT_EQ(before.resolved(lightPalette), rgb(0.07f, 0.35f, 0.23f));
    EXPECT_EQ(before.resolved(darkPalette), rgb(0.57f, 0.89f, 0.73f));
    EXPECT_EQ(VeltoraColors::textLink(preferences).resolved(lightPalette), rgb(0.50f, 0.28f, 0.08f));
}

TEST(AppTheme, EveryThemeHasItsOwnPalette)
{
    // Two exact spot values, then an ordering check that runs for each entry of allAppThemes.
    EXPECT_EQ(ThemePalette::of(AppTheme::atlas).settingsTopLight, rgb(0.97f, 0.98f, 0.995f));
    EXPECT_EQ(ThemePalette::of(AppTheme::grove).sidebarSelectedTextDark, rgb(0.91f, 0.98f, 0.95f));
    for (AppTheme theme : allAppThemes) {
        const ThemePalette palette = ThemePalette::of(theme);
        // Dark members are darker backgrounds and lighter accents than the light ones.
        EXPECT_LT(palette.settingsTopDark.lightnessF(), palette.settingsTopLight.lightnessF());
        EXPECT_GT(palette.accentSupportDark.lightnessF(), palette.accentSupportLight.lightnessF());
    }
}

TEST(VeltoraColors, CanvasIsTheWindowBackgroundInLightAndFixedInDark)
{
    // A tinted window shows that the light canvas is the palette's own Window colour, while the
    // dark canvas is the same fixed colour whatever the window.
    const QPalette tinted = palette(QColor(0xe0, 0xea, 0xd0), QColor(0x10, 0x10, 0x10));
    EXPECT_EQ(VeltoraColors::canvasBackground.resolved(tinted), QColor(0xe0, 0xea, 0xd0));
    EXPECT_EQ(VeltoraColors::canvasBackground.resolved(lightPalette), QColor(0xef, 0xef, 0xef));
    EXPECT_EQ(VeltoraColors::canvasBackground.resolved(darkPalette), rgb(0.09f, 0.10f, 0.13f));
}

TEST(VeltoraColors, TranslucentColoursAreBlackOrWhiteWithTheirAlpha)
{
    const struct {
        const char *name;
        const AdaptiveColor *color;
        double lightAlpha;
        double darkAlpha;
    } cases[] = {
        {"subtleBackground", &VeltoraColors::subtleBackground, 0.03, 0.04},
        {"strokeSoft", &VeltoraColors::strokeSoft, 0.10, 0.12},
        {"strokeStrong", &VeltoraColors::strokeStrong, 0.18, 0.16},
    };
    // rgb() drops alpha, so the colour and its alpha are checked separately, the alpha within
    // 0.001.
    for (const auto &c : cases) {
        const QColor light = c.color->resolved(lightPalette);
        const QColor dark = c.color->resolved(darkPalette);
        EXPECT_EQ(light.rgb(), QColor(Qt::black).rgb()) << c.name;
        EXPECT_EQ(dark.rgb(), QColor(Qt::white).rgb()) << c.name;
        EXPECT_NEAR(light.alphaF(), c.lightAlpha, 0.001) << c.name;
        EXPECT_NEAR(dark.alphaF(), c.darkAlpha, 0.001) << c.name;
    }
    // For the toast background only the dark alpha is checked.
    EXPECT_NEAR(VeltoraColors::toastBackground.resolved(darkPalette).alphaF(), 0.96, 0.001);
}
