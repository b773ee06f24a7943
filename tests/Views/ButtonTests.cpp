/*
 * Renders the custom buttons under light and dark palettes built from one accent colour and reads
 * pixels to check fills, pressed and disabled looks, elision, focus rings and keyboard use. render
 * applies the palette and the enabled and down state, then grabs the widget. probe samples the
 * body at a chosen x on the middle row and the brightest red on the row above, where white label
 * text reads 255. Expected colours come from blend, which mixes an overlay at some opacity over
 * the window colour; near compares each channel within a tolerance. The last test checks how a
 * table cell's foreground is chosen from selection, focus state and palette.
 */
#include "App/VeltoraColors.h"
#include "App/Views/Controls/DisclosureButton.h"
#include "App/Views/Controls/FilledButton.h"
#include "App/Views/Controls/PreviewFooterButton.h"
#include "App/Views/Controls/SegmentedPicker.h"
#include "App/Views/Controls/TableCellForeground.h"
#include "App/Views/Controls/ToolbarTextButton.h"
#include "App/Views/Theme/AppearanceController.h"

#include <QApplication>
#include <QButtonGroup>
#include <QImage>
#include <QLineEdit>
#include <QSignalSpy>
#include <QStyleOptionViewItem>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace {

const QColor accent = QColor::fromRgbF(0.13f, 0.39f, 0.82f);
// Both palettes are built once for the whole file and set on each button. The focus-ring test
// expects the ring close to accent itself.
const QPalette lightPalette = AppearanceController::lightPalette(accent);
const QPalette darkPalette = AppearanceController::darkPalette(accent);

struct Probe {
    QColor body;
    // The brightest pixel of the label's line: white text shows as pure white.
    int brightestLabel = 0;
};

// Width is raised to at least 160 so even a short label leaves a wide body; height is the size
// hint. grab paints the widget without showing it.
QImage render(QAbstractButton &button, const QPalette &palette, bool enabled, bool down)
{
    button.setPalette(palette);
    button.setEnabled(enabled);
    button.setDown(down);
    button.resize(button.sizeHint().expandedTo(QSize(160, 0)));
    return button.grab().toImage();
}

// bodyX has to fall on plain body, not on label or border; every caller uses 6. Only red is
// scanned because the label check asks just whether any pixel reaches 255, as white does.
Probe probe(const QImage &image, int bodyX)
{
    Probe probe;
    const int middle = image.height() / 2;
    probe.body = image.pixelColor(bodyX, middle);
    for (int x = 0; x < image.width(); ++x)
        probe.brightestLabel = std::max(probe.brightestLabel, image.pixelColor(x, middle - 1).red());
    return probe;
}

// Alpha is ignored. The default tolerance of 2 absorbs rounding between float colours and 8-bit
// pixels.
bool near(const QColor &a, const QColor &b, int tolerance = 2)
{
    return std::abs(a.red() - b.red()) <= tolerance && std::abs(a.green() - b.green()) <= tolerance
        && std::abs(a.blue() - b.blue()) <= tolerance;
}

// Per-channel mix by opacity; alpha of over is not used. Example: black at 0.10 over a channel of
// 1.0 gives 0 × 0.10 + 1.0 × 0.90 = 0.90.
QColor blend(const QColor &over, qreal opacity, const QColor &under)
{
    const auto mix = [opacity](qreal top, qreal bottom) { return top * opacity + bottom * (1 - opacity); };
    return QColor::fromRgbF(mix(over.redF(), under.redF()), mix(over.greenF(), under.greenF()),
                            mix(over.blueF(), under.blueF()));
}

std::string describe(const QColor &color)
{
    return color.name().toStdString();
}

} // namespace

// The filled looks never show their fill unchanged: darkened by 0.2 at rest and by 0.3
// while pressed, and a disabled button fades its text but not its body.
TEST(FilledButton, BodyIsDarkenedAndOnlyTheTextFades)
{
    // Worked from the rule above: 0.25, 0.55, 0.85 less 0.2 gives the resting 0.05, 0.35, 0.65.
    // Less 0.3 gives −0.05, 0.25, 0.55, with the red clamped to 0.0.
    const QColor fill = QColor::fromRgbF(0.25f, 0.55f, 0.85f);
    const QColor resting = QColor::fromRgbF(0.05f, 0.35f, 0.65f);
    const QColor pressed = QColor::fromRgbF(0.0f, 0.25f, 0.55f);
    const struct {
        const char *name;
        std::function<std::unique_ptr<FilledButton>()> make;
        bool enabled;
        bool down;
        QColor body;
        bool whiteText;
    } cases[] = {
        {"primary at rest", [&] { return std::make_unique<SettingsPrimaryButton>("Add Folder", fill); }, true, false,
         resting, true},
        {"primary pressed", [&] { return std::make_unique<SettingsPrimaryButton>("Add Folder", fill); }, true, true,
         pressed, true},
        {"primary disabled", [&] { return std::make_unique<SettingsPrimaryButton>("Add Folder", fill); }, false,
         false, resting, false},
        {"sidebar at rest", [&] { return std::make_unique<SidebarActionButton>("Add Folder", fill); }, true, false,
         resting, true},
        {"sidebar pressed", [&] { return std::make_unique<SidebarActionButton>("Add Folder", fill); }, true, true,
         pressed, true},
        {"sidebar disabled", [&] { return std::make_unique<SidebarActionButton>("Add Folder", fill); }, false, false,
         resting, false},
    };
    for (const auto &c : cases) {
        // Each case runs under both palettes, so the fill must not depend on the palette. A fresh
        // button is made each time, so no pressed or disabled state carries over.
        for (const QPalette &palette : {lightPalette, darkPalette}) {
            const std::unique_ptr<FilledButton> button = c.make();
            const Probe seen = probe(render(*button, palette, c.enabled, c.down), 6);
            EXPECT_TRUE(near(seen.body, c.body)) << c.name << ": " << describe(seen.body);
            // Only exactly 255 red counts as white. A disabled button's faded label stays below it
            // while its body still matches the resting colour.
            EXPECT_EQ(seen.brightestLabel == 255, c.whiteText) << c.name << ": " << seen.brightestLabel;
        }
    }
}

// In a column with no margins, the sidebar button stretches to the full 300 pixels. The primary
// button keeps the width of its size hint.
TEST(FilledButton, SidebarButtonTakesTheWidthItIsGiven)
{
    QWidget column;
    auto *layout = new QVBoxLayout(&column);
    layout->setContentsMargins(0, 0, 0, 0);
    auto *primary = new SettingsPrimaryButton("Add Folder", Qt::blue);
    auto *sidebar = new SidebarActionButton("Add Folder", Qt::blue);
    layout->addWidget(primary);
    layout->addWidget(sidebar);
    column.resize(300, 200);
    column.show();
    // Lets the layout run after show, so the widths read below are the laid-out ones.
    QApplication::processEvents();
    EXPECT_EQ(sidebar->width(), 300);
    EXPECT_EQ(primary->width(), primary->sizeHint().width());
}

// The toolbar and footer looks: what lies behind the label at rest, pressed and disabled.
TEST(StyledButtons, ToolbarAndFooterBackgrounds)
{
    // The toolbar has no body of its own, so at rest and when disabled it shows the window colour.
    // Pressed, it lays black at 10% over light or white at 12% over dark. The footer has its own
    // fill; disabled, it shows that fill at 35% opacity over the window.
    const struct {
        const char *name;
        std::function<std::unique_ptr<StyledButton>()> make;
        const QPalette *palette;
        bool enabled;
        bool down;
        QColor body;
    } cases[] = {
        {"toolbar at rest, light", [] { return std::make_unique<ToolbarTextButton>("Export"); }, &lightPalette, true,
         false, lightPalette.color(QPalette::Window)},
        {"toolbar pressed, light", [] { return std::make_unique<ToolbarTextButton>("Export"); }, &lightPalette, true,
         true, blend(Qt::black, 0.10, lightPalette.color(QPalette::Window))},
        {"toolbar pressed, dark", [] { return std::make_unique<ToolbarTextButton>("Export"); }, &darkPalette, true,
         true, blend(Qt::white, 0.12, darkPalette.color(QPalette::Window))},
        {"toolbar disabled looks the same", [] { return std::make_unique<ToolbarTextButton>("Export"); },
         &lightPalette, false, false, lightPalette.color(QPalette::Window)},
        {"footer at rest, light", [] { return std::make_unique<PreviewFooterButton>("Next"); }, &lightPalette, true,
         false, Qt::white},
        {"footer at rest, dark", [] { return std::make_unique<PreviewFooterButton>("Next"); }, &darkPalette, true,
         false, QColor::fromRgbF(0.17f, 0.18f, 0.23f)},
        {"footer pressed, light", [] { return std::make_unique<PreviewFooterButton>("Next"); }, &lightPalette, true,
         true, blend(Qt::black, 0.10, lightPalette.color(QPalette::Window))},
        {"footer disabled fades whole", [] { return std::make_unique<PreviewFooterButton>("Next"); }, &darkPalette,
         false, false, blend(QColor::fromRgbF(0.17f, 0.18f, 0.23f), 0.35, darkPalette.color(QPalette::Window))},
    };
    for (const auto &c : cases) {
        const std::unique_ptr<StyledButton> button = c.make();
        // Only the body pixel at x 6 is compared; the label is not examined here.
        const QColor seen = probe(render(*button, *c.palette, c.enabled, c.down), 6).body;
        EXPECT_TRUE(near(seen, c.body)) << c.name << ": " << describe(seen) << " instead of " << describe(c.body);
    }
}

// At its own size a button shows its whole label; only a squeezed one elides it.
TEST(StyledButtons, LabelIsWholeAtTheButtonsOwnSize)
{
    const QString label = QStringLiteral("Next Match");
    const struct {
        const char *name;
        std::function<std::unique_ptr<StyledButton>()> make;
    } cases[] = {
        {"primary", [&] { return std::make_unique<SettingsPrimaryButton>(label, Qt::darkBlue); }},
        {"footer", [&] { return std::make_unique<PreviewFooterButton>(label); }},
        {"toolbar", [&] { return std::make_unique<ToolbarTextButton>(label); }},
    };
    for (const auto &c : cases) {
        const std::unique_ptr<StyledButton> button = c.make();
        button->setPalette(lightPalette);
        // At the hint size, the full label has to paint differently from the elided text. That
        // shows nothing of the label is cut.
        const QSize size = button->sizeHint();
        button->resize(size);
        const QImage whole = button->grab().toImage();
        button->setText(QStringLiteral("Next Mat…"));
        button->resize(size);
        EXPECT_NE(button->grab().toImage(), whole) << c.name;

        button->setText(label);
        // At half width, the label and a longer one starting with it must paint identically. That
        // holds when both are cut to the same visible prefix.
        button->resize(size.width() / 2, size.height());
        const QImage squeezed = button->grab().toImage();
        button->setText(QStringLiteral("Next Match and more"));
        button->resize(size.width() / 2, size.height());
        EXPECT_EQ(button->grab().toImage(), squeezed) << c.name;
    }
}

TEST(StyledButtons, FooterLabelKeepsToOneLine)
{
    // A long label must not raise the height hint. Narrowed to 80 pixels it keeps that height, so
    // the text is not wrapped onto a second line.
    PreviewFooterButton shortLabel("Next");
    PreviewFooterButton longLabel("Go to the next match in this document, wherever it is found");
    EXPECT_EQ(longLabel.sizeHint().height(), shortLabel.sizeHint().height());
    longLabel.resize(80, longLabel.sizeHint().height());
    EXPECT_EQ(longLabel.height(), shortLabel.sizeHint().height());
}

TEST(StyledButtons, IconButtonIsNamedByItsTitle)
{
    // The accessible name comes from the title. The icon makes the button wider than the text-only
    // toolbar button with the same title.
    ToolbarIconButton button("Export", "magnifyingglass", VeltoraColors::info);
    EXPECT_EQ(button.accessibleName(), QStringLiteral("Export"));
    EXPECT_GT(button.sizeHint().width(), ToolbarTextButton("Export").sizeHint().width());
}

// Keyboard: a button takes focus, shows a ring in the selection colour and clicks on
// Space, Return and Enter.
TEST(StyledButtons, WorkByKeyboardWithAFocusRing)
{
    QWidget window;
    window.setPalette(lightPalette);
    auto *button = new SettingsPrimaryButton("Add Folder", Qt::darkBlue, &window);
    button->setHint("Choose a folder to index for searching");
    window.resize(200, 80);
    window.show();
    window.activateWindow();
    // Focus is given with a Tab reason, as keyboard navigation would give it, and the test then
    // waits for the window to become active.
    button->setFocus(Qt::TabFocusReason);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    ASSERT_TRUE(button->hasFocus());
    EXPECT_EQ(button->focusPolicy(), Qt::StrongFocus);
    EXPECT_EQ(button->accessibleDescription(), QStringLiteral("Choose a folder to index for searching"));

    const QImage focused = button->grab().toImage();
    // Pixel 1 on the middle row sits at the left edge, where the ring shows. A tolerance of 40 per
    // channel allows for blending with the body. After clearFocus the same pixel must no longer
    // match.
    EXPECT_TRUE(near(focused.pixelColor(1, focused.height() / 2), accent, 40));
    button->clearFocus();
    const QImage unfocused = button->grab().toImage();
    EXPECT_FALSE(near(unfocused.pixelColor(1, unfocused.height() / 2), accent, 40));
    // clearFocus above took the focus away, so it is restored before the key clicks.
    button->setFocus(Qt::TabFocusReason);

    QSignalSpy clicks(button, &QAbstractButton::clicked);
    int expected = 0;
    // expected grows by one per key, and each wait asks for equality for up to 60 seconds. A click
    // delivered later through the event loop still counts, and a stray extra click makes a later
    // key fail.
    for (Qt::Key key : {Qt::Key_Space, Qt::Key_Return, Qt::Key_Enter}) {
        QTest::keyClick(button, key);
        ++expected;
        EXPECT_TRUE(QTest::qWaitFor([&] { return clicks.count() == expected; }, 60'000)) << key;
    }
}

// A click on a disclosure or a segment acts and leaves the keyboard focus where it was, so no
// ring shows; Tab reaches it, the ring shows, and Space or an arrow acts on it.
TEST(StyledButtons, DisclosureAndSegmentTakeTheFocusFromTheKeyboardOnly)
{
    struct Case {
        const char *name;
        // Adds the control to the window after its field; a segment comes with a second one.
        std::function<QAbstractButton *(QWidget &, QVBoxLayout &)> add;
        Qt::Key key;
        // What the key did: the control that holds the focus after it, and which is checked.
        std::function<bool(QAbstractButton &)> acted;
    };
    const std::vector<Case> cases {
        {"disclosure",
         [](QWidget &window, QVBoxLayout &column) -> QAbstractButton * {
             // A lone disclosure: the mouse click checks it, so Space afterwards has to uncheck it
             // while keeping the focus.
             auto *disclosure = new DisclosureButton(QStringLiteral("Reset and recovery"), &window);
             column.addWidget(disclosure);
             return disclosure;
         },
         Qt::Key_Space, [](QAbstractButton &control) { return control.hasFocus() && !control.isChecked(); }},
        {"segment",
         [](QWidget &window, QVBoxLayout &column) -> QAbstractButton * {
             // Two segments in one QButtonGroup, which is exclusive by default, so checking Dark
             // unchecks Light. Only the first segment is returned; the check reaches the second
             // through the group at index 1.
             auto *picker = new SegmentedPicker(&window);
             auto *group = new QButtonGroup(picker);
             SegmentButton *first = picker->addSegment(QStringLiteral("Light"));
             group->addButton(first);
             group->addButton(picker->addSegment(QStringLiteral("Dark")));
             column.addWidget(picker);
             return first;
         },
         Qt::Key_Right, [](QAbstractButton &control) {
             const QAbstractButton *next = control.group()->buttons().at(1);
             return next->hasFocus() && next->isChecked() && !control.isChecked();
         }},
    };
    for (const Case &test : cases) {
        SCOPED_TRACE(test.name);
        // Each case gets a new window with the line edit added first, so the control follows it in
        // the tab order.
        QWidget window;
        window.setPalette(lightPalette);
        auto *column = new QVBoxLayout(&window);
        auto *field = new QLineEdit(&window);
        column->addWidget(field);
        QAbstractButton *control = test.add(window, *column);
        window.resize(240, 120);
        window.show();
        window.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
        field->setFocus(Qt::TabFocusReason);
        ASSERT_TRUE(field->hasFocus());

        // The field keeps the focus through the click. The image grabbed now has to match the one
        // taken after clearFocus.
        QTest::mouseClick(control, Qt::LeftButton);
        EXPECT_TRUE(control->isChecked());
        EXPECT_TRUE(field->hasFocus());
        const QImage clicked = control->grab().toImage();
        control->clearFocus();
        const QImage plain = control->grab().toImage();
        EXPECT_TRUE(clicked == plain) << "a ring shows after the click";

        field->setFocus(Qt::TabFocusReason);
        // Tab from the field moves the focus to the control, and the ring now has to make its
        // image differ.
        QTest::keyClick(field, Qt::Key_Tab);
        ASSERT_TRUE(control->hasFocus());
        EXPECT_FALSE(control->grab().toImage() == plain) << "no ring shows after Tab";
        QTest::keyClick(control, test.key);
        EXPECT_TRUE(test.acted(*control));
    }
}

// A cell's colour turns to the selection's text colour only on a selected row of an active
// view, and is the cell's own again when either goes.
TEST(TableCellForeground, SelectedRowOfAnActiveViewTakesTheSelectionTextColour)
{
    QPalette palette = lightPalette;
    // HighlightedText gets a distinct colour so choosing it can be told apart from the cell's own
    // colour.
    palette.setColor(QPalette::Active, QPalette::HighlightedText, QColor(0xff, 0xfe, 0xfd));
    const QColor secondary = VeltoraColors::textSecondary.light;
    const struct {
        bool selected;
        bool active;
        QColor expected;
    } cases[] = {
        {true, true, QColor(0xff, 0xfe, 0xfd)},
        {true, false, secondary},
        {false, true, secondary},
        {false, false, secondary},
    };
    // Only selected and active together give the selection's text colour. The other three
    // combinations give the light variant, because the palette is light.
    for (const auto &c : cases) {
        QStyleOptionViewItem option;
        option.palette = palette;
        option.state = QStyle::State_Enabled;
        option.state.setFlag(QStyle::State_Selected, c.selected);
        option.state.setFlag(QStyle::State_Active, c.active);
        EXPECT_EQ(TableCellForeground::resolved(VeltoraColors::textSecondary, option), c.expected)
            << c.selected << c.active;
    }
    // A default option with the dark palette and no state flags yields the dark variant, so the
    // variant is taken from the palette.
    QStyleOptionViewItem dark;
    dark.palette = darkPalette;
    EXPECT_EQ(TableCellForeground::resolved(VeltoraColors::textSecondary, dark), VeltoraColors::textSecondary.dark);
}
