/*
 * Registers the status strip's tour states: indexing, a stored error, the issue and OCR popovers,
 * searching while indexing, and a narrow window, in light and dark where listed. strip() puts the
 * view at the bottom of a window of the given width. It feeds the view a health record, optional
 * search progress and fixed counts, and a 400 ms timer opens the chosen popover.
 * issueBackOnActivation drives one state through a sequence of health changes and window
 * activations. It checks each step and warns when one fails, but still returns the window.
 */
#include "UiTour/TourWindow.h"
#include "UiTour/UiTour.h"

#include "App/Views/Status/IssueDetailsPopover.h"
#include "App/Views/Status/StatusStripView.h"

#include <QDateTime>
#include <QTest>
#include <QTimer>
#include <QVBoxLayout>

namespace {

// Selects which popover, if any, strip() opens after its delay.
enum class Popover { none, issue, ocr };

// The strip along the bottom of a window the width of a main window; a popover opens once
// the window is on screen, above the control it explains.
std::unique_ptr<QWidget> strip(const UiTourContext &context, const QString &appearance, const IndexHealth &health,
                               const std::optional<SearchProgressState> &search, int width, Popover popover)
{
    context.setLook(QStringLiteral("atlas"), appearance);
    auto window = std::make_unique<TourWindow>(QStringLiteral("Status"), QSize(width, 360),
                                               VeltoraColors::tableBackground);
    auto *layout = new QVBoxLayout(window.get());
    layout->setContentsMargins(0, 0, 0, 0);
    // The stretch above the view pushes the strip to the bottom of the 360-high window.
    layout->addStretch();
    auto *view = new StatusStripView(window.get());
    view->setHealth(health);
    view->setMailMessageCount(2);
    view->setVisibleResultCount(200);
    view->setSearchProgress(search);
    view->setOnShowConsole([] {});
    layout->addWidget(view);
    if (popover != Popover::none) {
        // The view is the timer's context, so nothing opens if the view is gone first. Any value
        // other than issue opens the OCR details.
        QTimer::singleShot(400, view, [view, popover] {
            if (popover == Popover::issue)
                view->setShowingIssue(true);
            else
                view->setShowingOCRDetails(true);
        });
    }
    return window;
}

IndexHealth indexing()
{
    IndexHealth health;
    // The current scan has 40 completed of 250, with three extractor failures alongside.
    health.indexedDocumentCount = 1234;
    health.isIndexing = true;
    health.currentScanCompleted = 40;
    health.currentScanTotal = 250;
    health.extractorFailures = 3;
    return health;
}

IndexHealth troubled()
{
    IndexHealth health;
    health.indexedDocumentCount = 1234;
    health.extractorFailures = 12;
    health.pendingDeepOCR = 3;
    // Set one hour before the build, so the age of the last scan is the same whenever the tour
    // runs.
    health.lastScanAt = double(QDateTime::currentSecsSinceEpoch() - 3600);
    health.lastError = QStringLiteral(
        "Failed to write batch: database or disk is full (while indexing /home/anna/Projects/2026 Quarterly Budget "
        "Review and Forecast Materials (final)/Appendix C - Regional Spending Tables.xlsx). Free some space on the "
        "disk that holds the index, then use Reindex Now. The index keeps every document written before this batch; "
        "nothing already searchable was lost. If the disk is not full, the index file may be damaged: Settings can "
        "check it and rebuild it from the indexed locations. Earlier attempts: 3 retries over 12 minutes, each "
        "ending with the same error from SQLite (code 13, SQLITE_FULL).");
    return health;
}

// The issue popover the person opened, withheld when its control came back while another
// window was the active one, and shown once the strip's window is active again.
std::unique_ptr<QWidget> issueBackOnActivation(const UiTourContext &context, const QString &appearance)
{
    // Built with no popover, because the steps below open it themselves.
    std::unique_ptr<QWidget> window = strip(context, appearance, troubled(), std::nullopt, 1100, Popover::none);
    auto *view = window->findChild<StatusStripView *>();
    QWidget *control = view->findChild<QWidget *>(QStringLiteral("status.issue"));
    const auto activate = [](QWidget *target) {
        target->activateWindow();
        if (!QTest::qWaitForWindowActive(target))
            qWarning("The window %s did not become active.", qPrintable(target->windowTitle()));
    };
    // Placed before it is shown: the popover opens beside its control where the window stands.
    window->move(0, 0);
    window->show();
    // Each failed wait only warns, so the sequence continues and the window is still returned.
    if (!QTest::qWaitForWindowExposed(window.get()))
        qWarning("The status window was not shown.");
    activate(window.get());
    if (!QTest::qWaitFor([control] { return control->isVisible(); }))
        qWarning("The issue control did not show.");
    // The popover is opened while the error is present. Clearing the error should then hide the
    // control while the popover stays marked as showing.
    view->setShowingIssue(true);
    IndexHealth withoutError = troubled();
    withoutError.lastError.reset();
    view->setHealth(withoutError);
    if (!QTest::qWaitFor([control] { return !control->isVisible(); }))
        qWarning("The issue control stayed with no error to show.");
    if (!view->showingIssue())
        qWarning("The issue popover was dismissed, not withdrawn with its control.");
    {
        // A second window to the right of the strip's window is made active so the strip's window
        // is not. It is destroyed at the end of this block.
        QWidget elsewhere;
        elsewhere.setWindowTitle(QStringLiteral("Elsewhere"));
        elsewhere.setGeometry(1200, 0, 300, 200);
        elsewhere.show();
        activate(&elsewhere);
        view->setHealth(troubled());
        // The refresh that shows the control decides on the popover too.
        if (!QTest::qWaitFor([control] { return control->isVisible(); }))
            qWarning("The issue control did not come back with the error.");
        // With the control back but another window active, the popover must stay hidden.
        if (view->issueDetails()->isVisible())
            qWarning("The issue popover showed while another window was active.");
    }
    // Once the strip's window is active again, the popover that was withheld above is expected to
    // appear.
    activate(window.get());
    if (!QTest::qWaitFor([view] { return view->issueDetails()->isVisible(); }))
        qWarning("The issue popover did not come back with its window active.");
    return window;
}

IndexHealth awaitingOCR()
{
    IndexHealth health;
    health.indexedDocumentCount = 1234;
    health.pendingDeepOCR = 1;
    // The one pending document's progress, given with a long file name.
    health.ocrProgress = OCRProgress {QStringLiteral("Scanned Contract 2019 - signed copy with all exhibits.pdf"), 12, 40};
    return health;
}

}

void registerStatusStripStates(UiTour &tour)
{
    // Captured by value by the two states that show searching.
    const SearchProgressState searching {QStringLiteral("Searching"), QStringLiteral("Ranking 180 matching documents"),
                                         QStringLiteral("magnifyingglass"), 0.62};
    for (const QString &appearance : {QStringLiteral("light"), QStringLiteral("dark")}) {
        tour.add(QStringLiteral("status"), QStringLiteral("indexing-") + appearance,
                 [appearance](const UiTourContext &context) {
                     return strip(context, appearance, indexing(), std::nullopt, 1100, Popover::none);
                 });
        tour.add(QStringLiteral("status"), QStringLiteral("error-") + appearance,
                 [appearance](const UiTourContext &context) {
                     return strip(context, appearance, troubled(), std::nullopt, 1100, Popover::none);
                 });
        tour.add(QStringLiteral("status"), QStringLiteral("issue-popover-") + appearance,
                 [appearance](const UiTourContext &context) {
                     return strip(context, appearance, troubled(), std::nullopt, 1100, Popover::issue);
                 });
        tour.add(QStringLiteral("status"), QStringLiteral("issue-popover-after-activation-") + appearance,
                 [appearance](const UiTourContext &context) { return issueBackOnActivation(context, appearance); });
        tour.add(QStringLiteral("status"), QStringLiteral("ocr-popover-") + appearance,
                 [appearance](const UiTourContext &context) {
                     return strip(context, appearance, awaitingOCR(), std::nullopt, 1100, Popover::ocr);
                 });
    }
    tour.add(QStringLiteral("status"), QStringLiteral("searching-while-indexing-dark"),
             [searching](const UiTourContext &context) {
                 IndexHealth health = indexing();
                 // The scan total is zero while indexing, shown next to a search in a 1300-wide
                 // window.
                 health.currentScanTotal = 0;
                 return strip(context, QStringLiteral("dark"), health, searching, 1300, Popover::none);
             });
    tour.add(QStringLiteral("status"), QStringLiteral("narrow-light"), [searching](const UiTourContext &context) {
        // 760 wide, and it has to fit both indexing and searching.
        return strip(context, QStringLiteral("light"), indexing(), searching, 760, Popover::none);
    });
}
