/*
 * Checks the empty-state view built from a title and a subtitle. The subtitle wraps at a capped
 * width and stays centred, while the headline may grow wider. The symbol's colour is read from a
 * rendered image under every theme's light and dark palettes. The accessibility interface shows
 * the view as one childless element whose name and description follow setTitle and setSubtitle.
 * Labels are found by their object names.
 */
#include "App/AppTheme.h"
#include "App/Views/Results/DesktopEmptyStateView.h"
#include "App/Views/Theme/AppearanceController.h"
#include "App/VeltoraColors.h"

#include <QAccessible>
#include <QApplication>
#include <QLabel>

#include <gtest/gtest.h>

namespace {

// Long enough that, at subtitleMaximumWidth, it runs past two lines, which the wrap test relies
// on.
const QString longSubtitle = QStringLiteral(
    "Choose a file to read its preview, see matching passages, and find text inside it. Then choose another one, "
    "and another, until the explanation runs over several lines.");

QColor symbolPixel(DesktopEmptyStateView &view)
{
    // The label's geometry is in the view's coordinates, the same frame the grabbed image is drawn
    // in.
    auto *symbol = view.findChild<QLabel *>("emptyState.symbol");
    const QImage image = view.grab().toImage();
    // The most saturated pixel of the symbol is one drawn at full strength.
    QColor best;
    const QRect area = symbol->geometry();
    for (int y = area.top(); y <= area.bottom(); ++y) {
        for (int x = area.left(); x <= area.right(); ++x) {
            const QColor color = image.pixelColor(x, y);
            // Scoring by blue minus red means a white or grey background never wins: for example
            // (255,255,255) scores 0, while (64,140,217) scores 153.
            if (!best.isValid() || color.blue() - color.red() > best.blue() - best.red())
                best = color;
        }
    }
    return best;
}

}

TEST(DesktopEmptyStateView, LongTextsWrapAsDesigned)
{
    const QString longTitle = QStringLiteral("A headline long enough to be wider than the explanation below it is");
    DesktopEmptyStateView view(longTitle, longSubtitle);
    // At 1400 pixels the view is wider than the cap, so the subtitle should take exactly
    // subtitleMaximumWidth.
    view.resize(1400, 700);
    view.show();
    QApplication::processEvents();
    auto *title = view.findChild<QLabel *>("emptyState.title");
    auto *subtitle = view.findChild<QLabel *>("emptyState.subtitle");
    ASSERT_NE(title, nullptr);
    ASSERT_NE(subtitle, nullptr);
    EXPECT_EQ(subtitle->width(), DesktopEmptyStateView::subtitleMaximumWidth);
    // A tolerance of 2 pixels allows for integer rounding when the layout centres the label.
    EXPECT_NEAR(subtitle->geometry().center().x(), view.width() / 2, 2);
    // The label must get at least the height its wrapped text needs at its width, so no line is
    // clipped.
    EXPECT_GE(subtitle->height(), subtitle->heightForWidth(subtitle->width()));
    // More than two lines of font height shows that the long subtitle really wraps.
    EXPECT_GT(subtitle->height(), 2 * subtitle->fontMetrics().height());
    // The headline is not held to the explanation's width.
    EXPECT_GT(title->width(), DesktopEmptyStateView::subtitleMaximumWidth);

    // Once the view is narrower than the cap, the subtitle must shrink to fit and still get its
    // full wrapped height.
    view.resize(300, 700);
    QApplication::processEvents();
    EXPECT_LE(subtitle->width(), 300);
    EXPECT_GE(subtitle->height(), subtitle->heightForWidth(subtitle->width()));
}

// The symbol keeps its fixed blue whatever the appearance and the theme.
TEST(DesktopEmptyStateView, SymbolKeepsItsBlue)
{
    DesktopEmptyStateView view("No index configured yet", "Use Add Folder to choose the files you want to search.");
    view.resize(600, 400);
    for (AppTheme theme : allAppThemes) {
        const QColor accent = ThemePalette::of(theme).accentLight;
        for (const QPalette &palette :
             {AppearanceController::lightPalette(accent), AppearanceController::darkPalette(accent)}) {
            view.setPalette(palette);
            const QColor seen = symbolPixel(view);
            EXPECT_NEAR(seen.red(), 64, 3) << toString(theme).toStdString();
            EXPECT_NEAR(seen.green(), 140, 3) << toString(theme).toStdString();
            EXPECT_NEAR(seen.blue(), 217, 3) << toString(theme).toStdString();
        }
    }
}

TEST(DesktopEmptyStateView, ReadsAsOneElement)
{
    DesktopEmptyStateView view("No index configured yet", "Use Add Folder to choose the files you want to search.");
    // The view must read as a single accessible element: no children, the title as Name and the
    // subtitle as Description.
    QAccessibleInterface *accessible = QAccessible::queryAccessibleInterface(&view);
    ASSERT_NE(accessible, nullptr);
    EXPECT_EQ(accessible->childCount(), 0);
    EXPECT_EQ(accessible->text(QAccessible::Name), QStringLiteral("No index configured yet"));
    EXPECT_EQ(accessible->text(QAccessible::Description),
              QStringLiteral("Use Add Folder to choose the files you want to search."));

    // The texts are read again after the setters, so they must follow the current title and
    // subtitle rather than the ones given at construction.
    view.setTitle("No results for this view");
    view.setSubtitle("Try other words.");
    EXPECT_EQ(accessible->text(QAccessible::Name), QStringLiteral("No results for this view"));
    EXPECT_EQ(accessible->text(QAccessible::Description), QStringLiteral("Try other words."));
    EXPECT_EQ(view.findChild<QLabel *>("emptyState.title")->text(), QStringLiteral("No results for this view"));
}
