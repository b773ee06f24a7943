/*
 * Exercises the status strip: the counts and activity it shows left to right, its progress bars
 * and percentages, the badges that open failed-file and OCR details, and the issue and OCR
 * popovers. The strip refreshes on a throttle whose sleeps ManualWakes holds, so each test sets
 * health, counts or search progress, then settles to fire every wake and flush layout before
 * reading labels. A popover's showing flag stays set while it is hidden with its control; the
 * popover returns with the control only while its window is active, or when opened directly.
 */
#include "App/Views/Status/IssueDetailsPopover.h"
#include "App/Views/Status/LinearProgressBar.h"
#include "App/Views/Status/OCRDetailsPopover.h"
#include "App/Views/Status/StatusStripView.h"
#include "Model/LocalizedDateText.h"
#include "Support/ManualWakes.h"

#include <QAbstractButton>
#include <QApplication>
#include <QClipboard>
#include <QLabel>
#include <QMainWindow>
#include <QMimeData>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>

namespace {

// Lets the refresh interval pass, so that every change so far shows, and lays it out.
void settleStrip(ManualWakes &wakes)
{
    // Firing every pending wake ends the throttle's interval, so the strip refreshes.
    wakes.fireAll();
    // A layout pass can post further layout requests, so a few rounds are flushed to reach a
    // settled layout.
    for (int round = 0; round < 3; ++round)
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
}

// A strip shown in a window of its own, on a clock the test moves on.
struct StripFixture {
    ManualWakes wakes;
    // wakes is declared first, so its sleep exists when the strip is built, and the strip is
    // destroyed before it.
    StatusStripView strip {nullptr, wakes.sleep()};

    StripFixture()
    {
        // A wide strip at the height the view declares, shown as a window of its own.
        strip.resize(1500, StatusStripView::stripHeight);
        strip.show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&strip));
    }

    void settle() { settleStrip(wakes); }
};

// The texts a person reads along a widget, left to right (top to bottom in a popover).
QStringList visibleTexts(const QWidget &root, bool byRows = false)
{
    QList<QLabel *> labels;
    // isVisibleTo the root ignores whether the root itself is on screen but skips labels inside
    // hidden parts; empty labels are skipped too.
    for (QLabel *label : root.findChildren<QLabel *>()) {
        if (label->isVisibleTo(&root) && !label->text().isEmpty())
            labels.append(label);
    }
    std::sort(labels.begin(), labels.end(), [&](QLabel *a, QLabel *b) {
        const QPoint first = a->mapTo(&root, QPoint(0, 0));
        const QPoint second = b->mapTo(&root, QPoint(0, 0));
        // Positions are mapped into the root, so labels in different containers compare; only
        // labels count, not button texts.
        return byRows ? first.y() < second.y() : first.x() < second.x();
    });
    QStringList texts;
    for (const QLabel *label : labels)
        texts.append(label->text());
    return texts;
}

// The numeric date and the time of day, without seconds.
QString lastScanText(double seconds)
{
    // Formatted through LocalizedDateText at run time, so the expectation follows the current
    // locale rather than a fixed string.
    return QStringLiteral("Last scan ")
        + LocalizedDateText::text(seconds, LocalizedDateText::DateStyle::numeric,
                                  LocalizedDateText::TimeStyle::hoursAndMinutes);
}

SearchProgressState progress(const QString &title, const QString &detail, std::optional<double> fraction)
{
    // Every search in these tests uses the same symbol; only title, detail and fraction vary.
    return {title, detail, QStringLiteral("magnifyingglass"), fraction};
}

TEST(StatusStripView, ShowsWhatTheIndexAndTheSearchAreDoingInOrder)
{
    IndexHealth counted;
    counted.indexedDocumentCount = 1234;
    counted.extractorFailures = 3;
    counted.pendingDeepOCR = 3;
    IndexHealth ones;
    ones.indexedDocumentCount = 1;
    ones.extractorFailures = 1;
    ones.pendingDeepOCR = 1;
    IndexHealth starting;
    starting.indexedDocumentCount = 10;
    starting.isIndexing = true;
    IndexHealth scanning = starting;
    scanning.currentScanCompleted = 40;
    scanning.currentScanTotal = 250;
    IndexHealth idle;
    idle.indexedDocumentCount = 7;
    idle.lastScanAt = 1'765'000'000;
    idle.ocrProgress = OCRProgress {QStringLiteral("scan.pdf"), 3, 12};
    // Idle health carries a duplicate check, an OCR page and a last scan at once; the cases
    // derived from it remove them one by one to show their priority.
    idle.duplicateVerificationFile = QStringLiteral("/home/user/a.pdf");
    IndexHealth ocrAndScan = idle;
    ocrAndScan.duplicateVerificationFile.reset();
    IndexHealth scanOnly = ocrAndScan;
    scanOnly.ocrProgress.reset();
    IndexHealth issue;
    // An error that is set but empty still counts as an issue.
    issue.lastError = QString();
    issue.deferredOnlineOnly = 5;

    struct Case {
        const char *name;
        IndexHealth health;
        // Mail and visible-result counts; a zero hides each from the strip.
        qint64 mail;
        qint64 shown;
        std::optional<SearchProgressState> search;
        QStringList texts;
    };
    // Cases show the pieces in reading order: counts with singular or plural words and no digit
    // grouping, zero counts hidden, a scan as Indexing… until its total is known, then
    // completed/total; a search as its detail or else its title with a truncated percentage, ahead
    // of the scan and hiding idle text; and idle text as identical files, else the OCR page, else
    // the last scan.
    const std::vector<Case> cases {
        {"nothing yet", IndexHealth::empty, 0, 0, std::nullopt, {"0", "indexed"}},
        {"counts of one", ones, 1, 1, std::nullopt,
         {"1", "indexed", "1", "email", "1", "shown", "1", "failed", "1", "file awaiting OCR"}},
        {"larger counts, without grouping", counted, 2, 200, std::nullopt,
         {"1234", "indexed", "2", "emails", "200", "shown", "3", "failed", "3", "files awaiting OCR"}},
        {"a scan before its files are counted", starting, 0, 0, std::nullopt, {"10", "indexed", "Indexing\u2026"}},
        {"a scan of 250 files", scanning, 0, 0, std::nullopt, {"10", "indexed", "40/250"}},
        {"a search whose title is empty is no search", scanOnly, 0, 0, progress({}, "Reading", 0.5),
         {"7", "indexed", lastScanText(1'765'000'000)}},
        {"a search without detail shows its title", IndexHealth::empty, 0, 0, progress("Searching", {}, 0.999),
         {"0", "indexed", "Searching", "99%"}},
        {"a search's detail goes before its title", IndexHealth::empty, 0, 0,
         progress("Searching", "Ranking 40 documents", std::nullopt), {"0", "indexed", "Ranking 40 documents"}},
        {"a finished search", IndexHealth::empty, 0, 0, progress("Searching", {}, 1.0),
         {"0", "indexed", "Searching", "100%"}},
        {"a search just begun", IndexHealth::empty, 0, 0, progress("Searching", {}, 0.0),
         {"0", "indexed", "Searching", "0%"}},
        {"a search during a scan", scanning, 0, 0, progress("Searching", {}, 0.5),
         {"10", "indexed", "Searching", "50%", "40/250"}},
        {"a search hides what an idle index would show", idle, 0, 0, progress("Searching", {}, 0.25),
         {"7", "indexed", "Searching", "25%"}},
        {"identical files go first", idle, 0, 0, std::nullopt,
         {"7", "indexed", "Checking identical files\u2026"}},
        {"then the OCR page", ocrAndScan, 0, 0, std::nullopt, {"7", "indexed", "OCR: page 3/12"}},
        {"then the last scan", scanOnly, 0, 0, std::nullopt, {"7", "indexed", lastScanText(1'765'000'000)}},
        {"an empty error still offers its details; online-only files never show", issue, 0, 0, std::nullopt,
         {"0", "indexed", "Indexing issue \u2014 Details"}},
    };
    for (const Case &test : cases) {
        // Each case uses a fresh strip, so nothing carries over between cases.
        StripFixture fixture;
        // All four inputs are set before settling, so one refresh shows only their final state.
        fixture.strip.setHealth(test.health);
        fixture.strip.setMailMessageCount(test.mail);
        fixture.strip.setVisibleResultCount(test.shown);
        fixture.strip.setSearchProgress(test.search);
        fixture.settle();
        EXPECT_EQ(visibleTexts(fixture.strip), test.texts) << test.name;
    }
}

TEST(StatusStripView, DrawsTheProgressOfTheScanAndTheSearch)
{
    StripFixture fixture;
    IndexHealth health;
    health.isIndexing = true;
    health.currentScanCompleted = 40;
    health.currentScanTotal = 250;
    fixture.strip.setHealth(health);
    fixture.strip.setSearchProgress(progress("Searching", {}, 0.999));
    fixture.settle();
    QList<LinearProgressBar *> bars = fixture.strip.findChildren<LinearProgressBar *>();
    // Sorted left to right: the search bar comes before the scan bar.
    std::sort(bars.begin(), bars.end(), [&](auto *a, auto *b) {
        return a->mapTo(&fixture.strip, QPoint()).x() < b->mapTo(&fixture.strip, QPoint()).x();
    });
    // Both bars show at once because a scan and a search are both running.
    ASSERT_EQ(bars.size(), 2);
    EXPECT_TRUE(bars[0]->isVisible() && bars[1]->isVisible());
    EXPECT_DOUBLE_EQ(bars[0]->fraction(), 0.999);
    // The scan bar's fraction is completed over total, 40/250 = 0.16.
    EXPECT_DOUBLE_EQ(bars[1]->fraction(), 0.16);
    EXPECT_EQ(bars[0]->width(), 90);
    EXPECT_EQ(bars[1]->width(), 100);
    EXPECT_EQ(fixture.strip.height(), 30);
}

TEST(StatusStripView, PercentagesAreTruncatedAndNoneForFractionsOutOfRange)
{
    struct Case {
        double fraction;
        std::optional<qint64> percent;
    };
    // The percentage is the fraction times 100, truncated toward zero: 0.999 gives 99 and -0.005
    // gives 0 rather than -1. NaN, infinity and ±1e17 give none; 1e17 times 100 is 1e19, beyond
    // qint64's maximum of about 9.2e18.
    const std::vector<Case> cases {
        {0.999, 99},
        {0.5, 50},
        {1.0, 100},
        {0.0, 0},
        {-0.005, 0},
        {std::numeric_limits<double>::quiet_NaN(), std::nullopt},
        {std::numeric_limits<double>::infinity(), std::nullopt},
        {1e17, std::nullopt},
        {-1e17, std::nullopt},
    };
    for (const Case &test : cases)
        EXPECT_EQ(StatusStripView::percentage(test.fraction), test.percent) << test.fraction;

    // A fraction without a percentage shows the spinner and stops nothing.
    StripFixture fixture;
    fixture.strip.setSearchProgress(progress("Searching", {}, std::numeric_limits<double>::quiet_NaN()));
    fixture.settle();
    // Only the title shows, with no percentage label.
    EXPECT_EQ(visibleTexts(fixture.strip), QStringList({"0", "indexed", "Searching"}));
}

TEST(StatusStripView, BadgesNameWhatTheyOpen)
{
    struct Case {
        qint64 count;
        QString failed;
        QString ocr;
    };
    // The failed badge's name keeps the plural at both 1 and 3, while the OCR badge's switches
    // between file and files.
    const std::vector<Case> cases {
        {1, "Show 1 failed files", "OCR details: 1 file awaiting OCR"},
        {3, "Show 3 failed files", "OCR details: 3 files awaiting OCR"},
    };
    for (const Case &test : cases) {
        StripFixture fixture;
        IndexHealth health;
        health.extractorFailures = test.count;
        health.pendingDeepOCR = test.count;
        fixture.strip.setHealth(health);
        fixture.settle();
        const auto *failed = fixture.strip.findChild<QAbstractButton *>(QStringLiteral("status.failed.button"));
        EXPECT_EQ(failed->accessibleName(), test.failed);
        EXPECT_EQ(failed->accessibleDescription(), QStringLiteral("Opens a window listing files that failed to index"));
        EXPECT_EQ(failed->cursor().shape(), Qt::PointingHandCursor);
        EXPECT_EQ(fixture.strip.findChild<QAbstractButton *>(QStringLiteral("status.ocr.button"))->accessibleName(),
                  test.ocr);
    }
}

TEST(StatusStripView, TheFailedFilesBadgeRunsItsActionWhenItHasOne)
{
    StripFixture fixture;
    IndexHealth health;
    health.extractorFailures = 2;
    fixture.strip.setHealth(health);
    fixture.settle();
    auto *badge = fixture.strip.findChild<QAbstractButton *>(QStringLiteral("status.failed.button"));
    // A click before any action is set must do nothing; shown is only counted from here on.
    QTest::mouseClick(badge, Qt::LeftButton);
    int shown = 0;
    fixture.strip.setOnShowFailedFiles([&shown] { ++shown; });
    QTest::mouseClick(badge, Qt::LeftButton);
    EXPECT_EQ(shown, 1);
    badge->setFocus();
    // Space on the focused badge runs the action too.
    QTest::keyClick(badge, Qt::Key_Space);
    EXPECT_EQ(shown, 2);
}

TEST(StatusStripView, TheIssueDetailsShowTheWholeErrorAndCopyIt)
{
    // Forty repeats make an error long enough to need scrolling in the details.
    const QString longError = QStringLiteral("The index could not be written: ").repeated(40);
    struct Case {
        const char *name;
        QString error;
        bool console;
        QStringList buttons;
        bool scrolls;
    };
    const std::vector<Case> cases {
        {"with a console", QStringLiteral("Disk full while writing /home/user/index."), true,
         {"Copy error", "Show Console", "Close"}, false},
        {"without a console", QStringLiteral("Disk full."), false, {"Copy error", "Close"}, false},
        {"a long error", longError, false, {"Copy error", "Close"}, true},
    };
    for (const Case &test : cases) {
        StripFixture fixture;
        int consoles = 0;
        // Without a console action, the details offer no Show Console button.
        if (test.console)
            fixture.strip.setOnShowConsole([&consoles] { ++consoles; });
        IndexHealth health;
        health.lastError = test.error;
        fixture.strip.setHealth(health);
        fixture.settle();
        auto *issue = fixture.strip.findChild<QAbstractButton *>(QStringLiteral("status.issue"));
        // The issue control's tooltip carries the whole error; its accessible name says what
        // clicking it does.
        EXPECT_EQ(issue->toolTip(), test.error) << test.name;
        EXPECT_EQ(issue->accessibleName(), QStringLiteral("Show indexing issue details"));
        QTest::mouseClick(issue, Qt::LeftButton);
        EXPECT_TRUE(fixture.strip.showingIssue()) << test.name;
        IssueDetailsPopover *popover = fixture.strip.issueDetails();
        ASSERT_TRUE(popover->isVisible()) << test.name;
        EXPECT_EQ(popover->width(), 440);
        EXPECT_EQ(visibleTexts(*popover, true),
                  QStringList({"Indexing issue", test.error,
                               "This is separate from the failed-file count. The console may contain more context."}))
            << test.name;
        QStringList buttons;
        // Only buttons visible in the popover count, so Show Console appears only when a console
        // action was set.
        for (const QPushButton *button : popover->findChildren<QPushButton *>()) {
            if (button->isVisibleTo(popover))
                buttons.append(button->text());
        }
        EXPECT_EQ(buttons, test.buttons) << test.name;
        const auto *area = popover->findChild<QScrollArea *>(QStringLiteral("status.issueDetails.scroll"));
        // The popover is 440 wide and its error area at most 160 high; only the long error
        // scrolls.
        EXPECT_LE(area->height(), 160) << test.name;
        EXPECT_EQ(area->verticalScrollBar()->maximum() > 0, test.scrolls) << test.name;

        // The clipboard holds the error and nothing else, whatever it held before.
        auto *earlier = new QMimeData;
        earlier->setHtml(QStringLiteral("<b>earlier</b>"));
        earlier->setUrls({QUrl(QStringLiteral("file:///tmp/earlier.txt"))});
        // The clipboard takes ownership of earlier, which carries HTML and URLs besides anything
        // else.
        QGuiApplication::clipboard()->setMimeData(earlier);
        popover->findChild<QPushButton *>(QStringLiteral("status.issueDetails.copy"))->click();
        const QMimeData *copied = QGuiApplication::clipboard()->mimeData();
        EXPECT_EQ(copied->text(), test.error) << test.name;
        EXPECT_FALSE(copied->hasHtml()) << test.name;
        EXPECT_FALSE(copied->hasUrls()) << test.name;
        EXPECT_TRUE(popover->isVisible()) << test.name << ": copying keeps the details open";

        if (test.console) {
            // Show Console runs the action once and closes the details as Close does.
            popover->findChild<QPushButton *>(QStringLiteral("status.issueDetails.showConsole"))->click();
            EXPECT_EQ(consoles, 1);
        } else {
            popover->findChild<QPushButton *>(QStringLiteral("status.issueDetails.close"))->click();
        }
        // Either way out clears the flag as well as hiding the popover.
        EXPECT_FALSE(fixture.strip.showingIssue()) << test.name;
        EXPECT_FALSE(popover->isVisible()) << test.name;
    }
}

TEST(StatusStripView, ADismissedPopoverClearsItsFlagAndAnOpenOneFollowsTheHealth)
{
    StripFixture fixture;
    IndexHealth health;
    health.lastError = QStringLiteral("First problem.");
    fixture.strip.setHealth(health);
    fixture.settle();
    // Setting the flag opens the popover without a click.
    fixture.strip.setShowingIssue(true);
    IssueDetailsPopover *popover = fixture.strip.issueDetails();
    ASSERT_TRUE(popover->isVisible());

    health.lastError = QStringLiteral("Second problem.");
    // A new error while the popover is open updates it in place rather than closing it.
    fixture.strip.setHealth(health);
    fixture.settle();
    EXPECT_TRUE(popover->isVisible());
    EXPECT_EQ(popover->error(), QStringLiteral("Second problem."));

    // A click outside closes a popup.
    popover->close();
    // close() stands in for that click and must clear the flag the strip holds.
    EXPECT_FALSE(fixture.strip.showingIssue());
}

// Each detail popover with the health that shows its control.
struct PopoverCase {
    const char *name;
    IndexHealth withControl;
    // open sets the popover's flag, showing reads it and popover returns the widget, so both
    // popovers run through the same steps.
    std::function<void(StatusStripView &)> open;
    std::function<bool(const StatusStripView &)> showing;
    std::function<QWidget *(const StatusStripView &)> popover;
    // The object name of the control that opens it.
    const char *control;
};

std::vector<PopoverCase> popoverCases()
{
    // Minimal health that shows each control: an error for the issue button, waiting files for the
    // OCR badge.
    IndexHealth withError;
    withError.lastError = QStringLiteral("A problem.");
    IndexHealth withWaitingFiles;
    withWaitingFiles.pendingDeepOCR = 2;
    return {
        {"issue details", withError, [](StatusStripView &strip) { strip.setShowingIssue(true); },
         [](const StatusStripView &strip) { return strip.showingIssue(); },
         [](const StatusStripView &strip) -> QWidget * { return strip.issueDetails(); }, "status.issue"},
        {"OCR details", withWaitingFiles, [](StatusStripView &strip) { strip.setShowingOCRDetails(true); },
         [](const StatusStripView &strip) { return strip.showingOCRDetails(); },
         [](const StatusStripView &strip) -> QWidget * { return strip.ocrDetails(); }, "status.ocr.button"},
    };
}

// Opens the popover and lets the window system's answer to the popup's show arrive, as it does
// long before its control can go away.
void openPopover(const PopoverCase &test, StatusStripView &strip)
{
    test.open(strip);
    ASSERT_TRUE(test.popover(strip)->isVisible()) << test.name;
    QCoreApplication::processEvents();
}

TEST(StatusStripView, APopoverHiddenWithItsControlComesBackWithIt)
{
    // Each case runs for both popovers, each with a fresh strip.
    for (const PopoverCase &test : popoverCases()) {
        StripFixture fixture;
        fixture.strip.setHealth(test.withControl);
        fixture.settle();
        ASSERT_NO_FATAL_FAILURE(openPopover(test, fixture.strip));

        // Empty health hides the control, and the popover goes with it, yet its flag stays set.
        fixture.strip.setHealth(IndexHealth());
        fixture.settle();
        EXPECT_FALSE(test.popover(fixture.strip)->isVisible()) << test.name;
        EXPECT_TRUE(test.showing(fixture.strip)) << test.name;

        // Restoring the control shows the popover again with no new request.
        fixture.strip.setHealth(test.withControl);
        fixture.settle();
        EXPECT_TRUE(test.popover(fixture.strip)->isVisible()) << test.name;
        EXPECT_TRUE(test.showing(fixture.strip)) << test.name;
    }
}

// The strip where the application places it: made on its own, laid out at the foot of the
// window's content, which reaches its top-level window only after that.
struct WindowedStripFixture {
    ManualWakes wakes;
    QMainWindow window;
    // The layout reparents it into content, so the window deletes it; wakes, declared first, is
    // destroyed last.
    StatusStripView *strip = new StatusStripView(nullptr, wakes.sleep());

    WindowedStripFixture()
    {
        auto *content = new QWidget;
        auto *stack = new QVBoxLayout(content);
        // No margins, and the stretch above pushes the strip to the foot of the content.
        stack->setContentsMargins(0, 0, 0, 0);
        stack->addStretch(1);
        stack->addWidget(strip);
        window.setCentralWidget(content);
        window.resize(1500, 400);
        window.show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&window));
    }

    void settle() { settleStrip(wakes); }

    // The window active, the popover opened and then hidden with its control, which comes back
    // while another window (standing for another application) is the active one: the popover
    // stays hidden, its flag still set.
    void withhold(const PopoverCase &test, QWidget &elsewhere)
    {
        window.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&window)) << test.name;
        strip->setHealth(test.withControl);
        settle();
        ASSERT_NO_FATAL_FAILURE(openPopover(test, *strip));
        strip->setHealth(IndexHealth());
        settle();
        ASSERT_FALSE(test.popover(*strip)->isVisible()) << test.name;

        elsewhere.resize(300, 200);
        elsewhere.show();
        elsewhere.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&elsewhere)) << test.name;
        strip->setHealth(test.withControl);
        settle();
        ASSERT_FALSE(test.popover(*strip)->isVisible()) << test.name;
        ASSERT_TRUE(test.showing(*strip)) << test.name;
    }
};

// A popup takes the keyboard and the pointer: while another application is the active one, the
// control's return leaves the popover hidden, and so does any later refresh, until the strip's
// window is active again.
TEST(StatusStripView, APopoverComesBackOnlyWhileItsWindowIsActive)
{
    for (const PopoverCase &test : popoverCases()) {
        WindowedStripFixture fixture;
        QWidget elsewhere;
        ASSERT_NO_FATAL_FAILURE(fixture.withhold(test, elsewhere));

        // A later refresh, here a new result count, must not show the withheld popover either.
        fixture.strip->setVisibleResultCount(12);
        fixture.settle();
        EXPECT_FALSE(test.popover(*fixture.strip)->isVisible()) << test.name;
        // Activation stayed with the other window; the strip did not take it.
        EXPECT_EQ(QApplication::activeWindow(), &elsewhere) << test.name;

        // Activating the strip's window again brings the popover back with no other change.
        fixture.window.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&fixture.window)) << test.name;
        EXPECT_TRUE(test.popover(*fixture.strip)->isVisible()) << test.name;
        EXPECT_TRUE(test.showing(*fixture.strip)) << test.name;
    }
}

// A popover withheld still counts as open; a click on its control shows it all the same, in the
// window active or not yet active.
TEST(StatusStripView, AClickOnItsControlShowsAWithheldPopover)
{
    for (const PopoverCase &test : popoverCases()) {
        WindowedStripFixture fixture;
        QWidget elsewhere;
        ASSERT_NO_FATAL_FAILURE(fixture.withhold(test, elsewhere));
        auto *button = fixture.strip->findChild<QAbstractButton *>(QLatin1String(test.control));
        ASSERT_TRUE(button && button->isVisible()) << test.name;

        // A real click shows it even though the other window is active.
        QTest::mouseClick(button, Qt::LeftButton);
        EXPECT_TRUE(test.popover(*fixture.strip)->isVisible()) << test.name;
        EXPECT_TRUE(test.showing(*fixture.strip)) << test.name;
    }
}

// Opened by the person, a popover shows at once, even where the click that opened it reaches the
// window before the window system has made it the active one.
TEST(StatusStripView, APopoverOpenedShowsAtOnceInAWindowNotYetActive)
{
    // Here the strip is its own window, and another window is made active before opening.
    for (const PopoverCase &test : popoverCases()) {
        StripFixture fixture;
        fixture.strip.setHealth(test.withControl);
        fixture.settle();
        QWidget elsewhere;
        elsewhere.show();
        elsewhere.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&elsewhere)) << test.name;
        // Opening directly, while the strip's window is not active, shows the popover at once.
        test.open(fixture.strip);
        EXPECT_TRUE(test.popover(fixture.strip)->isVisible()) << test.name;
    }
}

TEST(StatusStripView, TheOCRDetailsExplainTheWaitingFilesAndTheCurrentOne)
{
    // The title and the three paragraphs every case's texts start and end with.
    const QString what = QStringLiteral("OCR reads words from scanned images so searches can find names and phrases "
                                        "inside them. It stores text, not another copy of the PDF or its page images.");
    const QString batches = QStringLiteral(
        "Completed pages become searchable in small batches while OCR continues. The preview shows indexing coverage "
        "and can jump to a scanned page from its search excerpt. Saved checkpoints let interrupted files resume.");
    const QString yields = QStringLiteral("OCR yields while you search and during power-saver mode or elevated "
                                          "temperature. Use Pause Indexing in the sidebar to pause all indexing and OCR.");
    const QString title = QStringLiteral("Making scanned pages searchable");
    const QString pagesNote = QStringLiteral(" pages checked in this file. Pages with usable text are read directly.");
    struct Case {
        const char *name;
        qint64 pending;
        std::optional<OCRProgress> current;
        QStringList texts;
        int barMaximum;
        int barValue;
    };
    const std::vector<Case> cases {
        {"one file, none being read", 1, std::nullopt,
         {title, "1 file has partial searchable text and awaits more OCR. This is a file count, not a page count.",
          what, batches, yields},
         0, 0},
        {"three files, one of 40 pages being read", 3, OCRProgress {QStringLiteral("Scanned Contract.pdf"), 12, 40},
         {title, "3 files have partial searchable text and await more OCR. This is a file count, not a page count.",
          "Scanned Contract.pdf", "12 of 40" + pagesNote, what, batches, yields},
         40, 12},
        {"a file of no known pages", 2, OCRProgress {QStringLiteral("empty.pdf"), 0, 0},
         {title, "2 files have partial searchable text and await more OCR. This is a file count, not a page count.",
          "empty.pdf", "0 of 0" + pagesNote, what, batches, yields},
         1, 0},
    };
    for (const Case &test : cases) {
        StripFixture fixture;
        IndexHealth health;
        health.pendingDeepOCR = test.pending;
        health.ocrProgress = test.current;
        fixture.strip.setHealth(health);
        fixture.settle();
        // A click on the OCR badge opens the details popover.
        QTest::mouseClick(fixture.strip.findChild<QAbstractButton *>(QStringLiteral("status.ocr.button")),
                          Qt::LeftButton);
        OCRDetailsPopover *popover = fixture.strip.ocrDetails();
        ASSERT_TRUE(popover->isVisible()) << test.name;
        EXPECT_TRUE(fixture.strip.showingOCRDetails());
        EXPECT_EQ(popover->width(), 440);
        // Texts read top to bottom: the title, the file count with its singular or plural, the
        // current file and its pages when one is being read, then the three fixed paragraphs.
        EXPECT_EQ(visibleTexts(*popover, true), test.texts) << test.name;
        const auto *bar = popover->findChild<QProgressBar *>();
        // The bar shows only while a file is being read.
        EXPECT_EQ(bar->isVisibleTo(popover), test.current.has_value()) << test.name;
        if (test.current) {
            // 12 of 40 maps to maximum 40, value 12; a file of 0 pages gets maximum 1 and value 0,
            // since a QProgressBar whose maximum and minimum are both 0 shows a busy state.
            EXPECT_EQ(bar->maximum(), test.barMaximum) << test.name;
            EXPECT_EQ(bar->value(), test.barValue) << test.name;
        }
        popover->findChild<QPushButton *>(QStringLiteral("status.ocrDetails.close"))->click();
        // Close clears the flag and hides the popover.
        EXPECT_FALSE(fixture.strip.showingOCRDetails()) << test.name;
        EXPECT_FALSE(popover->isVisible()) << test.name;
    }
}

TEST(StatusStripView, TheOCRPageOpensTheOCRDetailsToo)
{
    StripFixture fixture;
    IndexHealth health;
    health.ocrProgress = OCRProgress {QStringLiteral("scan.pdf"), 3, 12};
    fixture.strip.setHealth(health);
    fixture.settle();
    auto *page = fixture.strip.findChild<QAbstractButton *>(QStringLiteral("status.ocrPage"));
    // The OCR page control's tooltip is the file being read, and clicking it opens the same OCR
    // details as the badge.
    EXPECT_EQ(page->toolTip(), QStringLiteral("scan.pdf"));
    QTest::mouseClick(page, Qt::LeftButton);
    EXPECT_TRUE(fixture.strip.showingOCRDetails());
    EXPECT_TRUE(fixture.strip.ocrDetails()->isVisible());
}

}
