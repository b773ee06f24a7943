/*
 * Tests the preview footer's find field, match label, navigation buttons and zoom controls against
 * the loaded pane model. The fixture places the footer at the bottom of a plain window and shows
 * it at a chosen width. For keyboard cases it also makes the window active, so focus and shortcuts
 * work. Find edits and navigation go through the model, whose command version rises by one per
 * navigation request. Zoom is held by the footer and published through zoomLevelChanged. Further
 * cases check the layout at narrow and wide widths, accessible names, and the colour of the
 * match-button symbols.
 */
#include "PreviewHeaderTestSupport.h"

#include "App/Preview/PreviewControlActions.h"
#include "App/Preview/PreviewFindControls.h"
#include "App/Preview/PreviewFooter.h"
#include "App/Preview/PreviewNavigationButtons.h"
#include "App/Preview/PreviewZoomControls.h"
#include "App/Views/Controls/PlainSymbolButton.h"
#include "App/Views/Controls/PreviewFooterButton.h"
#include "App/VeltoraColors.h"

#include <QAction>
#include <QLabel>
#include <QLineEdit>
#include <QSignalSpy>
#include <QTest>
#include <QVBoxLayout>

#include <cmath>
#include <limits>

namespace {

class PreviewFooterTest : public LoadedPaneModelTest {
protected:
    // The stretch above the footer pushes it to the window's bottom edge. Adding the footer to the
    // layout reparents it to the window, which deletes it when the test ends.
    PreviewFooterTest()
    {
        auto *layout = new QVBoxLayout(&window);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addStretch();
        layout->addWidget(footer);
    }

    // Shows the footer in its window, width pixels wide, and lets it settle.
    void showAt(int width)
    {
        // The height stays at 200, so only the width changes the layout. processEvents lets
        // pending layout work finish before positions are read.
        window.resize(width, 200);
        window.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
        QCoreApplication::processEvents();
    }

    // Focus and shortcut cases need an active window, since keyboard focus only reaches widgets in
    // the active window.
    void activate()
    {
        showAt(700);
        window.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    }

    QLineEdit *findField() const { return footer->findControls()->findField(); }
    QLabel *matchLabel() const { return footer->findControls()->matchLabel(); }
    QLabel *percentage() const { return footer->zoomControls()->percentageLabel(); }
    QList<QAbstractButton *> navigationButtons() const
    {
        PreviewNavigationButtons *buttons = footer->navigationButtons();
        return {buttons->previousButton(), buttons->nextButton(), buttons->firstButton()};
    }

    // Loads a text result into the model and enables the footer's controls. It also sets the
    // search query that a blank find query may be seeded from.
    void selectResult(const QString &searchQuery)
    {
        const SearchResult result = fileResult(QStringLiteral("lease.txt"), QStringLiteral("txt"));
        load(result);
        footer->setHasResult(true);
        footer->setSearchQuery(searchQuery);
    }

    QWidget window;
    PreviewFooter *footer = new PreviewFooter(&model);
};

// The vertical middle of a widget in the footer's coordinates.
int middle(const QWidget *widget, const QWidget *footer)
{
    // Maps the widget's centre into footer coordinates, so widgets with different parents can be
    // compared by height.
    return widget->mapTo(footer, widget->rect().center()).y();
}

}

// Without a result, the find field and match buttons are disabled and navigation requests leave
// the command version untouched, but zooming still works. setHasResult(true) enables them all.
TEST_F(PreviewFooterTest, WithoutAResultOnlyTheZoomWorks)
{
    showAt(700);
    EXPECT_FALSE(findField()->isEnabled());
    for (QAbstractButton *button : navigationButtons())
        EXPECT_FALSE(button->isEnabled()) << button->text().toStdString();
    EXPECT_EQ(matchLabel()->text(), QStringLiteral("no query"));

    QSignalSpy zoomed(footer, &PreviewFooter::zoomLevelChanged);
    footer->zoomControls()->zoomInButton()->click();
    // One zoom step is 0.1, starting from the default of 1.0.
    EXPECT_DOUBLE_EQ(footer->zoomLevel(), 1.1);
    EXPECT_EQ(zoomed.size(), 1);

    const qint64 before = model.commandVersion();
    footer->ensureFindQueryAndNavigate(PreviewNavigationAction::next);
    EXPECT_EQ(model.commandVersion(), before);

    footer->setHasResult(true);
    EXPECT_TRUE(findField()->isEnabled());
    for (QAbstractButton *button : navigationButtons())
        EXPECT_TRUE(button->isEnabled()) << button->text().toStdString();
}

TEST_F(PreviewFooterTest, ZoomStepsStayInRangeAndThePercentageShowsTheStoredLevel)
{
    const double notANumber = std::numeric_limits<double>::quiet_NaN();
    enum Step { zoomIn, zoomOut };
    // Zoom steps add or subtract 0.1 and stay between 0.5 and 3.0: 2.95 plus 0.1 stops at 3.0, and
    // 0.55 minus 0.1 stops at 0.5. Each button and action is disabled at its own limit. A level
    // outside the range is shown as stored, 500% for 5.0, and the next step moves it into range.
    // NaN shows as 100%, and either step sets 1.0. 1.1 plus 0.1 gives 1.2000000000000002, so the
    // step is plain addition without rounding, yet the label reads 120%.
    const struct {
        double level;
        const char *shown;
        bool zoomOutEnabled;
        bool zoomInEnabled;
        Step step;
        double after;
        const char *shownAfter;
    } cases[] = {
        {1.0, "100%", true, true, zoomIn, 1.1, "110%"},
        {1.1, "110%", true, true, zoomIn, 1.2000000000000002, "120%"},
        {0.5, "50%", false, true, zoomIn, 0.6, "60%"},
        {3.0, "300%", true, false, zoomOut, 2.9, "290%"},
        {2.95, "295%", true, true, zoomIn, 3.0, "300%"},
        {0.55, "55%", true, true, zoomOut, 0.5, "50%"},
        {5.0, "500%", true, false, zoomOut, 3.0, "300%"},
        {0.2, "20%", false, true, zoomIn, 0.5, "50%"},
        {notANumber, "100%", true, true, zoomIn, 1.0, "100%"},
        {notANumber, "100%", true, true, zoomOut, 1.0, "100%"},
    };
    showAt(700);
    for (const auto &c : cases) {
        footer->setZoomLevel(c.level);
        EXPECT_EQ(percentage()->text().toStdString(), c.shown) << c.level;
        EXPECT_EQ(footer->zoomControls()->zoomOutButton()->isEnabled(), c.zoomOutEnabled) << c.level;
        EXPECT_EQ(footer->zoomControls()->zoomInButton()->isEnabled(), c.zoomInEnabled) << c.level;
        EXPECT_EQ(footer->actions().zoomOut()->isEnabled(), c.zoomOutEnabled) << c.level;
        EXPECT_EQ(footer->actions().zoomIn()->isEnabled(), c.zoomInEnabled) << c.level;
        QAction *action = c.step == zoomIn ? footer->actions().zoomIn() : footer->actions().zoomOut();
        // A disabled QAction ignores trigger, so the action is enabled first to make sure the step
        // runs.
        action->setEnabled(true);
        action->trigger();
        EXPECT_DOUBLE_EQ(footer->zoomLevel(), c.after) << c.level;
        EXPECT_EQ(percentage()->text().toStdString(), c.shownAfter) << c.level;
    }
}

TEST_F(PreviewFooterTest, AnEqualZoomLevelIsNotPublishedAgain)
{
    QSignalSpy zoomed(footer, &PreviewFooter::zoomLevelChanged);
    // The footer starts at 1.0, so setting 1.0 again emits nothing.
    footer->setZoomLevel(1.0);
    EXPECT_EQ(zoomed.size(), 0);
    footer->setZoomLevel(std::numeric_limits<double>::quiet_NaN());
    // NaN never equals itself, so the footer must treat two NaN levels as equal for the second
    // call to stay silent. The stored level stays NaN and is only displayed as 100%.
    footer->setZoomLevel(std::numeric_limits<double>::quiet_NaN());
    EXPECT_EQ(zoomed.size(), 1);
    EXPECT_TRUE(std::isnan(footer->zoomLevel()));
}

TEST_F(PreviewFooterTest, NavigatingWithABlankQuerySeedsItOrFocusesTheField)
{
    // A blank find query, spaces included, is seeded from the search query unless that query is
    // blank or Boolean. A typed query is kept as it is. When nothing can be seeded there is no
    // navigation, and the find field takes focus instead.
    const struct {
        const char *name;
        const char *typed;
        const char *searchQuery;
        const char *queryAfter;
        bool navigates;
    } cases[] = {
        {"seeded from the search", "", "lease", "lease", true},
        {"a Boolean search seeds nothing", "", "rent OR lease", "", false},
        {"spaces count as blank", "   ", "rent", "rent", true},
        {"nothing to seed from", "", "   ", "", false},
        {"the person's own query", "tenant", "rent", "tenant", true},
    };
    activate();
    for (const auto &c : cases) {
        selectResult(QString::fromUtf8(c.searchQuery));
        model.setFindQuery(QString::fromUtf8(c.typed));
        // Focus is moved off the field first, so hasFocus afterwards shows that the footer moved
        // it there.
        findField()->clearFocus();
        window.setFocus();
        const qint64 before = model.commandVersion();
        footer->ensureFindQueryAndNavigate(PreviewNavigationAction::previous);
        EXPECT_EQ(model.findQuery().toStdString(), c.queryAfter) << c.name;
        EXPECT_EQ(findField()->text().toStdString(), c.queryAfter) << c.name;
        EXPECT_EQ(model.commandVersion() > before, c.navigates) << c.name;
        if (c.navigates) {
            EXPECT_EQ(model.navigationAction(), PreviewNavigationAction::previous) << c.name;
        } else {
            EXPECT_TRUE(findField()->hasFocus()) << c.name;
        }
        // Resets the query so the next case starts blank.
        model.clearFindQuery();
    }
}

TEST_F(PreviewFooterTest, TheFieldEditsTheModelsQueryAndTheLabelFollowsItsMatches)
{
    showAt(700);
    selectResult(QStringLiteral("lease"));
    model.clearFindQuery();
    PlainSymbolButton *clear = footer->findControls()->clearButton();
    EXPECT_FALSE(clear->isVisibleTo(footer));

    // Typed spaces reach the model untrimmed. A non-empty but blank query shows the clear button
    // and reports '0 matches' as an error.
    QTest::keyClicks(findField(), QStringLiteral("  "));
    EXPECT_EQ(model.findQuery(), QStringLiteral("  "));
    EXPECT_TRUE(clear->isVisibleTo(footer));
    EXPECT_EQ(matchLabel()->text(), QStringLiteral("0 matches"));
    EXPECT_TRUE(footer->findControls()->matchLabelShowsError());

    model.setFindQuery(QStringLiteral("rent"));
    EXPECT_EQ(findField()->text(), QStringLiteral("rent"));
    // Match state set on the model updates the label at once: 12 matches with the third one
    // current reads 3/12.
    model.updateMatchState(12, 3, false);
    EXPECT_EQ(matchLabel()->text(), QStringLiteral("3/12"));
    EXPECT_FALSE(footer->findControls()->matchLabelShowsError());
    // An empty text layer gives the image-only label, not an error, with the scanned-page
    // explanation as its tool tip.
    model.updateMatchState(0, std::nullopt, true);
    EXPECT_EQ(matchLabel()->text(), QStringLiteral("image-only"));
    EXPECT_FALSE(footer->findControls()->matchLabelShowsError());
    EXPECT_TRUE(matchLabel()->toolTip().startsWith(QStringLiteral("This PDF is a scanned image")));

    // Clearing empties both the model and the field, hides the button and removes the tool tip.
    clear->click();
    EXPECT_EQ(model.findQuery(), QString());
    EXPECT_EQ(findField()->text(), QString());
    EXPECT_FALSE(clear->isVisibleTo(footer));
    EXPECT_EQ(matchLabel()->text(), QStringLiteral("no query"));
    EXPECT_EQ(matchLabel()->toolTip(), QString());
}

TEST_F(PreviewFooterTest, KeysReachTheSharedActionsFromAnywhereInTheWindow)
{
    auto *elsewhere = new QLineEdit(&window);
    window.layout()->addWidget(elsewhere);
    activate();
    selectResult(QStringLiteral("lease"));
    model.setFindQuery(QStringLiteral("rent"));

    // Cases run in order and share state. Return and Enter in the field, and the find-next and
    // find-previous keys elsewhere, each raise the command version by exactly one. Zoom out after
    // zoom in returns the level to 1.0.
    const struct {
        const char *name;
        QWidget *focus;
        QKeySequence keys;
        std::optional<PreviewNavigationAction> navigation;
        double zoomLevel;
    } cases[] = {
        {"Return in the find field", findField(), QKeySequence(Qt::Key_Return), PreviewNavigationAction::next, 1.0},
        {"Enter in the find field", findField(), QKeySequence(Qt::Key_Enter), PreviewNavigationAction::next, 1.0},
        {"next match", elsewhere, QKeySequence(QKeySequence::FindNext), PreviewNavigationAction::next, 1.0},
        {"previous match", elsewhere, QKeySequence(QKeySequence::FindPrevious), PreviewNavigationAction::previous,
         1.0},
        {"zoom in", elsewhere, QKeySequence(QKeySequence::ZoomIn), std::nullopt, 1.1},
        {"zoom out", elsewhere, QKeySequence(QKeySequence::ZoomOut), std::nullopt, 1.0},
    };
    for (const auto &c : cases) {
        c.focus->setFocus();
        const qint64 before = model.commandVersion();
        QTest::keySequence(c.focus, c.keys);
        EXPECT_EQ(model.commandVersion(), before + (c.navigation ? 1 : 0)) << c.name;
        if (c.navigation) {
            EXPECT_EQ(model.navigationAction(), *c.navigation) << c.name;
        }
        EXPECT_DOUBLE_EQ(footer->zoomLevel(), c.zoomLevel) << c.name;
    }

    // Find in Preview seeds a blank query and takes the focus to the field.
    model.clearFindQuery();
    elsewhere->setFocus();
    // With focus elsewhere, Find seeds the blank query from the search query 'lease' and moves
    // focus into the field.
    QTest::keySequence(elsewhere, QKeySequence(QKeySequence::Find));
    EXPECT_TRUE(findField()->hasFocus());
    EXPECT_EQ(model.findQuery(), QStringLiteral("lease"));
}

TEST_F(PreviewFooterTest, ANarrowPanePutsTheFindFieldAboveTheOtherControls)
{
    // Widths go from narrow to wide and back, so the layout must switch in both directions and
    // return to the same arrangement.
    const struct {
        int width;
        bool wide;
    } steps[] = {{320, false}, {1000, true}, {400, false}, {320, false}, {900, true}};
    for (const auto &step : steps) {
        showAt(step.width);
        EXPECT_EQ(footer->isWide(), step.wide) << step.width;
        const int field = middle(findField(), footer);
        const int navigation = middle(footer->navigationButtons(), footer);
        const int zoom = middle(footer->zoomControls(), footer);
        // Navigation and zoom always share a row; only the find field moves.
        EXPECT_EQ(navigation, zoom) << step.width;
        if (step.wide) {
            // When wide, the field sits on the same row and ends left of the navigation buttons.
            EXPECT_NEAR(field, navigation, 1) << step.width;
            EXPECT_LE(findField()->mapTo(footer, QPoint(findField()->width(), 0)).x(), footer->navigationButtons()->x())
                << step.width;
        } else {
            // When narrow, the field's bottom edge lies above the top of the navigation buttons.
            EXPECT_LT(findField()->mapTo(footer, QPoint(0, findField()->height())).y(),
                      footer->navigationButtons()->y())
                << step.width;
            // The zoom group keeps to the trailing edge, past a flexible gap.
            EXPECT_NEAR(footer->zoomControls()->geometry().right(), footer->width() - 11, 1) << step.width;
        }
        // No group may extend past the footer's right edge.
        for (QWidget *group : {static_cast<QWidget *>(footer->findControls()),
                               static_cast<QWidget *>(footer->navigationButtons()),
                               static_cast<QWidget *>(footer->zoomControls())})
            EXPECT_LE(group->geometry().right(), footer->width()) << step.width;
        // The navigation buttons are never squeezed below their preferred width.
        EXPECT_GE(footer->navigationButtons()->width(), footer->navigationButtons()->sizeHint().width()) << step.width;
    }
    // The minimum width fits within the narrowest step of 320 pixels.
    EXPECT_LE(footer->minimumSizeHint().width(), 320);
}

TEST_F(PreviewFooterTest, ControlsAreNamedForAssistiveTechnology)
{
    showAt(700);
    footer->setHasResult(true);
    model.setFindQuery(QStringLiteral("rent"));
    // An empty name means the widget has no accessible name and, for a button, no text. An empty
    // description means none is set.
    const struct {
        const char *objectName;
        const char *name;
        const char *description;
    } cases[] = {
        {"previewFooter.findField", "Find in preview", ""},
        {"previewFooter.clearFind", "Clear preview search", "Clear preview search"},
        {"previewFooter.previousMatch", "Previous match", "Previous match"},
        {"previewFooter.nextMatch", "Next match", "Next match"},
        {"previewFooter.firstMatch", "First match", "First match"},
        {"previewFooter.zoomOut", "Zoom Out", ""},
        {"previewFooter.zoomIn", "Zoom In", ""},
        {"previewFooter.zoomPercentage", "Zoom 100%", ""},
        {"previewFooter.zoom", "", "Pinch, or hold Ctrl and turn the mouse wheel, to zoom."},
    };
    for (const auto &c : cases) {
        auto *widget = footer->findChild<QWidget *>(QString::fromLatin1(c.objectName));
        ASSERT_NE(widget, nullptr) << c.objectName;
        const auto *button = qobject_cast<QAbstractButton *>(widget);
        // A button without an accessible name is checked by its text instead.
        const QString name = widget->accessibleName().isEmpty() && button ? button->text() : widget->accessibleName();
        EXPECT_EQ(name.toStdString(), c.name) << c.objectName;
        EXPECT_EQ(widget->accessibleDescription().toStdString(), c.description) << c.objectName;
        // A non-empty description must also be the tool tip, except on the find field.
        if (qstrlen(c.description) > 0 && !qobject_cast<QLineEdit *>(widget)) {
            EXPECT_EQ(widget->toolTip().toStdString(), c.description) << c.objectName;
        }
    }
    EXPECT_EQ(findField()->placeholderText(), QStringLiteral("Find in preview"));
    EXPECT_EQ(footer->navigationButtons()->nextButton()->symbol(), QStringLiteral("chevron.down"));
}

TEST_F(PreviewFooterTest, MatchButtonsDrawTheirSymbolInThePrimaryTextColour)
{
    showAt(700);
    footer->setHasResult(true);
    for (QAbstractButton *button : navigationButtons()) {
        // Grabs the button as rendered and counts the pixels in the central square that lie within
        // 40 of the primary text colour in every channel. More than four such pixels shows the
        // symbol was drawn in that colour.
        const QImage image = button->grab().toImage();
        // The primary colour is resolved against the button's own palette.
        const QColor primary = VeltoraColors::textPrimary.resolved(button->palette());
        int drawn = 0;
        // The symbol's square in the middle of the button; the border lies outside it.
        const QRect symbol(image.width() / 2 - 5, image.height() / 2 - 5, 10, 10);
        for (int y = symbol.top(); y <= symbol.bottom(); ++y) {
            for (int x = symbol.left(); x <= symbol.right(); ++x) {
                const QColor color = image.pixelColor(x, y);
                if (std::abs(color.red() - primary.red()) < 40 && std::abs(color.green() - primary.green()) < 40
                    && std::abs(color.blue() - primary.blue()) < 40)
                    ++drawn;
            }
        }
        EXPECT_GT(drawn, 4) << button->text().toStdString();
    }
}
