/*
 * Registers two states of the searchable text preview, one light and one dark, each showing a long
 * lease with several highlight terms. longLease builds the text. textPreview sets the look, puts a
 * preview in a padded TourWindow, feeds it the text and terms, and waits for the search to finish.
 * It then sends a second input that moves to the next match.
 */
#include "UiTour/TourWindow.h"
#include "UiTour/UiTour.h"

#include "App/Preview/SearchableTextPreview.h"

#include <QTest>
#include <QVBoxLayout>

namespace {

// A lease of many paragraphs, one of them a single line far longer than the view is wide.
QString longLease()
{
    // Each paragraph ends in a blank line, so repeated copies stay separate paragraphs.
    const QString paragraph = QStringLiteral(
        "The Tenant shall pay the rent on the first day of each month. A late payment incurs a fee of five "
        "percent of the monthly rent. The Landlord may end this lease with sixty days' notice; the Tenant may "
        "renew the lease for a further term by notice in writing before the term ends.\n\n");
    QString text = QStringLiteral("RESIDENTIAL LEASE AGREEMENT\n\n");
    // Forty paragraphs follow the title, and the long line comes right after the third (i == 2),
    // so it sits near the top. The phrase is 43 characters, so 2000 repeats give one line of
    // 86,000 characters with no break.
    for (int i = 0; i < 40; ++i) {
        text += paragraph;
        if (i == 2)
            text += QString(QStringLiteral("Payment schedule continues without a break ")).repeated(2000) + "\n\n";
    }
    return text;
}

// The look is set before any widget is built, so the window is created under the chosen
// appearance.
std::unique_ptr<QWidget> textPreview(const UiTourContext &context, const QString &appearance)
{
    context.setLook(QStringLiteral("atlas"), appearance);
    auto window = std::make_unique<TourWindow>(QStringLiteral("Text preview"), QSize(760, 720),
                                               VeltoraColors::tableBackground);
    auto *layout = new QVBoxLayout(window.get());
    layout->setContentsMargins(16, 16, 16, 16);
    // The preview's callback does nothing here.
    auto *preview = new SearchableTextPreview([](qsizetype, std::optional<qsizetype>) {});
    layout->addWidget(preview);
    SearchableTextPreviewInput input;
    input.fallbackText = longLease();
    input.searchQuery = QStringLiteral("lease");
    input.highlightTerms = {QStringLiteral("rent"), QStringLiteral("tenant"), QStringLiteral("notice"),
                            QStringLiteral("payment"), QStringLiteral("term"), QStringLiteral("landlord"),
                            QStringLiteral("month")};
    input.zoomLevel = 1.0;
    preview->setInput(input);
    // The wait gives up after 60,000 ms with only a warning, and the window is still returned and
    // drawn.
    if (!QTest::qWaitFor([preview] { return !preview->isSearching(); }, 60'000))
        qWarning("The text preview's search did not end within a minute.");
    // On the second match, so the current one stands out from the others.
    input.navigationAction = PreviewNavigationAction::next;
    input.commandVersion = 1;
    preview->setInput(input);
    return window;
}

}

void registerTextPreviewStates(UiTour &tour)
{
    // This gives the states text-preview-long-highlights-light and
    // text-preview-long-highlights-dark. Each lambda captures its own copy of appearance.
    for (const QString &appearance : {QStringLiteral("light"), QStringLiteral("dark")}) {
        tour.add(QStringLiteral("text-preview"), QStringLiteral("long-highlights-") + appearance,
                 [appearance](const UiTourContext &context) { return textPreview(context, appearance); });
    }
}
