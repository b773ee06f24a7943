#include "App/AppTheme.h"
#include "App/Views/Controls/FilledButton.h"
#include "App/Views/Theme/AppearanceController.h"
#include "App/Views/Welcome/WelcomeView.h"
#include "Common/TemporaryFolder.h"
#include "Model/AppPreferences.h"

#include <QAccessible>
#include <QApplication>
#include <QLabel>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

namespace {

struct WelcomeFixture {
    TemporaryFolder folder;
    AppPreferences preferences {folder.filePath("settings.json")};
};

bool near(const QColor &seen, float red, float green, float blue)
{
    const QColor expected = QColor::fromRgbF(red, green, blue);
    return std::abs(seen.red() - expected.red()) <= 2 && std::abs(seen.green() - expected.green()) <= 2
        && std::abs(seen.blue() - expected.blue()) <= 2;
}

}

// Outside the sandbox the row offers "Add Folder" and then the whole computer; inside it
// only "Add Folder". Each button announces its own request once per click.
TEST(WelcomeView, ButtonsDependOnTheSandbox)
{
    const struct {
        bool sandboxed;
        QStringList buttons;
    } cases[] = {
        {false, {"Add Folder", "Index Entire Computer"}},
        {true, {"Add Folder"}},
    };
    for (const auto &c : cases) {
        WelcomeFixture fixture;
        WelcomeView view(fixture.preferences, c.sandboxed);
        view.resize(900, 600);
        view.show();
        QList<SettingsPrimaryButton *> buttons = view.findChildren<SettingsPrimaryButton *>();
        std::sort(buttons.begin(), buttons.end(), [](auto *a, auto *b) { return a->x() < b->x(); });
        QStringList titles;
        for (auto *button : buttons)
            titles << button->text();
        EXPECT_EQ(titles, c.buttons) << c.sandboxed;

        QSignalSpy addFolder(&view, &WelcomeView::addFolderRequested);
        QSignalSpy entireComputer(&view, &WelcomeView::indexEntireComputerRequested);
        QTest::mouseClick(view.findChild<QAbstractButton *>("welcome.addFolder"), Qt::LeftButton);
        EXPECT_EQ(addFolder.count(), 1);
        EXPECT_EQ(entireComputer.count(), 0);
        if (auto *whole = view.findChild<QAbstractButton *>("welcome.indexEntireComputer")) {
            QTest::mouseClick(whole, Qt::LeftButton);
            EXPECT_EQ(entireComputer.count(), 1);
            EXPECT_EQ(whole->accessibleDescription(), QStringLiteral("Index all files on this computer"));
        }
        EXPECT_EQ(view.findChild<QAbstractButton *>("welcome.addFolder")->accessibleDescription(),
                  QStringLiteral("Choose a folder to index for searching"));
    }
}

// The background runs from the theme's top colour to its bottom colour, in the appearance
// of the window, and follows a change of theme.
TEST(WelcomeView, BackgroundIsTheThemesGradient)
{
    WelcomeFixture fixture;
    const struct {
        const char *theme;
        bool dark;
        float top[3];
        float bottom[3];
    } cases[] = {
        {"ember", true, {0.15f, 0.11f, 0.08f}, {0.19f, 0.14f, 0.10f}},
        {"ember", false, {0.99f, 0.97f, 0.94f}, {0.96f, 0.92f, 0.86f}},
        {"grove", true, {0.08f, 0.12f, 0.10f}, {0.11f, 0.16f, 0.14f}},
        {"atlas", false, {0.97f, 0.98f, 0.995f}, {0.93f, 0.95f, 0.98f}},
        {"graphite", true, {0.10f, 0.11f, 0.14f}, {0.13f, 0.15f, 0.19f}},
    };
    WelcomeView view(fixture.preferences, false);
    view.resize(700, 500);
    for (const auto &c : cases) {
        fixture.preferences.setString(AppThemeSettings::themeKey, c.theme);
        view.setPalette(c.dark ? AppearanceController::darkPalette(Qt::blue) : AppearanceController::lightPalette(Qt::blue));
        const QImage image = view.grab().toImage();
        const QColor top = image.pixelColor(2, 0);
        const QColor bottom = image.pixelColor(2, image.height() - 1);
        EXPECT_TRUE(near(top, c.top[0], c.top[1], c.top[2])) << c.theme << c.dark << " top " << top.name().toStdString();
        EXPECT_TRUE(near(bottom, c.bottom[0], c.bottom[1], c.bottom[2]))
            << c.theme << c.dark << " bottom " << bottom.name().toStdString();
    }
}

// The sentence wraps within a narrow window and keeps to 480 pixels in a wide one, always
// centred and never cut.
TEST(WelcomeView, SentenceWrapsWithinTheWidthItHas)
{
    WelcomeFixture fixture;
    WelcomeView view(fixture.preferences, false);
    auto *message = view.findChild<QLabel *>("welcome.message");
    ASSERT_NE(message, nullptr);
    for (int windowWidth : {1400, 700, 320}) {
        view.resize(windowWidth, 700);
        view.show();
        QApplication::processEvents();
        // The window cannot be narrower than the row of buttons; within its margins of 24 the
        // sentence takes what there is, up to 480.
        EXPECT_EQ(message->width(), std::min(480, view.width() - 48)) << windowWidth;
        EXPECT_NEAR(message->geometry().center().x(), view.width() / 2, 2) << windowWidth;
        // Every wrapped line fits: the label is as tall as its text at its own width.
        EXPECT_GE(message->height(), message->heightForWidth(message->width())) << windowWidth;
    }
    view.resize(1400, 700);
    QApplication::processEvents();
    EXPECT_EQ(message->width(), 480);
}

TEST(WelcomeView, TitleIsAHeading)
{
    WelcomeFixture fixture;
    WelcomeView view(fixture.preferences, false);
    auto *title = view.findChild<QLabel *>("welcome.title");
    ASSERT_NE(title, nullptr);
    QAccessibleInterface *accessible = QAccessible::queryAccessibleInterface(title);
    ASSERT_NE(accessible, nullptr);
    EXPECT_EQ(accessible->role(), QAccessible::Heading);
    EXPECT_EQ(accessible->text(QAccessible::Name), QStringLiteral("Welcome to Marovi"));
}
