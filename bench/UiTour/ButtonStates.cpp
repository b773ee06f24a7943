/*
 * Adds a UI-tour page that shows five button looks, one per row, in five states, once for the
 * light and once for the dark appearance. gallery sets the look, builds a TourWindow with a header
 * row and a row name in column 0, and sets each button pressed, disabled, focused or width-capped
 * by its column. Focus rings are captured later by a timer. It waits for the window to become
 * active, focuses each focused-column button in turn to grab it as a picture, then hides those
 * buttons and shows the pictures in their cells.
 */
#include "UiTour/TourWindow.h"
#include "UiTour/UiTour.h"

#include "App/Views/Controls/FilledButton.h"
#include "App/Views/Controls/PreviewFooterButton.h"
#include "App/Views/Controls/ToolbarTextButton.h"

#include <QGridLayout>
#include <QLabel>
#include <QTimer>

namespace {

// One fill shared by the Primary and Sidebar rows.
const QColor primaryFill = QColor::fromRgbF(0.25f, 0.55f, 0.85f);

// Every look in every state it knows, one row per look: at rest, pressed, disabled, with
// keyboard focus, and with a label longer than its room.
std::unique_ptr<QWidget> gallery(const UiTourContext &context, const QString &appearance)
{
    // The look is set before any widget of the page is built.
    context.setLook(QStringLiteral("atlas"), appearance);
    auto window = std::make_unique<TourWindow>(QStringLiteral("Buttons"), QSize(900, 420), VeltoraColors::canvasBackground);
    auto *grid = new QGridLayout(window.get());
    grid->setHorizontalSpacing(24);
    grid->setVerticalSpacing(18);
    const QStringList columns {QStringLiteral("At rest"), QStringLiteral("Pressed"), QStringLiteral("Disabled"),
                               QStringLiteral("Focused"), QStringLiteral("Narrow")};
    // Header labels start at column 1, since column 0 holds the row names.
    for (int column = 0; column < columns.size(); ++column)
        grid->addWidget(new QLabel(columns.at(column)), 0, column + 1, Qt::AlignCenter);

    using Make = std::function<StyledButton *()>;
    const QList<std::pair<QString, Make>> rows {
        {QStringLiteral("Primary"), [] { return new SettingsPrimaryButton(QStringLiteral("Add Folder"), primaryFill); }},
        {QStringLiteral("Sidebar"), [] { return new SidebarActionButton(QStringLiteral("Pause Indexing"), primaryFill); }},
        {QStringLiteral("Toolbar"),
         [] { return new ToolbarIconButton(QStringLiteral("Search"), QStringLiteral("magnifyingglass"), VeltoraColors::info); }},
        {QStringLiteral("Toolbar text"), [] { return new ToolbarTextButton(QStringLiteral("Export")); }},
        {QStringLiteral("Footer"), [] { return new PreviewFooterButton(QStringLiteral("Next Match")); }},
    };
    // A window has one focus widget, so the focused look of each row is drawn on its own
    // while it holds the focus, and stands in its cell as a picture.
    QList<std::pair<StyledButton *, QLabel *>> focused;
    for (int row = 0; row < rows.size(); ++row) {
        grid->addWidget(new QLabel(rows.at(row).first), row + 1, 0);
        for (int column = 0; column < columns.size(); ++column) {
            // A new button for each cell: column 1 pressed, column 2 disabled, column 3 focused,
            // and column 4 capped at 70 pixels so its label overflows.
            StyledButton *button = rows.at(row).second();
            button->setDown(column == 1);
            button->setEnabled(column != 2);
            // The focused column also gets a hidden picture label in the same cell, which later
            // takes the button's place.
            if (column == 3) {
                auto *picture = new QLabel;
                picture->hide();
                grid->addWidget(picture, row + 1, column + 1, Qt::AlignCenter);
                focused.append({button, picture});
            }
            if (column == 4)
                button->setMaximumWidth(70);
            grid->addWidget(button, row + 1, column + 1, Qt::AlignCenter);
        }
    }
    // A stretching empty row below the last one keeps the rows packed at the top.
    grid->setRowStretch(int(rows.size()) + 1, 1);
    TourWindow *raw = window.get();
    // Focus is given once the window is shown and active, so the rings show.
    auto *activation = new QTimer(raw);
    activation->setInterval(50);
    QObject::connect(activation, &QTimer::timeout, raw, [raw, activation, focused] {
        // Every 50 ms it asks for activation again until the window is active, and only then does
        // the capture.
        if (!raw->isActiveWindow()) {
            raw->activateWindow();
            return;
        }
        activation->stop();
        for (const auto &[button, picture] : focused) {
            // Each button is grabbed while it holds focus; moving focus to the next button leaves
            // the earlier pictures as taken.
            button->setFocus(Qt::TabFocusReason);
            picture->setPixmap(button->grab());
        }
        // Focus moves to the window itself, so none of the remaining live buttons draws a focus
        // ring.
        raw->setFocus(Qt::OtherFocusReason);
        for (const auto &[button, picture] : focused) {
            button->hide();
            picture->show();
        }
    });
    activation->start();
    return window;
}

}

void registerButtonStates(UiTour &tour)
{
    // Both appearances are registered under the same name, and each closure keeps its own copy of
    // the appearance.
    for (const QString &appearance : {QStringLiteral("light"), QStringLiteral("dark")})
        tour.add(QStringLiteral("buttons"), appearance,
                 [appearance](const UiTourContext &context) { return gallery(context, appearance); });
}
