#include "App/Preview/PdfPageImageCache.h"
#include "App/Preview/PdfPageLayout.h"
#include "App/Preview/PdfPageText.h"
#include "App/Preview/PdfRenderThread.h"

#include <gtest/gtest.h>

namespace {

// "ab cd" on one line, "ef" on the next: five boxes of 10 by 12 points a character, the
// joints between words and lines standing nowhere.
PdfPageText twoLines()
{
    const PdfCharacterBox none;
    return PdfPageText(QStringLiteral("ab cd\nef"), {
                                                        {10, 100, 20, 112},
                                                        {20, 100, 30, 112},
                                                        none,
                                                        {40, 100, 50, 112},
                                                        {50, 100, 60, 112},
                                                        none,
                                                        {10, 130, 20, 142},
                                                        {20, 130, 30, 142},
                                                    });
}

QImage imageOfBytes(qsizetype bytes)
{
    // Four bytes a pixel, one row.
    QImage image(int(bytes / 4), 1, QImage::Format_ARGB32);
    image.fill(Qt::white);
    return image;
}

}

TEST(PdfPageTextTest, ARangeCoversItsCharactersOneRectangleALine)
{
    const struct {
        const char *name;
        PreviewTextRange range;
        QList<QRectF> expected;
    } cases[] = {
        {"one word", {0, 2}, {QRectF(10, 100, 20, 12)}},
        {"two words with the space between them covered", {0, 5}, {QRectF(10, 100, 50, 12)}},
        {"over the line break", {3, 5}, {QRectF(40, 100, 20, 12), QRectF(10, 130, 20, 12)}},
        {"only the joint between words", {2, 1}, {}},
        {"beyond the text", {7, 10}, {QRectF(20, 130, 10, 12)}},
        {"empty", {1, 0}, {}},
    };
    const PdfPageText page = twoLines();
    for (const auto &c : cases)
        EXPECT_EQ(page.rectangles(c.range), c.expected) << c.name;
}

TEST(PdfPageLayoutTest, PagesStandOneBelowTheOtherAndThePointsBetweenThemBelongToTheNearer)
{
    // Two pages of 100 by 200 points at zoom 2 in a viewport 500 wide, gap 10: the first at
    // y 10 to 410, the second at 420 to 820, both from x 150.
    const PdfPageLayout layout({QSizeF(100, 200), QSizeF(100, 200)}, 2.0, 500, 10);
    EXPECT_EQ(layout.pageRect(0), QRectF(150, 10, 200, 400));
    EXPECT_EQ(layout.pageRect(1), QRectF(150, 420, 200, 400));
    EXPECT_EQ(layout.contentSize(), QSizeF(500, 830));
    const struct {
        QPointF point;
        std::optional<qsizetype> page;
    } nearest[] = {
        {{200, 0}, 0},   {{200, 300}, 0}, {{200, 412}, 0}, {{200, 418}, 1},
        {{0, 500}, 1},   {{200, 2000}, 1},
    };
    for (const auto &c : nearest)
        EXPECT_EQ(layout.nearestPage(c.point), c.page) << c.point.x() << "," << c.point.y();
    EXPECT_EQ(PdfPageLayout().nearestPage({0, 0}), std::nullopt);

    using Pages = std::optional<std::pair<qsizetype, qsizetype>>;
    EXPECT_EQ(layout.pagesIn(QRectF(0, 0, 500, 5)), Pages());
    EXPECT_EQ(layout.pagesIn(QRectF(0, 0, 500, 100)), Pages({0, 0}));
    EXPECT_EQ(layout.pagesIn(QRectF(0, 400, 500, 100)), Pages({0, 1}));
    EXPECT_EQ(layout.pagesIn(QRectF(0, 412, 500, 4)), Pages());
    EXPECT_EQ(layout.pagesIn(QRectF(0, 700, 500, 1000)), Pages({1, 1}));

    EXPECT_EQ(layout.toPage(1, QPointF(250, 520)), QPointF(50, 50));
    EXPECT_EQ(layout.toContent(1, QPointF(50, 50)), QPointF(250, 520));
}

TEST(PdfPageLayoutTest, AViewportNarrowerThanThePagesScrollsAcrossThem)
{
    const PdfPageLayout layout({QSizeF(300, 100)}, 3.0, 500, 10);
    EXPECT_EQ(layout.contentSize(), QSizeF(920, 320));
    EXPECT_EQ(layout.pageRect(0), QRectF(10, 10, 900, 300));
}

TEST(PdfPageImageCacheTest, TheLeastRecentlyUsedPagesGoFirstOnceTheBytesPassTheLimit)
{
    PdfPageImageCache cache(1000);
    cache.insert(0, 1.0, imageOfBytes(400));
    cache.insert(1, 1.0, imageOfBytes(400));
    // Page 0 is looked at again, so page 1 is now the one least recently used.
    EXPECT_FALSE(cache.find(0, 1.0).isNull());
    cache.insert(2, 1.0, imageOfBytes(400));
    EXPECT_TRUE(cache.contains(0, 1.0));
    EXPECT_FALSE(cache.contains(1, 1.0));
    EXPECT_TRUE(cache.contains(2, 1.0));
    EXPECT_EQ(cache.bytes(), 800);

    // One scale is one entry; another scale of the page is another.
    cache.insert(2, 1.0, imageOfBytes(200));
    EXPECT_EQ(cache.bytes(), 600);
    EXPECT_FALSE(cache.contains(2, 2.0));
    EXPECT_FALSE(cache.findAnyScale(2).isNull());

    // An image larger than the whole limit is not kept, and keeps the others.
    cache.insert(3, 1.0, imageOfBytes(1200));
    EXPECT_FALSE(cache.contains(3, 1.0));
    EXPECT_EQ(cache.count(), 2);
}

TEST(PdfRenderThreadTest, AHugePageIsRenderedWithFewerPixels)
{
    const struct {
        QSizeF page;
        double scale;
        double expected;
    } cases[] = {
        {{612, 792}, 2.0, 2.0},
        {{612, 792}, 6.0, 6.0 * std::sqrt(double(PdfRenderThread::maximumPixels) / (612 * 792 * 36.0))},
        {{2592, 3456}, 1.0, std::sqrt(double(PdfRenderThread::maximumPixels) / (2592 * 3456.0))},
    };
    for (const auto &c : cases)
        EXPECT_DOUBLE_EQ(PdfRenderThread::cappedScale(c.page, c.scale), c.expected) << c.scale;
}
