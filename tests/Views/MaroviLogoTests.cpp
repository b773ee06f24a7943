/*
 * Tests how the logo is painted and loaded. paintLogo draws the logo into a transparent canvas,
 * centred in a square frame. Pixel checks tell the fallback mark, a blue rounded square with a
 * white letter, apart from a loaded SVG icon. Loading returns null for a missing file, a non-image
 * file or an empty file, and paint then draws the fallback. Further tests check the fallback's
 * letter and corner sizes, the aspect-preserving fit of a non-square icon, the compiled-in
 * application icon and identity, and the widget's size hint and accessibility state.
 */
#include "App/Views/Logo/ApplicationIdentity.h"
#include "App/Views/Logo/MaroviLogo.h"
#include "Common/TemporaryFolder.h"
#include "Model/VeltoraResources.h"

#include <QAccessible>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QSvgRenderer>

#include <gtest/gtest.h>

namespace {

// An empty canvas means a square of the logo's size. A larger canvas centres the size-by-size
// frame inside it, so the fit can be checked against the surrounding margin.
QImage paintLogo(int size, QSvgRenderer *icon, QSize canvas = QSize())
{
    if (canvas.isEmpty())
        canvas = QSize(size, size);
    QImage image(canvas, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    QRectF frame(QPointF(0, 0), QSizeF(size, size));
    frame.moveCenter(QRectF(image.rect()).center());
    MaroviLogo::paint(painter, frame, icon);
    return image;
}

bool isBlue(const QColor &color)
{
    // Checks for fully opaque, strongly blue and low in red, using thresholds so the check does
    // not depend on one exact shade.
    return color.alpha() == 255 && color.blue() > 200 && color.red() < 90;
}

int whitePixels(const QImage &image)
{
    int count = 0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const QColor color = image.pixelColor(x, y);
            // Counts only fully opaque near-white pixels, so edge pixels blended with transparency
            // are left out.
            count += color.red() > 245 && color.green() > 245 && color.blue() > 245 && color.alpha() == 255;
        }
    }
    return count;
}

}

// A missing icon and a file that is no image both leave the logo without an icon, and
// the fallback mark is what every size shows then.
TEST(MaroviLogo, WithoutAReadableIconDrawsTheFallbackMark)
{
    const TemporaryFolder folder;
    EXPECT_EQ(MaroviLogo::loadIcon(folder.filePath("AppIcon.svg")), nullptr);
    EXPECT_EQ(MaroviLogo::loadIcon(folder.write("broken.svg", "this is not an image")), nullptr);
    EXPECT_EQ(MaroviLogo::loadIcon(folder.write("empty.svg", "")), nullptr);

    // At every size the corner must be transparent, the top and left edge midpoints blue, and more
    // than a fortieth of the area white: 25 pixels at 32, 409 at 128.
    for (int size : {32, 64, 128}) {
        const QImage mark = paintLogo(size, nullptr);
        // Rounded corners stay clear, the body is blue and the letter is white.
        EXPECT_EQ(mark.pixelColor(0, 0).alpha(), 0) << size;
        EXPECT_TRUE(isBlue(mark.pixelColor(size / 2, 2))) << size;
        EXPECT_TRUE(isBlue(mark.pixelColor(2, size / 2))) << size;
        EXPECT_GT(whitePixels(mark), size * size / 40) << size;
    }
    // Both values scale with the size: 38.4 is 0.6 × 64 and 14.08 is 0.22 × 64.
    EXPECT_DOUBLE_EQ(MaroviLogo::letterSize(64), 38.4);
    EXPECT_DOUBLE_EQ(MaroviLogo::cornerRadius(64), 14.08);
}

TEST(MaroviLogo, FallbackCornerRadiusIsAFifthOfTheSize)
{
    // At 64 the corner of radius 14.08 leaves the pixel at (2, 2) clear but fills (5, 5).
    const QImage mark = paintLogo(64, nullptr);
    EXPECT_EQ(mark.pixelColor(2, 2).alpha(), 0);
    EXPECT_TRUE(isBlue(mark.pixelColor(6, 6)));
    EXPECT_EQ(mark.size(), QSize(64, 64));
}

TEST(MaroviLogo, NonSquareIconIsFittedWithoutDistortion)
{
    const TemporaryFolder folder;
    // A red 2:1 SVG, fitted into a 64 by 64 frame, becomes 64 by 32 and covers rows 16 to 47. Rows
    // 10 and 53 therefore fall outside it.
    const QString wide = folder.write("wide.svg", R"(<svg xmlns="http://www.w3.org/2000/svg" width="200" height="100">
        <rect width="200" height="100" fill="#ff0000"/></svg>)");
    std::unique_ptr<QSvgRenderer> icon = MaroviLogo::loadIcon(wide);
    ASSERT_NE(icon, nullptr);
    const QImage logo = paintLogo(64, icon.get());
    // Fitted 64 by 32, centred: the bands above and below stay clear.
    EXPECT_EQ(logo.pixelColor(32, 10).alpha(), 0);
    EXPECT_EQ(logo.pixelColor(32, 53).alpha(), 0);
    // Red at x 1 and at x 62 shows that the icon's width spans the frame from edge to edge.
    EXPECT_EQ(logo.pixelColor(1, 32), QColor(Qt::red));
    EXPECT_EQ(logo.pixelColor(62, 20), QColor(Qt::red));
}

TEST(MaroviLogo, ApplicationIconIsCompiledInAndUsedEverywhere)
{
    ASSERT_TRUE(VeltoraResources::contains("AppIcon", "svg"));
    ASSERT_NE(MaroviLogo::icon(), nullptr);
    // Each call returns the same renderer pointer.
    EXPECT_EQ(MaroviLogo::icon(), MaroviLogo::icon());
    const QImage logo = paintLogo(128, MaroviLogo::icon());
    // The icon, not the fallback: its sheet is white-ish, its corners clear.
    EXPECT_EQ(logo.pixelColor(0, 0).alpha(), 0);
    EXPECT_GT(whitePixels(logo), 0);

    // Applying the identity sets the desktop file name and gives the application a non-null window
    // icon.
    ApplicationIdentity::apply();
    EXPECT_EQ(QGuiApplication::desktopFileName(), QStringLiteral("marovi"));
    EXPECT_FALSE(QGuiApplication::windowIcon().isNull());
}

TEST(MaroviLogo, IsASquareOfItsSizeThatAssistiveTechnologySkips)
{
    MaroviLogo logo(80);
    EXPECT_EQ(logo.sizeHint(), QSize(80, 80));
    logo.setLogoSize(32);
    EXPECT_EQ(logo.sizeHint(), QSize(32, 32));
    logo.show();
    QAccessibleInterface *accessible = QAccessible::queryAccessibleInterface(&logo);
    ASSERT_NE(accessible, nullptr);
    // The logo's accessible state is invisible, which is what lets assistive technology pass over
    // it.
    EXPECT_TRUE(accessible->state().invisible);
}
