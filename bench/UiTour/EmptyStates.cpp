/*
 * Registers the empty-state screens. Each is a window with a title, size and background, holding
 * one empty-state view with a heading and a line of guidance. The states vary the text, appearance
 * and size, so the same view is seen with short and long messages in wide and narrow windows.
 */
#include "UiTour/TourWindow.h"
#include "UiTour/UiTour.h"

#include "App/Views/Results/DesktopEmptyStateView.h"

#include <QVBoxLayout>

namespace {

std::unique_ptr<QWidget> emptyState(const UiTourContext &context, const QString &appearance, const QString &title,
                                    const QString &subtitle, QSize size, const AdaptiveColor &background)
{
    context.setLook(QStringLiteral("atlas"), appearance);
    auto window = std::make_unique<TourWindow>(title, size, background);
    // This layout keeps its default margins, so the view sits inset from the window's edge.
    auto *layout = new QVBoxLayout(window.get());
    layout->addWidget(new DesktopEmptyStateView(title, subtitle));
    return window;
}

const QString noIndexTitle = QStringLiteral("No index configured yet");
const QString noIndexSubtitle = QStringLiteral("Use Add Folder to choose the files you want to search.");
const QString noResultsTitle = QStringLiteral("No results for this view");
// The longest text of the set, so its state gets the widest window, 1200 pixels.
const QString noResultsSubtitle =
    QStringLiteral("No documents match \"quarterly budget review 2019\". Try fewer or different words, or remove "
                   "the filters of the sidebar and the date menu.");
const QString previewTitle = QStringLiteral("Select a result to preview");
const QString previewSubtitle =
    QStringLiteral("Choose a file to read its preview, see matching passages, and find text inside it.");

}

void registerEmptyStates(UiTour &tour)
{
    for (const QString &appearance : {QStringLiteral("light"), QStringLiteral("dark")}) {
        tour.add(QStringLiteral("empty"), QStringLiteral("no-index-") + appearance,
                 [appearance](const UiTourContext &context) {
                     return emptyState(context, appearance, noIndexTitle, noIndexSubtitle, QSize(900, 560),
                                       VeltoraColors::tableBackground);
                 });
    }
    // Dark only, at 1200 by 560, so the long subtitle has room across the window.
    tour.add(QStringLiteral("empty"), QStringLiteral("no-results-dark"), [](const UiTourContext &context) {
        return emptyState(context, QStringLiteral("dark"), noResultsTitle, noResultsSubtitle, QSize(1200, 560),
                          VeltoraColors::tableBackground);
    });
    tour.add(QStringLiteral("empty"), QStringLiteral("preview-light"), [](const UiTourContext &context) {
        return emptyState(context, QStringLiteral("light"), previewTitle, previewSubtitle, QSize(520, 640),
                          VeltoraColors::tableBackground);
    });
    // The preview text again at 260 pixels wide, half the 520 of the light preview state, to show
    // the heading and subtitle in a narrow window.
    tour.add(QStringLiteral("empty"), QStringLiteral("narrow-dark"), [](const UiTourContext &context) {
        return emptyState(context, QStringLiteral("dark"), previewTitle, previewSubtitle, QSize(260, 520),
                          VeltoraColors::tableBackground);
    });
}
