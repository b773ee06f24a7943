/*
 * Tests which adaptive colour variant a window's appearance selects and how FileTypeStyle maps a
 * file type to an icon name, colours and a badge look. Both palettes also set HighlightedText. The
 * dark palette uses yellow there, so a selected badge's colours can be traced back to the palette.
 * Colour lookups are checked by address against the shared VeltoraColors objects.
 */
#include "App/FileTypeStyle.h"
#include "App/VeltoraColors.h"

#include <QPalette>

#include <gtest/gtest.h>

namespace {

QPalette palette(const QColor &window, const QColor &text, const QColor &highlightedText)
{
    QPalette palette;
    palette.setColor(QPalette::Window, window);
    palette.setColor(QPalette::WindowText, text);
    palette.setColor(QPalette::HighlightedText, highlightedText);
    return palette;
}

const QPalette lightPalette = palette(QColor(0xf6, 0xf6, 0xf6), QColor(0x10, 0x10, 0x10), Qt::white);
const QPalette darkPalette = palette(QColor(0x1e, 0x1e, 0x1e), QColor(0xee, 0xee, 0xee), Qt::yellow);

}

// isDarkAppearance tells the two palettes apart, and each resolved colour follows it.
TEST(VeltoraColors, VariantFollowsTheWindowsAppearance)
{
    EXPECT_FALSE(isDarkAppearance(lightPalette));
    EXPECT_TRUE(isDarkAppearance(darkPalette));
    EXPECT_EQ(VeltoraColors::purple.resolved(lightPalette), QColor::fromRgbF(0.39f, 0.19f, 0.65f));
    EXPECT_EQ(VeltoraColors::purple.resolved(darkPalette), QColor::fromRgbF(0.78f, 0.64f, 1.0f));
    EXPECT_EQ(VeltoraColors::textPrimary.resolved(darkPalette), QColor::fromRgbF(0.92f, 0.94f, 0.97f));
    for (const AdaptiveColor *color : {&VeltoraColors::purple, &VeltoraColors::error, &VeltoraColors::info,
                                       &VeltoraColors::warning, &VeltoraColors::success, &VeltoraColors::teal,
                                       &VeltoraColors::neutralBadge, &VeltoraColors::textPrimary}) {
        // An alpha of 255 is fully opaque, checked for both variants of every listed colour.
        EXPECT_EQ(color->light.alpha(), 255);
        EXPECT_EQ(color->dark.alpha(), 255);
        // Every dark variant is lighter than its light variant, so it reads on a dark window.
        EXPECT_GT(color->dark.lightnessF(), color->light.lightnessF());
    }
}

// Types are written in mixed case ("PDF", "Docx", "HEIC"), so the lookup must ignore case. Some
// types keep a coloured icon but get the neutral badge, and the empty type and the unlisted "zip"
// get the plain "doc" icon.
TEST(FileTypeStyle, EachTypeHasItsSymbolAndColours)
{
    using namespace VeltoraColors;
    const struct {
        QString fileType;
        QString icon;
        const AdaptiveColor *iconColor;
        const AdaptiveColor *badgeColor;
    } cases[] = {
        {"PDF", "doc.richtext", &error, &error},
        {"eml", "envelope", &purple, &purple},
        {"email", "envelope", &purple, &purple},
        {"Docx", "doc.text", &info, &info},
        {"wpd", "doc.plaintext", &warning, &neutralBadge},
        {"csv", "doc.text.fill", &neutralBadge, &neutralBadge},
        {"yml", "chevron.left.forwardslash.chevron.right", &purple, &neutralBadge},
        {"numbers", "tablecells", &success, &success},
        {"key", "rectangle.on.rectangle", &warning, &purple},
        {"HEIC", "photo", &warning, &neutralBadge},
        {"rtfd", "doc.text.image", &teal, &neutralBadge},
        {"htm", "globe", &teal, &neutralBadge},
        {"zip", "doc", &neutralBadge, &neutralBadge},
        {"", "doc", &neutralBadge, &neutralBadge},
        // Full Unicode lower-casing: the Kelvin sign lower-cases to a plain "k".
        {QStringLiteral("\u212Aey"), "rectangle.on.rectangle", &warning, &purple},
    };
    for (const auto &c : cases) {
        // Every failure in this iteration is labelled with its file type.
        SCOPED_TRACE(c.fileType.toStdString());
        EXPECT_EQ(FileTypeStyle::icon(c.fileType), c.icon);
        // Comparing addresses requires a reference to the shared colour object itself, not an
        // equal copy.
        EXPECT_EQ(&FileTypeStyle::iconColor(c.fileType), c.iconColor);
        EXPECT_EQ(&FileTypeStyle::badgeColor(c.fileType), c.badgeColor);
    }
}

TEST(FileTypeStyle, BadgeColoursFollowEmphasisAndProminence)
{
    // With both flags off on a light window, the text is upper-cased and the fill is the type's
    // own colour at about 0.08 alpha.
    const FileTypeStyle::BadgeLook plain = FileTypeStyle::badgeLook("docx", false, false, lightPalette);
    EXPECT_EQ(plain.text, "DOCX");
    EXPECT_EQ(plain.foreground, VeltoraColors::info.light);
    EXPECT_EQ(plain.fill.rgb(), VeltoraColors::info.light.rgb());
    EXPECT_NEAR(plain.fill.alphaF(), 0.08, 0.005);
    EXPECT_NEAR(plain.outline.alphaF(), 0.18, 0.005);

    // Emphasis on a dark window swaps the foreground for the primary text colour and raises the
    // outline alpha from 0.18 to 0.32.
    const FileTypeStyle::BadgeLook emphasized = FileTypeStyle::badgeLook("docx", true, false, darkPalette);
    EXPECT_EQ(emphasized.foreground, VeltoraColors::textPrimary.dark);
    EXPECT_NEAR(emphasized.outline.alphaF(), 0.32, 0.005);

    // Selection takes the foreground and the outline colour from HighlightedText (yellow here) and
    // fills with black at 0.10 alpha.
    const FileTypeStyle::BadgeLook selected = FileTypeStyle::badgeLook("docx", false, true, darkPalette);
    EXPECT_EQ(selected.foreground, QColor(Qt::yellow));
    EXPECT_EQ(selected.fill.rgb(), QColor(Qt::black).rgb());
    EXPECT_NEAR(selected.fill.alphaF(), 0.10, 0.005);
    EXPECT_EQ(selected.outline.rgb(), QColor(Qt::yellow).rgb());
}
