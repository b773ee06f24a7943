/*
 * Checks, for each symbol name the views use, that it maps to a theme name and a non-null icon,
 * and that a 32 by 32 pixmap of it is a solid shape in the given tint; a name missing from the
 * table gets neither.
 */
#include "App/Views/Controls/SymbolIcon.h"

#include <QImage>

#include <gtest/gtest.h>

// Every symbol the views name draws, in the one colour asked for, from the bundled SVG when
// the desktop has no icon theme (as here); a name outside the table draws nothing.
TEST(SymbolIcon, NamedSymbolsDrawInOneColour)
{
    // Red, green and blue all differ here, so a pixel drawn in another colour, or with its
    // channels swapped, fails the comparison below.
    const QColor tint(0x40, 0x8c, 0xd9);
    for (const char *symbol : {"doc.text.magnifyingglass", "magnifyingglass", "folder.badge.plus",
                               "exclamationmark.triangle", "exclamationmark.triangle.fill", "checkmark.circle",
                               "checkmark.circle.fill", "xmark.circle.fill", "eye.slash", "terminal", "doc.on.doc",
                               "internaldrive", "square.stack.3d.up", "line.3.horizontal.decrease",
                               "exclamationmark.circle", "doc", "folder", "textformat", "info.circle",
                               "envelope.open", "link", "tray.full", "envelope", "doc.richtext", "doc.text",
                               "doc.plaintext", "doc.text.fill", "chevron.left.forwardslash.chevron.right",
                               "tablecells", "rectangle.on.rectangle", "doc.text.image", "minus.circle", "photo",
                               "globe", "doc.fill", "person.fill", "pencil", "calendar", "clock", "rectangle.stack",
                               "tray", "paperclip", "arrow.up.forward.square", "chevron.up", "chevron.down",
                               "arrow.up.to.line", "minus.magnifyingglass", "plus.magnifyingglass", "sparkles",
                               "text.magnifyingglass", "bookmark"}) {
        EXPECT_FALSE(SymbolIcon::themeName(symbol).isEmpty()) << symbol;
        // The assertion stops the whole loop at the first null icon, because its pixmap would have
        // no pixels to check.
        ASSERT_FALSE(SymbolIcon::icon(symbol).isNull()) << symbol;
        // At a device pixel ratio of 1 the image is exactly 32 by 32, that is 1024 pixels.
        const QImage image = SymbolIcon::pixmap(symbol, QSize(32, 32), tint, 1).toImage();
        int drawn = 0;
        for (int y = 0; y < image.height(); ++y) {
            for (int x = 0; x < image.width(); ++x) {
                const QColor color = image.pixelColor(x, y);
                // Only fully opaque pixels are compared, since antialiased edges blend with the
                // transparent background; rgb() drops alpha, so the check covers the colour
                // channels only.
                if (color.alpha() == 255) {
                    ++drawn;
                    EXPECT_EQ(color.rgb(), tint.rgb()) << symbol;
                }
            }
        }
        // A blank or nearly blank drawing would pass the colour check with no pixels at all, so at
        // least 21 opaque pixels out of 1024 are required.
        EXPECT_GT(drawn, 20) << symbol;
    }
    EXPECT_TRUE(SymbolIcon::icon("no.such.symbol").isNull());
    EXPECT_TRUE(SymbolIcon::themeName("no.such.symbol").isEmpty());
}
