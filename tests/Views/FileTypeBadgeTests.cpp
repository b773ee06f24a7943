/*
 * Checks the file-type badge's measured size and its painted capsule. A helper paints the badge
 * onto a white image sized by `sizeFor` with the default font, and the tests read pixels from that
 * image. A badge widget's size hint is compared with the metrics of the bold badge font applied to
 * the upper-case name.
 */
#include "App/Views/FileTypeBadge.h"

#include <QFontMetricsF>
#include <QImage>
#include <QPainter>
#include <QPalette>

#include <gtest/gtest.h>

#include <cmath>

namespace {

// Paints one badge on white at exactly the size `sizeFor` reports, so pixel (0, 0) is the badge's
// own corner. A default palette and font fix the colours compared below.
QImage render(const QString &fileType, bool emphasized, bool increasedProminence)
{
    const QFont font;
    const QSize size = FileTypeBadge::sizeFor(fileType, font);
    QImage image(size, QImage::Format_ARGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    FileTypeBadge::paint(painter, QRectF(QPointF(0, 0), size), fileType, emphasized, increasedProminence,
                         QPalette(), font);
    return image;
}

}

TEST(FileTypeBadge, SizeIsTheUpperCaseNamePaddedSevenByThree)
{
    FileTypeBadge badge(QStringLiteral("docx"), false);
    const QFontMetricsF metrics(FileTypeBadge::badgeFont(badge.font()));
    // Seven pixels of padding on each side give the 14 added to the text advance. The sum is
    // rounded up because the size hint is an integer size.
    EXPECT_EQ(badge.sizeHint().width(), int(std::ceil(metrics.horizontalAdvance(QStringLiteral("DOCX")) + 14)));
    EXPECT_EQ(badge.sizeHint().height(), int(std::ceil(metrics.height() + 6)));
    EXPECT_TRUE(FileTypeBadge::badgeFont(badge.font()).bold());

    const int before = badge.sizeHint().width();
    // A three-letter type is narrower than a four-letter one in the same font, so the hint must
    // shrink once the type changes.
    badge.setFileType(QStringLiteral("pdf"));
    EXPECT_LT(badge.sizeHint().width(), before);
}

TEST(FileTypeBadge, DrawsACapsuleWithRoundEndsAndTheDesignedFill)
{
    const QImage plain = render(QStringLiteral("pdf"), false, false);
    const int middle = plain.height() / 2;
    // Round ends: the corner stays background, the inside of the capsule is tinted.
    EXPECT_EQ(plain.pixelColor(0, 0), QColor(Qt::white));
    // Three pixels in, at mid height, lies past the rounded end and inside the fill.
    EXPECT_NE(plain.pixelColor(3, middle), QColor(Qt::white));

    // On a selected row the fill is black at 10 %: about 230 on white, and grey.
    const QColor selected = render(QStringLiteral("pdf"), false, true).pixelColor(3, middle);
    // Ten percent black over white gives 255 × 0.9 ≈ 229.5; the tolerance of 3 allows for rounding
    // in the blend.
    EXPECT_NEAR(selected.red(), 230, 3);
    EXPECT_EQ(selected.red(), selected.green());
    EXPECT_EQ(selected.green(), selected.blue());
}
