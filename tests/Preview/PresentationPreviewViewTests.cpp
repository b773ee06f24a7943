/*
 * Tests the presentation preview view, which FormattedPreviewCaches supplies with conversions and
 * cached pages, through the match states and status lines it reports back. The first test holds
 * the conversion until released, so it can check the preparing stage and then the pages. It then
 * builds a second cache on the same folder, which must serve the pages without any run. The second
 * test feeds an unloadable deck, once with a converter and once without, and checks the failed
 * view and the extracted-text fallback.
 */
#include "FormattedPreviewCaches.h"

#include "App/Preview/ConverterUnavailableError.h"
#include "App/Preview/FormattedPreviewStatusLine.h"
#include "App/Preview/PresentationPreviewView.h"
#include "App/Preview/PreviewPreparingView.h"
#include "App/Preview/PreviewUnavailableView.h"
#include "App/Preview/SearchablePdfPreview.h"
#include "App/Preview/SearchableTextPreview.h"
#include "Common/TemporaryFolder.h"

#include <QFile>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>

namespace {

// The conversion wait is three times the generous one because it also covers the converter turning
// the deck into pages.
constexpr int generousWaitMs = 60'000;
constexpr int conversionWaitMs = 180'000;

using MatchState = std::pair<qint64, std::optional<qint64>>;

// Collects, in arrival order, what the view passes to its two callbacks: each match state, as a
// total and an optional current match, and each status line.
struct Reports {
    QList<MatchState> matches;
    QStringList lines;
};

class PresentationPreviewViewTest : public ::testing::Test {
protected:
    // The name given becomes the file name, and so the name of the deck's cache entry, as
    // pagesPath shows with "Launch.pptx.qlpreview".
    QString deck(const QString &name)
    {
        QFile source(QStringLiteral(MAROVI_FIXTURES_DIR "/pptx/deck.pptx"));
        EXPECT_TRUE(source.open(QIODevice::ReadOnly));
        return folder.write(name, source.readAll());
    }

    // Both callbacks hold reports by reference, so reports must outlive the view. The tests
    // declare caches and reports first, which destroys the view before them. The view is shown and
    // exposed before returning so that the later isVisible checks are meaningful.
    std::unique_ptr<PresentationPreviewView> makeView(FormattedPreviewCaches &caches, Reports &reports)
    {
        auto view = std::make_unique<PresentationPreviewView>(
            [&reports](qint64 total, std::optional<qint64> current) { reports.matches.append({total, current}); },
            [&reports](const QString &line) { reports.lines.append(line); }, caches.sources().presentations);
        view->resize(700, 800);
        view->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(view.get()));
        return view;
    }

    // With the query "launch", the fallback text yields two matches, "Launch" and "launch". With
    // "plan" it yields one.
    static PresentationPreviewInput input(const QString &path, const QString &query)
    {
        PresentationPreviewInput input;
        input.path = path;
        input.fallbackText = QStringLiteral("Launch plan\nFirst steps of the launch");
        input.searchQuery = query;
        input.navigationAction = PreviewNavigationAction::restart;
        input.commandVersion = 0;
        return input;
    }

    // Only the latest report counts, and no reports at all gives false.
    static bool lastReportIs(const Reports &reports, MatchState state)
    {
        return !reports.matches.isEmpty() && reports.matches.last() == state;
    }

    // The deck and the cache live in separate folders so the cache can be reopened on its own
    // across the two parts of the first test.
    TemporaryFolder folder;
    TemporaryFolder cacheFolder;
};

TEST_F(PresentationPreviewViewTest, ADeckShowsAsItsPagesWithFindAndComesFromTheCacheTheNextTime)
{
    {
        // Held runs stop at the runner, so the view stays in its preparing state until release.
        // arrivals counts the runs that reached it.
        FormattedPreviewCaches caches(cacheFolder.path(), FormattedPreviewCaches::Runs::held);
        Reports reports;
        auto view = makeView(caches, reports);
        view->setInput(input(deck(QStringLiteral("Launch.pptx")), QStringLiteral("plan")));
        ASSERT_TRUE(QTest::qWaitFor([&] { return caches.runner->arrivals() == 1; }, generousWaitMs));
        EXPECT_EQ(view->state(), PresentationPreviewView::State::preparing);
        EXPECT_TRUE(view->findChild<PreviewPreparingView *>()->isVisible());
        // While preparing, the view reports no matches and no current one.
        EXPECT_TRUE(QTest::qWaitFor([&] { return lastReportIs(reports, {0, std::nullopt}); }, generousWaitMs));

        caches.release();
        ASSERT_TRUE(QTest::qWaitFor([&] { return view->state() != PresentationPreviewView::State::preparing; },
                                    conversionWaitMs));
        ASSERT_EQ(view->state(), PresentationPreviewView::State::pages) << view->failure().toStdString();
        EXPECT_TRUE(view->pdfViewer()->isVisible());
        EXPECT_TRUE(view->pagesPath().endsWith(QStringLiteral("Launch.pptx.qlpreview/Preview.pdf")));
        EXPECT_TRUE(QTest::qWaitFor([&] { return view->pdfViewer()->pageCount() >= 1; }, generousWaitMs));
        // "plan" occurs once in the deck's pages, hence one match, the current one being 1.
        EXPECT_TRUE(QTest::qWaitFor([&] { return lastReportIs(reports, {1, 1}); }, generousWaitMs))
            << reports.matches.size();
        EXPECT_TRUE(reports.lines.isEmpty()) << reports.lines.join(u'\n').toStdString();
    }

    // The application started again: the deck's pages are on disk, no converter runs.
    FormattedPreviewCaches caches(cacheFolder.path(), FormattedPreviewCaches::Runs::held);
    Reports reports;
    auto view = makeView(caches, reports);
    view->setInput(input(folder.filePath(QStringLiteral("Launch.pptx")), QStringLiteral("plan")));
    ASSERT_TRUE(QTest::qWaitFor([&] { return view->state() == PresentationPreviewView::State::pages; },
                                generousWaitMs));
    // Zero arrivals and zero conversions started show the pages came from disk.
    EXPECT_EQ(caches.runner->arrivals(), 0);
    EXPECT_EQ(caches.presentations->conversionsStarted(), 0);
}

TEST_F(PresentationPreviewViewTest, AFailedConversionSaysPreviewUnavailableAndNoConverterShowsTheText)
{
    // The length is given as 12 because the literal holds NUL bytes, which would otherwise end it
    // early.
    const QString unloadable = folder.write(QStringLiteral("Broken deck.pptx"), QByteArray("PK\x03\x04\0\0binary", 12));
    const struct {
        const char *name;
        bool converterAvailable;
        PresentationPreviewView::State state;
        QString reason;
        QString line;
    } rows[] = {
        {"LibreOffice cannot load the deck", true, PresentationPreviewView::State::failed,
         QStringLiteral("LibreOffice did not produce a presentation preview."),
         QStringLiteral("Presentation preview generation failed for Broken deck.pptx: LibreOffice did not produce a "
                        "presentation preview.")},
        {"no network-free converter", false, PresentationPreviewView::State::extractedText,
         ConverterUnavailableError::sandboxUnavailable().message(),
         QStringLiteral("Presentation formatting unavailable: ")
             + ConverterUnavailableError::sandboxUnavailable().message()},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.name);
        // Free runs need no release. The third argument decides whether a converter is offered at
        // all.
        FormattedPreviewCaches caches(cacheFolder.path(), FormattedPreviewCaches::Runs::free, row.converterAvailable);
        Reports reports;
        auto view = makeView(caches, reports);
        view->setInput(input(unloadable, QStringLiteral("launch")));
        ASSERT_TRUE(QTest::qWaitFor([&] { return view->state() != PresentationPreviewView::State::preparing; },
                                    conversionWaitMs));
        EXPECT_EQ(view->state(), row.state);
        EXPECT_EQ(view->failure(), row.reason);
        // Each row expects exactly one status line, whichever way it ends.
        EXPECT_EQ(reports.lines, QStringList {row.line});
        if (row.state == PresentationPreviewView::State::failed) {
            EXPECT_TRUE(view->unavailableView()->isVisible());
            EXPECT_EQ(view->unavailableView()->reason(), row.reason);
            // A failed preview has nothing to search, so it reports no matches.
            EXPECT_TRUE(QTest::qWaitFor([&] { return lastReportIs(reports, {0, std::nullopt}); }, generousWaitMs));
        } else {
            EXPECT_TRUE(view->textViewer()->isVisible());
            EXPECT_EQ(view->statusLine()->text(),
                      QStringLiteral("Formatted preview unavailable. Showing extracted text."));
            EXPECT_EQ(view->statusLine()->toolTip(), row.reason);
            // "Launch" and "launch": the text's own find.
            EXPECT_TRUE(QTest::qWaitFor([&] { return lastReportIs(reports, {2, 1}); }, generousWaitMs))
                << reports.matches.size() << " reports, the last " << reports.matches.value(reports.matches.size() - 1).first;
        }
    }
}

}
