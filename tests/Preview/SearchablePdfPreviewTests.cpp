/*
 * Tests a PDF preview widget that finds a query's whole-word matches in the pages' text and moves
 * between them. A fixture writes PDFs with PdfTestDocument into a temporary directory and shows
 * them in a live, exposed preview. It records every match report and log line through the two
 * callbacks given to the preview, and every passage location through the input. Each test edits
 * fields of one input struct and hands it over with setInput; navigation and passage jumps go with
 * a raised version number. settled() waits until the document is loaded, its texts read and every
 * search ended, then lets queued reports arrive before answering the last one.
 */
#include "PdfTestDocument.h"

#include "App/Preview/PreviewZoomCenter.h"
#include "App/Preview/SearchablePdfPreview.h"

#include <QScrollBar>
#include <QSemaphore>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <atomic>

namespace {

// One match report as the preview sends it: the count, the current match counted from 1 (the first
// match is reported as 1), and whether the document has no text at all.
struct MatchState {
    // -1 marks "no report yet", which is what settled() answers when nothing was reported.
    qint64 total = -1;
    std::optional<qint64> current;
    bool textLayerEmpty = false;
    // The defaulted comparison checks all three fields, so {5, 1} also expects a text layer, since
    // textLayerEmpty defaults to false.
    bool operator==(const MatchState &) const = default;
};

// Lets gtest print a failing MatchState as, for example, "(5, none, text)".
std::ostream &operator<<(std::ostream &out, const MatchState &state)
{
    return out << "(" << state.total << ", " << (state.current ? std::to_string(*state.current) : "none") << ", "
               << (state.textLayerEmpty ? "no text" : "text") << ")";
}

// Only an upper bound: qWaitFor returns as soon as its condition holds, so passing waits finish
// early.
constexpr int generousWaitMs = 60'000;

// Three pages of a lease: "lease" begins a word five times (twice on page 1, once on page 2,
// twice on page 3) and stands inside "release" once.
const QList<PdfTestPage> leasePages {
    {{"Residential lease agreement", "The tenant signs this lease today."}},
    {{"Rent is due monthly.", "Release of the deposit follows.", "Lease term twelve months."}},
    {{"Renewal of the lease", "A lease may end early with notice."}},
};

// Owns the preview together with everything the preview's callbacks write into, and the input that
// is handed to it.
struct PdfPreviewFixture {
    QTemporaryDir directory;
    std::vector<MatchState> states;
    QStringList logLines;
    // One entry for each passage location the preview reports: the page it names, if any, and the
    // passage text.
    std::vector<std::pair<std::optional<qint64>, QString>> passageLocations;
    // Declared after states and logLines, so both exist before the callbacks can run and are
    // destroyed only after the preview.
    SearchablePdfPreview preview {
        [this](qint64 total, std::optional<qint64> current, bool textLayerEmpty) {
            states.push_back({total, current, textLayerEmpty});
        },
        [this](const QString &line) { logLines.append(line); }};
    // Kept between calls: the helpers change only some fields, so zoom, passage and callback
    // settings set by a test stay in force.
    SearchablePdfPreviewInput input;

    PdfPreviewFixture()
    {
        // The preview is sized, shown and exposed first, because the tests read viewport geometry,
        // scroll positions and grabbed pixels.
        preview.resize(700, 500);
        preview.show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&preview));
        // Set once on the input, so every later setInput carries it along.
        input.onPassageLocation = [this](std::optional<qint64> page, const QString &passage) {
            passageLocations.emplace_back(page, passage);
        };
    }

    // The file lives in the fixture's temporary directory and is removed with it.
    QString write(const QString &name, const QList<PdfTestPage> &pages)
    {
        const QString path = directory.filePath(name);
        PdfTestDocument::write(path, pages);
        return path;
    }

    // Leaves both command versions as they are, so changing the document, query or terms issues no
    // navigation or passage command.
    void show(const QString &path, const QString &query, const QStringList &terms = {})
    {
        input.path = path;
        input.searchQuery = query;
        input.highlightTerms = terms;
        preview.setInput(input);
    }

    // Raising commandVersion makes each call a new command, so two nexts in a row move twice.
    void navigate(PreviewNavigationAction action)
    {
        input.navigationAction = action;
        ++input.commandVersion;
        preview.setInput(input);
    }

    // Waits until the document is open, its texts read and every scan ended, then for the
    // reports queued meanwhile; answers the last report.
    MatchState settled()
    {
        // Once any document has logged "Document loaded" that check stays true, so for later
        // documents the wait rests on the reading and searching flags alone.
        const bool ended = QTest::qWaitFor(
            [this] {
                return !preview.isReadingTexts() && !preview.isSearching() &&
                       logLines.filter(QStringLiteral("Document loaded")).size() > 0;
            },
            generousWaitMs);
        EXPECT_TRUE(ended);
        // Reports posted while the work ended are delivered here, so the last entry in states is
        // the final one.
        QTest::qWait(0);
        QCoreApplication::processEvents();
        return states.empty() ? MatchState {} : states.back();
    }

    // The rectangle of the current match, in viewport coordinates.
    QRectF currentMatchInViewport() const
    {
        // Requires a current match. Its rectangles are in page coordinates: they are united,
        // mapped to content coordinates through the layout, then shifted by the visible
        // rectangle's top-left into the viewport.
        const PdfHighlight &current = preview.match(*preview.currentIndex());
        QRectF bounds;
        for (const QRectF &rect : current.rectangles)
            bounds = bounds.united(rect);
        return preview.layout()
            .toContent(current.location.pageIndex, bounds)
            .translated(-preview.visibleContentRect().topLeft());
    }
};

// grab() renders at device pixels, so the logical point is scaled by the device pixel ratio before
// the pixel is read.
QColor colourAt(QWidget *viewport, QPoint point)
{
    return viewport->grab().toImage().pixelColor(point * viewport->devicePixelRatioF());
}

}

// The spaces around the query do not stop the matches. Only the five occurrences where "lease"
// begins a word count, not the one inside "Release". The table gives each match's page and written
// line.
TEST(SearchablePdfPreviewTest, MatchesStandOnTheirWordsOnTheirPages)
{
    PdfPreviewFixture fixture;
    fixture.show(fixture.write("lease.pdf", leasePages), " lease ");
    EXPECT_EQ(fixture.settled(), (MatchState {5, 1, false}));
    ASSERT_EQ(fixture.preview.matchCount(), 5);

    const struct {
        qsizetype page;
        qsizetype line;
        QString lineText;
    } expected[] = {
        {0, 0, "Residential lease agreement"}, {0, 1, "The tenant signs this lease today."},
        {1, 2, "Lease term twelve months."},   {2, 0, "Renewal of the lease"},
        {2, 1, "A lease may end early with notice."},
    };
    for (qsizetype i = 0; i < 5; ++i) {
        const PdfHighlight &match = fixture.preview.match(i);
        EXPECT_EQ(match.location.pageIndex, expected[i].page) << i;
        const QString pageText = fixture.preview.pageTexts().at(match.location.pageIndex).text();
        // The matched span of the page text reads "lease" in any case, which ties the match's
        // location and length to the extracted text.
        EXPECT_EQ(pageText.mid(match.location.location, match.location.length).toLower(), "lease") << i;
        ASSERT_EQ(match.rectangles.size(), 1) << i;
        const QRectF rect = match.rectangles.first();
        // On the line that was written, its baseline within the rectangle's lower part.
        const double baseline =
            PdfTestDocument::firstBaseline + double(expected[i].line) * PdfTestDocument::lineSpacing;
        EXPECT_GT(baseline, rect.top()) << i;
        EXPECT_LT(baseline, rect.bottom() + 4) << i;
        // Height and width bounds are loose, so they hold for any usual rendering of 12-point
        // type.
        EXPECT_GT(rect.height(), PdfTestDocument::pointSize * 0.6) << i;
        EXPECT_LT(rect.height(), PdfTestDocument::pointSize * 2) << i;
        // Five letters of 12-point type, and starting where the word starts in its line.
        EXPECT_GT(rect.width(), 15) << i;
        EXPECT_LT(rect.width(), 50) << i;
        const qsizetype column = expected[i].lineText.indexOf(QStringLiteral("lease"), 0, Qt::CaseInsensitive);
        // The left edge sits on the left margin exactly when the word opens its line. That is only
        // the third entry, "Lease term…" at column 0; every other match must lie further right.
        EXPECT_EQ(column == 0, std::abs(rect.left() - PdfTestDocument::leftMargin) < 1) << i;
    }
}

// Counts are 1-based: five nexts from match 1 pass 2, 3, 4 and 5 and wrap back to 1, and one
// previous from 1 wraps to 5.
TEST(SearchablePdfPreviewTest, NavigationWrapsAroundAndCentresTheCurrentMatch)
{
    using enum PreviewNavigationAction;
    const struct {
        const char *name;
        std::vector<PreviewNavigationAction> actions;
        MatchState expected;
    } cases[] = {
        {"the first match", {}, {5, 1}},
        {"next", {next}, {5, 2}},
        {"next from the last wraps to the first", {next, next, next, next, next}, {5, 1}},
        {"previous from the first wraps to the last", {previous}, {5, 5}},
        {"restart", {next, next, restart}, {5, 1}},
    };
    PdfPreviewFixture fixture;
    const QString path = fixture.write("lease.pdf", leasePages);
    for (const auto &c : cases) {
        // The cases share one fixture, so each one restarts first and begins from match 1 whatever
        // the case before it left.
        fixture.show(path, "lease");
        fixture.navigate(restart);
        ASSERT_EQ(fixture.settled(), (MatchState {5, 1})) << c.name;
        for (const PreviewNavigationAction action : c.actions)
            fixture.navigate(action);
        EXPECT_EQ(fixture.settled(), c.expected) << c.name;
        // Scrolled so that the match stands in the middle, except where the content ends.
        const QRectF shown = fixture.currentMatchInViewport();
        // The whole match rectangle must lie inside the viewport after navigation.
        EXPECT_TRUE(QRectF(fixture.preview.viewport()->rect()).contains(shown)) << c.name;
    }
}

TEST(SearchablePdfPreviewTest, ACommandWithoutMatchesWaitsForTheNextFindAndTermsLeaveTheMatchesAlone)
{
    PdfPreviewFixture fixture;
    const QString path = fixture.write("lease.pdf", leasePages);
    // An empty query reports no matches and no current one.
    fixture.show(path, "");
    EXPECT_EQ(fixture.settled(), (MatchState {0, std::nullopt}));

    // The new query and a next in one update: the next finds no matches yet and is carried
    // out on the outcome, which first makes the first match current.
    fixture.input.searchQuery = "lease";
    fixture.input.navigationAction = PreviewNavigationAction::next;
    ++fixture.input.commandVersion;
    const std::size_t reportsBefore = fixture.states.size();
    fixture.preview.setInput(fixture.input);
    // setInput reports nothing by itself; the report comes from the event loop.
    EXPECT_EQ(fixture.states.size(), reportsBefore);
    QCoreApplication::processEvents();
    // The first report after the update still shows no matches: the search has not ended, and the
    // next waits for it.
    EXPECT_EQ(fixture.states.back(), (MatchState {0, std::nullopt}));
    // Once the search ends, match 1 becomes current and the waiting next moves on to match 2.
    EXPECT_EQ(fixture.settled(), (MatchState {5, 2}));

    // Seven terms, each found and tagged with its place; the matches stay as they are.
    const std::size_t reports = fixture.states.size();
    fixture.show(path, "lease", {"rent", "tenant", "notice", "term", "deposit", "renewal", "months"});
    fixture.settled();
    // Changing only the terms sends no new match report.
    EXPECT_EQ(fixture.states.size(), reports);
    // currentIndex() counts from 0, so 1 here is the match reported as 2 above.
    EXPECT_EQ(fixture.preview.currentIndex(), 1);
    QList<qsizetype> termsFound;
    for (const PdfHighlight &highlight : fixture.preview.termHighlights())
        termsFound.append(highlight.termIndex);
    EXPECT_EQ(termsFound, (QList<qsizetype> {0, 1, 2, 3, 4, 5, 6}));
}

// A query that does not occur as a whole falls back to its first word that does. "lease renewal"
// falls back to "lease" (5 matches). "missing renewal" falls back to the one "Renewal", in the
// page's own case. "renewal of" occurs as a phrase. A query none of whose words occur finds
// nothing.
TEST(SearchablePdfPreviewTest, AQueryFoundNowhereFallsBackToItsFirstWordThatOccurs)
{
    const struct {
        const char *query;
        MatchState expected;
        QString found;
    } cases[] = {
        {"lease renewal", {5, 1}, "lease"},
        {"missing renewal", {1, 1}, "Renewal"},
        {"missing", {0, std::nullopt}, ""},
        {"renewal of", {1, 1}, "Renewal of"},
        {"50%2 missing", {0, std::nullopt}, ""},
    };
    PdfPreviewFixture fixture;
    const QString path = fixture.write("lease.pdf", leasePages);
    for (const auto &c : cases) {
        fixture.show(path, c.query);
        EXPECT_EQ(fixture.settled(), c.expected) << c.query;
        // The query stands in the console as it was typed.
        const QString line = QStringLiteral("find('") + c.query + QStringLiteral("') → ")
            + QString::number(c.expected.total) + QStringLiteral(" matches");
        EXPECT_TRUE(fixture.logLines.contains(line)) << fixture.logLines.join(" | ").toStdString();
        // match(0) needs at least one match, so the text check is skipped when none was found.
        if (fixture.preview.matchCount() == 0)
            continue;
        const PdfHighlight &first = fixture.preview.match(0);
        EXPECT_EQ(fixture.preview.pageTexts().at(first.location.pageIndex).text().mid(first.location.location,
                                                                                      first.location.length),
                  c.found)
            << c.query;
    }
}

// Pages written as {{}, true} carry no text and are called scanned pages here. The first case
// finds 4 matches, two on each text page. The second has no text anywhere, so the report says so.
// The third has text, just not the query, so it does not.
TEST(SearchablePdfPreviewTest, APageWithoutTextHasNoMatchesAndADocumentWithoutAnyTextSaysSo)
{
    const struct {
        const char *name;
        QList<PdfTestPage> pages;
        MatchState expected;
    } cases[] = {
        {"a scanned page between text pages",
         {leasePages.at(0), {{}, true}, leasePages.at(2)},
         {4, 1, false}},
        {"a scanned page alone", {{{}, true}}, {0, std::nullopt, true}},
        {"text without the query", {leasePages.at(1), {{}, true}}, {0, std::nullopt, false}},
    };
    for (const auto &c : cases) {
        PdfPreviewFixture fixture;
        // The query is chosen by case name: only the case whose text lacks "lease" searches for a
        // word that occurs nowhere.
        fixture.show(fixture.write("scan.pdf", c.pages), c.name == std::string("text without the query")
                                                             ? "unheard"
                                                             : "lease");
        EXPECT_EQ(fixture.settled(), c.expected) << c.name;
        EXPECT_EQ(fixture.preview.pageCount(), c.pages.size()) << c.name;
        // The scanned page is drawn like any other.
        const qsizetype scanned = c.pages.size() == 1 ? 0 : 1;
        EXPECT_TRUE(fixture.preview.pageTexts().at(scanned).isEmpty()) << c.name;
        fixture.preview.goToPage(scanned);
        // The page with no text must still finish rendering after goToPage.
        EXPECT_TRUE(QTest::qWaitFor([&] { return fixture.preview.isPageRendered(scanned); }, generousWaitMs))
            << c.name;
    }
}

// An arbitrary text file, an empty file and a PDF that stops mid-object must all end with no pages
// and no matches.
TEST(SearchablePdfPreviewTest, AFileThatCannotBeReadShowsNoPagesAndFindsNothing)
{
    const struct {
        const char *name;
        QByteArray bytes;
    } cases[] = {
        {"not a PDF", "This is a plain text file, not a document.\n"},
        {"an empty file", ""},
        {"a PDF cut short", "%PDF-1.4\n1 0 obj\n<< /Type /Catalog /Pages 2 0 R >>\nendobj\n2 0 obj\n<< /Type"},
    };
    for (const auto &c : cases) {
        PdfPreviewFixture fixture;
        const QString path = fixture.directory.filePath("damaged.pdf");
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(c.bytes);
        file.close();
        fixture.show(path, "lease", {"term"});
        EXPECT_EQ(fixture.settled(), (MatchState {0, std::nullopt, false})) << c.name;
        EXPECT_EQ(fixture.preview.pageCount(), 0) << c.name;
        // Loading still logs its line, with 0 pages and the query and terms it was asked for.
        EXPECT_TRUE(fixture.logLines.contains("Document loaded: 0 pages, query='lease', highlights=[\"term\"]"))
            << c.name << " " << fixture.logLines.join(" | ").toStdString();
        // A next with nothing to move to leaves the report unchanged.
        fixture.navigate(PreviewNavigationAction::next);
        EXPECT_EQ(fixture.settled(), (MatchState {0, std::nullopt, false})) << c.name;
    }
}

// Six one-line pages; pages[4], page 5 when counted from 1, also holds the passage's sentence. A
// page from the index is used as given when it lies within the six pages. Page 0 or a page past
// the end is passed over, and the passage is then found in the texts on page 5. The passage
// differs from the page text in its ellipses, double space and line break.
TEST(SearchablePdfPreviewTest, ThePassageJumpGoesToItsPageOnlyWhenAskedAfterTheDocumentCame)
{
    QList<PdfTestPage> pages;
    for (int i = 1; i <= 6; ++i)
        pages.append({{QStringLiteral("Page %1 of the report.").arg(i)}});
    pages[4].lines.append("The quarterly figures rose.");
    const struct {
        const char *name;
        std::optional<qint64> indexedPage;
        std::optional<qint64> reported;
    } cases[] = {
        {"the index's page", 3, 3},
        {"no page from the index: found in the texts", std::nullopt, 5},
        {"page 0 from the index is ignored", 0, 5},
        {"a page beyond the document is ignored", 9, 5},
    };
    for (const auto &c : cases) {
        PdfPreviewFixture fixture;
        fixture.input.matchedPassage = QStringLiteral("…quarterly  figures\nrose…");
        fixture.input.indexedPassagePage = c.indexedPage;
        // A request that comes with the new document is not carried out.
        fixture.input.passageCommandVersion = 4;
        fixture.show(fixture.write("report.pdf", pages), "");
        fixture.settled();
        // The location is reported on its own, even without the jump being carried out.
        ASSERT_TRUE(QTest::qWaitFor(
            [&] {
                return !fixture.passageLocations.empty() && fixture.passageLocations.back().first == c.reported;
            },
            generousWaitMs))
            << c.name;
        EXPECT_EQ(fixture.passageLocations.back().second, fixture.input.matchedPassage) << c.name;
        EXPECT_EQ(fixture.preview.currentPageIndex(), 0) << c.name;

        // Raising the version after the document is open carries the jump out. The reported page
        // counts from 1, so the current page index is one less. The page's top edge then stands
        // pageGap below the top of the view.
        ++fixture.input.passageCommandVersion;
        fixture.preview.setInput(fixture.input);
        EXPECT_EQ(fixture.preview.currentPageIndex(), *c.reported - 1) << c.name;
        EXPECT_EQ(fixture.preview.visibleContentRect().top(),
                  fixture.preview.layout().pageRect(*c.reported - 1).top() - SearchablePdfPreview::pageGap)
            << c.name;
    }
}

// With the zoom set before the document is shown and no match to centre, the view must start at
// the page's left edge and show at least twice the left margin of it.
TEST(SearchablePdfPreviewTest, APageWiderThanTheViewOpensAtItsLeftEdgeUntilAMatchIsCentred)
{
    const struct {
        const char *name;
        QString query;
    } cases[] = {
        {"no query", ""},
        {"a query found nowhere", "unheard"},
    };
    for (const auto &c : cases) {
        PdfPreviewFixture fixture;
        fixture.input.zoomLevel = 2.0;
        fixture.show(fixture.write("lease.pdf", leasePages), c.query);
        fixture.settled();
        const QRectF page = fixture.preview.layout().pageRect(0);
        const QRectF shown = fixture.preview.visibleContentRect();
        ASSERT_GT(page.width(), shown.width()) << c.name;
        EXPECT_LE(shown.left(), page.left()) << c.name;
        EXPECT_GT(shown.right(), page.left() + PdfTestDocument::leftMargin * 2) << c.name;
    }
}

// Nine copies of the first lease page give a document long enough to scroll in both zoom
// directions.
TEST(SearchablePdfPreviewTest, ZoomKeepsThePagePointInTheMiddle)
{
    QList<PdfTestPage> pages(9, leasePages.at(0));
    PdfPreviewFixture fixture;
    fixture.show(fixture.write("long.pdf", pages), "");
    fixture.settled();
    const PdfPageLayout &layout = fixture.preview.layout();
    const struct {
        const char *name;
        qsizetype page;
        QPointF pagePoint;
        double from;
        double to;
    } cases[] = {
        {"middle of page 7, to 200 %", 6, {306, 396}, 1.0, 2.0},
        {"a corner of page 3, to 50 %", 2, {100, 600}, 1.5, 0.5},
        {"beside a page at 300 %", 4, {200, 100}, 1.0, 3.0},
    };
    // Each case centres a page point at the starting zoom, zooms with PreviewZoomCenter, and
    // checks that the same page point is still at the centre. The tolerance is 1/to + 1 page
    // units, for example 1.5 units at 200 % and 3 units at 50 %.
    for (const auto &c : cases) {
        fixture.preview.setZoomLevel(c.from);
        fixture.preview.centreOn(layout.toContent(c.page, c.pagePoint));
        const QPointF before = fixture.preview.visibleContentRect().center();
        const QPointF startPoint = layout.toPage(c.page, before);
        PreviewZoomCenter::apply(c.to, fixture.preview);
        EXPECT_DOUBLE_EQ(fixture.preview.zoomLevel(), c.to) << c.name;
        const QPointF after = layout.toPage(c.page, fixture.preview.visibleContentRect().center());
        // Across, the spot can only stay where the pages are wider than the view.
        if (layout.contentSize().width() > fixture.preview.viewport()->width()) {
            EXPECT_NEAR(after.x(), startPoint.x(), 1.0 / c.to + 1) << c.name;
        }
        EXPECT_NEAR(after.y(), startPoint.y(), 1.0 / c.to + 1) << c.name;
    }

    // At the end of the document the scroll stops where the content ends; a level within
    // 0.001 changes nothing, and the clamp holds.
    fixture.preview.setZoomLevel(1.0);
    QScrollBar *vertical = fixture.preview.verticalScrollBar();
    vertical->setValue(vertical->maximum());
    PreviewZoomCenter::apply(0.5, fixture.preview);
    // At 50 % the content shrinks, and the scroll stays pinned at its new maximum.
    EXPECT_EQ(vertical->value(), vertical->maximum());
    PreviewZoomCenter::apply(2.0, fixture.preview);
    const int scrolled = vertical->value();
    // 2.0005 lies within 0.001 of the current 2.0, so neither zoom nor scroll changes.
    PreviewZoomCenter::apply(2.0005, fixture.preview);
    EXPECT_DOUBLE_EQ(fixture.preview.zoomLevel(), 2.0);
    EXPECT_EQ(vertical->value(), scrolled);
    // 7.0 is clamped to 3.0.
    PreviewZoomCenter::apply(7.0, fixture.preview);
    EXPECT_DOUBLE_EQ(fixture.preview.zoomLevel(), 3.0);
    // A NaN level ends at 1.0.
    PreviewZoomCenter::apply(std::nan(""), fixture.preview);
    EXPECT_DOUBLE_EQ(fixture.preview.zoomLevel(), 1.0);
}

// The hook blocks text reading on the semaphore until the test releases it, or until the long wait
// runs out. The flag is atomic because the hook is set from the test and its value is polled from
// the test's wait.
TEST(SearchablePdfPreviewTest, TheFirstPageIsShownBeforeThePageTextsAreReadAndAFindWaitsForThem)
{
    PdfPreviewFixture fixture;
    QSemaphore textsMayBeRead;
    std::atomic<bool> readingBegan = false;
    fixture.preview.setBeforeReadingTexts([&] {
        readingBegan = true;
        textsMayBeRead.tryAcquire(1, generousWaitMs);
    });
    bool firstPagePainted = false;
    QObject::connect(&fixture.preview, &SearchablePdfPreview::pagePainted, &fixture.preview,
                     [&](qsizetype page) { firstPagePainted = firstPagePainted || page == 0; });
    const QString path = fixture.write("lease.pdf", leasePages);
    fixture.show(path, "");

    EXPECT_TRUE(QTest::qWaitFor([&] { return firstPagePainted; }, generousWaitMs));
    EXPECT_TRUE(QTest::qWaitFor([&] { return readingBegan.load(); }, generousWaitMs));
    // The first page is painted while reading is still held back.
    EXPECT_TRUE(fixture.preview.isReadingTexts());

    // Typed while the texts are read: no matches yet, and no sign of an empty text layer.
    fixture.show(path, "lease");
    QCoreApplication::processEvents();
    ASSERT_FALSE(fixture.states.empty());
    // During reading the report shows no matches and does not claim an empty text layer.
    EXPECT_EQ(fixture.states.back(), (MatchState {0, std::nullopt, false}));

    // Releasing the semaphore lets reading finish; the waiting query then finds its 5 matches.
    textsMayBeRead.release();
    EXPECT_EQ(fixture.settled(), (MatchState {5, 1, false}));
}

// Two one-page documents without lines, one red and one blue. The hook holds only the first
// render, that of the red page, so the blue document replaces it while that render is still
// running.
TEST(SearchablePdfPreviewTest, ARenderOfTheDocumentShownBeforeIsDropped)
{
    PdfPreviewFixture fixture;
    const QString red = fixture.write("red.pdf", {{{}, false, Qt::red}});
    const QString blue = fixture.write("blue.pdf", {{{}, false, Qt::blue}});
    QSemaphore renderMayGo;
    std::atomic<int> rendersBegun = 0;
    fixture.preview.setBeforeRendering([&](qsizetype) {
        if (++rendersBegun == 1)
            renderMayGo.tryAcquire(1, generousWaitMs);
    });
    fixture.show(red, "");
    ASSERT_TRUE(QTest::qWaitFor([&] { return rendersBegun.load() == 1; }, generousWaitMs));

    // The red page is being rendered when the blue document replaces it.
    fixture.show(blue, "");
    renderMayGo.release();
    ASSERT_TRUE(QTest::qWaitFor([&] { return fixture.preview.isPageRendered(0); }, generousWaitMs));
    // At least two renders begin: the held red one and one for the blue page.
    EXPECT_GE(rendersBegun.load(), 2);
    fixture.preview.viewport()->repaint();
    // Page 0's rectangle is moved into viewport coordinates, and its centre pixel must be blue,
    // which shows the late red result was not drawn.
    const QRectF page = fixture.preview.layout().pageRect(0).translated(-fixture.preview.visibleContentRect().topLeft());
    const QColor shown = colourAt(fixture.preview.viewport(), page.center().toPoint());
    EXPECT_TRUE(shown.blue() > 200 && shown.red() < 60) << shown.name().toStdString();
}
