/*
 * Registers the debug console's tour states. Each state builds a fresh panel, applies the
 * requested appearance, fills a console of its own with sample lines or leaves it empty, and sizes
 * the panel. The console is parented to the panel, so the console and the view over it go away
 * with the widget the tour receives.
 */
#include "UiTour/UiTour.h"
#include "UiTour/UiTourFixture.h"

#include "App/Views/Console/DebugConsoleView.h"
#include "Support/DebugConsole.h"

#include <QVBoxLayout>

namespace {

// The panel over a console of its own, which goes with it.
std::unique_ptr<QWidget> consolePanel(const UiTourContext &context, const QString &appearance, QSize size,
                                      int extraLines)
{
    context.setLook(QStringLiteral("atlas"), appearance);
    auto panel = std::make_unique<QWidget>();
    auto *console = new DebugConsole(nullptr, context.preferences, panel.get());
    // With zero extra lines nothing is logged, which gives the empty state. Otherwise the
    // fixture's lines come first, then one long error, then the numbered lines.
    if (extraLines > 0) {
        UiTourFixture::logConsoleLines(*console);
        console->log(QStringLiteral("Could not read ") + context.fixture.rootPath
                         + QStringLiteral("/Scans/Damaged scan.pdf: The PDF file is damaged and could not be opened, "
                                          "and no text could be recognised on any of its pages."),
                     DebugLogLevel::error);
        for (int line = 0; line < extraLines; ++line) {
            const DebugLogLevel level = line % 7 == 3 ? DebugLogLevel::warning
                : line % 5 == 0                        ? DebugLogLevel::success
                                                       : DebugLogLevel::info;
            console->log(QStringLiteral("Indexed %1 of %2 files in %3/Reports").arg(line + 1).arg(extraLines)
                             .arg(context.fixture.rootPath),
                         level);
        }
    }
    auto *layout = new QVBoxLayout(panel.get());
    // Zero margins let the console view fill the whole panel at the size set below.
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(new DebugConsoleView(console, panel.get()));
    panel->resize(size);
    panel->setWindowTitle(QStringLiteral("Debug Console"));
    return panel;
}

}

void registerConsoleStates(UiTour &tour)
{
    for (const QString &appearance : {QStringLiteral("light"), QStringLiteral("dark")}) {
        tour.add(QStringLiteral("console"), QStringLiteral("empty-") + appearance,
                 [appearance](const UiTourContext &context) {
                     return consolePanel(context, appearance, QSize(900, 260), 0);
                 });
        tour.add(QStringLiteral("console"), QStringLiteral("full-") + appearance,
                 [appearance](const UiTourContext &context) {
                     return consolePanel(context, appearance, QSize(900, 320), 40);
                 });
    }
    // Same forty lines as the full states, but only 380 pixels wide, well under the other states'
    // 900.
    tour.add(QStringLiteral("console"), QStringLiteral("narrow-dark"), [](const UiTourContext &context) {
        return consolePanel(context, QStringLiteral("dark"), QSize(380, 320), 40);
    });
}
