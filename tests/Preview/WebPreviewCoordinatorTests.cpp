/*
 * Tests the web preview coordinator against a scripted loader and prepare hook, together with the
 * static rules it relies on. The fixture routes the coordinator's loadContent and prepare hooks
 * into the free coroutines load and prepare, which reach the test's Loader through the global
 * currentLoader. make sets that pointer before it builds a coordinator, and the destructor clears
 * it after the coordinator is gone. Match states reach the fixture through the coordinator's
 * callback into states, and the helpers wait on searchFinished and then on one queued event-loop
 * turn before reading them. Parameterised suites cover the reading of search results and the
 * navigation rule, and a separate fixture checks the request filter against a real folder tree.
 */
#include "WebPreviewTestSupport.h"

#include "App/Preview/EmailRemoteContentBlocker.h"
#include "App/Preview/WebPreviewCoordinator.h"
#include "App/Preview/WebPreviewPage.h"
#include "App/Preview/WebPreviewProfile.h"
#include "App/Preview/WebPreviewSchemeHandler.h"
#include "Common/TemporaryFolder.h"
#include "Model/ExtractionError.h"
#include "Support/EventLoopYield.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <QVBoxLayout>
#include <QVariantMap>
#include <QWebEngineProfile>
#include <QWebEngineSettings>
#include <QWebEngineView>

#include <qcoro/qcorosignal.h>

#include <gtest/gtest.h>

#include <optional>
#include <utility>
#include <vector>

using namespace WebPreviewTestSupport;

namespace {

// Only its opened signal matters: gated loads in load suspend on it.
class Gate : public QObject {
    Q_OBJECT

signals:
    // One emission resumes every load then waiting on the gate.
    void opened();
};

// What the test's loader does for each file: the page it returns, the failure it throws,
// whether it waits for the gate first.
struct Loader {
    // HTML returned per local path; a path with no entry yields an empty page, since QHash::value
    // returns a default string.
    QHash<QString, QString> pages;
    // Checked only after the gate, so a gated failure throws only once the gate opens.
    QHash<QString, QString> failures;
    QSet<QString> gated;
    Gate gate;
    // loads counts calls that began, including those still waiting at the gate; finishedLoads
    // counts those that got past it, failing ones included.
    int loads = 0;
    int finishedLoads = 0;
    // prepareResult is what every prepare call returns; prepares counts the calls that have
    // reached their result.
    bool prepareResult = true;
    int prepares = 0;
};

// load and prepare dereference this without a check, so they may only run while a fixture that set
// it is alive.
Loader *currentLoader = nullptr;

QCoro::Task<WebPreviewContent> load(QUrl url)
{
    // The loader is read once on entry, so a load resumed by the gate still counts against the
    // loader it began with.
    Loader *loader = currentLoader;
    ++loader->loads;
    const QString path = url.toLocalFile();
    if (loader->gated.contains(path))
        co_await qCoro(&loader->gate, &Gate::opened);
    ++loader->finishedLoads;
    if (loader->failures.contains(path))
        throw ExtractionError(loader->failures.value(path));
    co_return WebPreviewContent::html(loader->pages.value(path));
}

// Yields one event-loop turn before counting, so a preparation never completes inside the call
// that starts it; currentLoader is read only after that turn.
QCoro::Task<bool> prepare(QWebEngineView *)
{
    co_await yieldToEventLoop();
    ++currentLoader->prepares;
    co_return currentLoader->prepareResult;
}

using MatchState = std::pair<qsizetype, std::optional<qsizetype>>;

class WebPreviewCoordinatorTest : public ::testing::Test {
protected:
    // Every test starts with a coordinator and shown view built from the unadjusted configuration.
    WebPreviewCoordinatorTest() { make({}); }

    // A new coordinator and view with the test's configuration, adjusted.
    void make(const std::function<void(WebPreviewConfiguration &)> &adjust)
    {
        // The view the old coordinator made goes first, then the coordinator; the destructor keeps
        // the same order.
        view.reset();
        coordinator.reset();
        // Set before the new coordinator exists, so any load or preparation it starts finds this
        // fixture's loader.
        currentLoader = &loader;
        WebPreviewConfiguration configuration;
        configuration.logCategory = QStringLiteral("Test");
        configuration.loadFailureLabel = QStringLiteral("Test preview failed");
        configuration.searchFailureLabel = QStringLiteral("Test search failed");
        configuration.prepare = [](QWebEngineView &view) { return prepare(&view); };
        configuration.loadContent = [](QUrl url) { return load(std::move(url)); };
        // Runs after the defaults, so a test can replace any hook or label set above.
        if (adjust)
            adjust(configuration);
        // Every published match state is appended to states and every log message to logs, in
        // arrival order.
        coordinator = std::make_unique<WebPreviewCoordinator>(
            configuration, [this](qsizetype total, std::optional<qsizetype> current) { states.emplace_back(total, current); },
            [this](const QString &message) { logs.append(message); });
        // The view has no parent; the fixture's unique_ptr owns it.
        view.reset(coordinator->makeView());
        view->resize(800, 600);
        view->show();
    }

    ~WebPreviewCoordinatorTest() override
    {
        view.reset();
        coordinator.reset();
        currentLoader = nullptr;
    }

    // Registers the HTML with the loader under a path in the temporary folder; nothing is written
    // to disk, since load serves pages from the hash.
    QString file(const QString &name, const QString &html)
    {
        const QString path = folder.filePath(name);
        loader.pages.insert(path, html);
        return path;
    }

    void update(const QString &path, const QString &query = QString(), qint64 version = 0,
                PreviewNavigationAction action = PreviewNavigationAction::restart, const QStringList &terms = {},
                double zoom = 1.0)
    {
        // The coordinator takes its arguments in a different order from this helper: terms, then
        // action, then version, then zoom.
        coordinator->update(QUrl::fromLocalFile(path), query, terms, action, version, zoom, *view);
    }

    // Updates and waits until the page has loaded and its first search has been published.
    bool show(const QString &path, const QString &query = QString(), qint64 version = 0,
              PreviewNavigationAction action = PreviewNavigationAction::restart)
    {
        // The spy exists before update, so a search that finishes at once is still seen.
        QSignalSpy searched(coordinator.get(), &WebPreviewCoordinator::searchFinished);
        update(path, query, version, action);
        return waitUntil([&] { return !searched.isEmpty(); }) && settleStates();
    }

    // Waits for the match state of the next searches.
    MatchState nextSearch(const std::function<void()> &trigger, int searches = 1)
    {
        // The result of waitUntil is not checked, so on a timeout this still returns the last
        // recorded state, or {-1, nullopt} when none was recorded.
        QSignalSpy searched(coordinator.get(), &WebPreviewCoordinator::searchFinished);
        trigger();
        waitUntil([&] { return searched.size() >= searches; });
        settleStates();
        return states.empty() ? MatchState {-1, std::nullopt} : states.back();
    }

    // Match states reach the callback from the event loop after the search has finished.
    bool settleStates()
    {
        // A zero-delay timer fires after the events queued before it, so callbacks already posted
        // for finished searches reach states first.
        const std::size_t before = states.size();
        bool flushed = false;
        QTimer::singleShot(0, [&] { flushed = true; });
        return waitUntil([&] { return flushed; }) && states.size() >= before;
    }

    // innerText returns the text as rendered, so escaped markup comes back as the literal
    // characters.
    QString pageText() { return evaluate(*view->page(), QStringLiteral("document.body.innerText")).toString(); }

    TemporaryFolder folder;
    Loader loader;
    std::vector<MatchState> states;
    QStringList logs;
    std::unique_ptr<WebPreviewCoordinator> coordinator;
    std::unique_ptr<QWebEngineView> view;
};

// Three paragraphs hold "fee" and one holds "fie", so searching "fee" totals 3 and "fie" totals 1.
const QString threeFees = QStringLiteral("<p>fee</p><p>fee</p><p>fee</p><p>fie</p>");

TEST_F(WebPreviewCoordinatorTest, aNewQueryOnTheSameFileSearchesAgainWithoutReloading)
{
    const QString a = file(QStringLiteral("a.html"), threeFees);
    const QString b = file(QStringLiteral("b.html"), QStringLiteral("<p>fie</p><p>fie</p>"));
    ASSERT_TRUE(show(a, QStringLiteral("fee")));
    // The first search of a page makes the first of its matches current.
    EXPECT_EQ(states.back(), MatchState(3, 1));

    QSignalSpy started(view->page(), &QWebEnginePage::loadStarted);
    // The query " fie\n" is trimmed to "fie" before the search, which finds the single "fie".
    EXPECT_EQ(nextSearch([&] { update(a, QStringLiteral(" fie\n")); }), MatchState(1, 1));
    EXPECT_EQ(coordinator->lastQuery(), QStringLiteral("fie"));
    // A new query restarts; the new command then moves back from the first match to the last.
    EXPECT_EQ(nextSearch([&] { update(a, QStringLiteral("fee"), 1, PreviewNavigationAction::previous); }, 2),
              MatchState(3, 3));
    // Neither query change started a page load or called the loader again.
    EXPECT_TRUE(started.isEmpty());
    EXPECT_EQ(loader.loads, 1);

    states.clear();
    ASSERT_TRUE(show(b, QStringLiteral("fee"), 1));
    EXPECT_EQ(loader.loads, 2);
    ASSERT_GE(states.size(), 2u);
    // A new file publishes an empty state before its load; the search then settles at (0, 0)
    // because "fee" does not occur in b.
    EXPECT_EQ(states.front(), MatchState(0, std::nullopt));
    EXPECT_EQ(states.back(), MatchState(0, 0));
}

TEST_F(WebPreviewCoordinatorTest, aSearchOfTheReplacedPageReportsNothing)
{
    const QString a = file(QStringLiteral("a.html"), threeFees);
    const QString b = file(QStringLiteral("b.html"), QStringLiteral("<p>nothing here</p>"));
    ASSERT_TRUE(show(a, QStringLiteral("fee")));
    states.clear();
    // The search of a's page is under way when b replaces it; what it finds is a's, not b's.
    update(a, QStringLiteral("fie"));
    ASSERT_TRUE(show(b, QStringLiteral("fie")));
    // The "fie" search on a's page would have reported (1, 1); only b's reset and b's own empty
    // result are published.
    EXPECT_EQ(states, (std::vector<MatchState> {{0, std::nullopt}, {0, 0}}));
}

TEST_F(WebPreviewCoordinatorTest, aQueryArrivingBeforeThePageLoadsRunsOnceItHasLoaded)
{
    const QString a = file(QStringLiteral("a.html"), threeFees);
    loader.gated.insert(a);
    update(a, QString(), 0);
    ASSERT_TRUE(waitUntil([&] { return loader.loads == 1; }));
    // The query arrives while the load waits at the gate; only the reset state is published until
    // the page loads.
    update(a, QStringLiteral("fee"), 1, PreviewNavigationAction::previous);
    EXPECT_FALSE(coordinator->isPageLoaded());
    settleStates();
    EXPECT_EQ(states, (std::vector<MatchState> {{0, std::nullopt}}));

    QSignalSpy searched(coordinator.get(), &WebPreviewCoordinator::searchFinished);
    emit loader.gate.opened();
    ASSERT_TRUE(waitUntil([&] { return !searched.isEmpty(); }));
    settleStates();
    // The stored action, not a restart: previous from a fresh state is the last match.
    EXPECT_EQ(states.back(), MatchState(3, 3));
    EXPECT_EQ(searched.size(), 1);
}

TEST_F(WebPreviewCoordinatorTest, aCommandWithAnEmptyQueryReportsNoMatch)
{
    const QString a = file(QStringLiteral("a.html"), threeFees);
    ASSERT_TRUE(show(a, QStringLiteral("   ")));
    // A query of only spaces trims to nothing and reports (0, 0), and a next command with an empty
    // query does the same.
    EXPECT_EQ(states.back(), MatchState(0, 0));
    EXPECT_EQ(nextSearch([&] { update(a, QString(), 1, PreviewNavigationAction::next); }), MatchState(0, 0));
}

TEST_F(WebPreviewCoordinatorTest, aFailedLoadShowsTheEscapedMessageAndThenSearchesTheErrorPage)
{
    const QString a = folder.filePath(QStringLiteral("a.html"));
    // The message holds markup and quote characters, so the page text proves they were shown as
    // text, not parsed.
    loader.failures.insert(a, QStringLiteral("<b>Bad</b> & 'odd' \"file\""));
    ASSERT_TRUE(show(a, QStringLiteral("preview")));

    EXPECT_EQ(pageText(), QStringLiteral("Preview unavailable\n\n<b>Bad</b> & 'odd' \"file\""));
    ASSERT_GE(states.size(), 3u);
    EXPECT_EQ(states[0], MatchState(0, std::nullopt));
    EXPECT_EQ(states[1], MatchState(0, std::nullopt));
    // The error page's own "Preview unavailable" heading holds the query "preview", hence a total
    // of 1.
    EXPECT_EQ(states.back(), MatchState(1, 1));
    ASSERT_TRUE(waitUntil([&] { return !logs.isEmpty(); }));
    // The log line joins the label, the file name without its folder, and the message.
    EXPECT_EQ(logs.front(), QStringLiteral("Test preview failed for a.html: <b>Bad</b> & 'odd' \"file\""));
}

TEST_F(WebPreviewCoordinatorTest, aFailedPreparationRefusesThePageAndIsTriedAgainOnTheNextFile)
{
    const QString a = file(QStringLiteral("a.html"), threeFees);
    const QString b = file(QStringLiteral("b.html"), threeFees);
    loader.prepareResult = false;
    ASSERT_TRUE(show(a, QStringLiteral("fee")));
    EXPECT_EQ(pageText(), QStringLiteral("Preview unavailable\n\nSafe preview is unavailable. Try again later."));
    EXPECT_EQ(states.back(), MatchState(0, 0));
    EXPECT_FALSE(coordinator->isPrepared());
    // The loader is never called while preparation fails.
    EXPECT_EQ(loader.loads, 0);

    loader.prepareResult = true;
    ASSERT_TRUE(show(b, QStringLiteral("fee")));
    EXPECT_TRUE(coordinator->isPrepared());
    // The failed preparation is tried again for the next file; once it succeeds it is not
    // repeated.
    EXPECT_EQ(loader.prepares, 2);
    EXPECT_EQ(states.back(), MatchState(3, 1));
    ASSERT_TRUE(show(a, QStringLiteral("fee")));
    EXPECT_EQ(loader.prepares, 2);
}

TEST_F(WebPreviewCoordinatorTest, aNewerFileDropsThePageOfTheLoadItReplaced)
{
    const QString a = file(QStringLiteral("a.html"), QStringLiteral("<p>first</p>"));
    const QString b = file(QStringLiteral("b.html"), QStringLiteral("<p>second</p>"));
    loader.gated.insert(a);
    update(a);
    ASSERT_TRUE(waitUntil([&] { return loader.loads == 1; }));
    ASSERT_TRUE(show(b));
    QSignalSpy finished(coordinator.get(), &WebPreviewCoordinator::pageFinished);
    emit loader.gate.opened();
    // Opening the gate lets a's load finish late; its page is then dropped, with no pageFinished
    // signal, no log, and b's text kept.
    ASSERT_TRUE(waitUntil([&] { return loader.finishedLoads == 2; }));
    EXPECT_EQ(pageText(), QStringLiteral("second"));
    EXPECT_TRUE(finished.isEmpty());
    EXPECT_TRUE(logs.isEmpty());
}

TEST_F(WebPreviewCoordinatorTest, aPageOverTheTextLimitIsServedAndFoundAndLetGoForTheNext)
{
    QString big = QStringLiteral("<p>");
    // Builds a page of at least 2200 * 1024 characters; the test expects such a page to be served
    // through the scheme handler instead of a data URL.
    while (big.size() < 2200 * 1024)
        big += QStringLiteral("filler words ");
    big += QStringLiteral("needle</p>");
    const QString a = file(QStringLiteral("big.html"), big);
    const QString b = file(QStringLiteral("small.html"), QStringLiteral("<p>needle</p>"));
    WebPreviewSchemeHandler &served = *WebPreviewProfile::shared().schemeHandler();
    const qsizetype before = served.servedPageCount();

    ASSERT_TRUE(show(a, QStringLiteral("needle")));
    EXPECT_EQ(states.back(), MatchState(1, 1));
    EXPECT_EQ(view->page()->url().scheme(), WebPreviewSchemeHandler::schemeName());
    EXPECT_EQ(served.servedPageCount(), before + 1);

    ASSERT_TRUE(show(b, QStringLiteral("needle")));
    EXPECT_EQ(view->page()->url().scheme(), QStringLiteral("data"));
    // A page small enough for a data URL replaces the big one, and the handler's count drops back,
    // so the big page is no longer held.
    EXPECT_EQ(served.servedPageCount(), before);
}

TEST_F(WebPreviewCoordinatorTest, zoomChangesApplyAtOnceClampedWithoutReloading)
{
    const QString a = file(QStringLiteral("a.html"), threeFees);
    ASSERT_TRUE(show(a));
    QSignalSpy started(view->page(), &QWebEnginePage::loadStarted);
    update(a, QString(), 0, PreviewNavigationAction::restart, {}, 2.0);
    EXPECT_DOUBLE_EQ(view->zoomFactor(), 2.0);
    update(a, QString(), 0, PreviewNavigationAction::restart, {}, 10.0);
    // A zoom of 10.0 is shown as 3.0, while requestedZoom keeps the 10.0 that was asked for.
    EXPECT_DOUBLE_EQ(view->zoomFactor(), 3.0);
    EXPECT_DOUBLE_EQ(coordinator->requestedZoom(), 10.0);
    EXPECT_TRUE(started.isEmpty());
}

TEST_F(WebPreviewCoordinatorTest, aConfigurationCannotLoosenTheLockDown)
{
    // The configuration hook turns on JavaScript and file access; the coordinator's own settings
    // must still win.
    make([](WebPreviewConfiguration &configuration) {
        configuration.configureWebViewConfiguration = [](QWebEngineSettings &settings) {
            settings.setAttribute(QWebEngineSettings::JavascriptEnabled, true);
            settings.setAttribute(QWebEngineSettings::LocalContentCanAccessFileUrls, true);
        };
    });
    const QString a = file(QStringLiteral("a.html"),
                           QStringLiteral("<p id=\"p\">before</p><script>document.getElementById('p').textContent = "
                                          "'the page ran its own script';</script>"));
    ASSERT_TRUE(show(a));
    // The page's script would have replaced the text, so "before" shows the script did not run.
    EXPECT_EQ(pageText(), QStringLiteral("before"));
    EXPECT_FALSE(view->page()->settings()->testAttribute(QWebEngineSettings::LocalContentCanAccessFileUrls));
}

TEST_F(WebPreviewCoordinatorTest, aLoadWhoseCoordinatorIsGoneDoesNothing)
{
    const QString a = file(QStringLiteral("a.html"), threeFees);
    update(a);
    // The coordinator goes before the queued work of its update can run; after one event-loop turn
    // neither the preparation nor the load counted anything.
    coordinator.reset();
    bool flushed = false;
    QTimer::singleShot(0, [&] { flushed = true; });
    ASSERT_TRUE(waitUntil([&] { return flushed; }));
    EXPECT_EQ(loader.loads, 0);
    EXPECT_EQ(loader.prepares, 0);
}

TEST(WebPreviewProfileWarmUp, thePageThatStartsTheEngineGoesOnceLoaded)
{
    WebPreviewProfile::warmUp();
    // Called twice; in either case the page that starts the engine must be gone once it has
    // loaded.
    WebPreviewProfile::warmUp();
    QWebEngineProfile *profile = WebPreviewProfile::shared().profile();
    ASSERT_NE(profile, nullptr);
    // Left alive, it would hold a renderer process for the rest of the session.
    EXPECT_TRUE(waitUntil([&] { return profile->findChildren<WebPreviewPage *>().isEmpty(); }));
}

struct ResultCase {
    const char *name;
    QVariant result;
    MatchState expected;
};

class WebPreviewMatchState : public ::testing::TestWithParam<ResultCase> {};

TEST_P(WebPreviewMatchState, readsTheScriptsResult)
{
    EXPECT_EQ(WebPreviewCoordinator::matchState(GetParam().result), GetParam().expected);
}

// Builds a QVariantMap like the object the search script returns.
QVariant map(std::initializer_list<std::pair<const char *, QVariant>> values)
{
    QVariantMap result;
    for (const auto &[key, value] : values)
        result.insert(QString::fromLatin1(key), value);
    return result;
}

// total must be a finite whole number, given as an integer or an integral double, or the state
// becomes (0, nullopt); current must also be a whole number, or it alone becomes nullopt.
INSTANTIATE_TEST_SUITE_P(
    Cases, WebPreviewMatchState,
    ::testing::Values(ResultCase {"integers", map({{"total", 3}, {"current", 2}}), {3, 2}},
                      ResultCase {"integralDoubles", map({{"total", 3.0}, {"current", 1.0}}), {3, 1}},
                      ResultCase {"withoutCurrent", map({{"total", 4.0}}), {4, std::nullopt}},
                      ResultCase {"fractionalCurrent", map({{"total", 4.0}, {"current", 1.5}}), {4, std::nullopt}},
                      ResultCase {"textCurrent", map({{"total", 4.0}, {"current", QStringLiteral("1")}}), {4, std::nullopt}},
                      ResultCase {"withoutTotal", map({{"current", 1.0}}), {0, std::nullopt}},
                      ResultCase {"fractionalTotal", map({{"total", 2.5}, {"current", 1.0}}), {0, std::nullopt}},
                      ResultCase {"infiniteTotal", map({{"total", qInf()}}), {0, std::nullopt}},
                      ResultCase {"notAnObject", QVariant(QStringLiteral("total")), {0, std::nullopt}},
                      ResultCase {"nothing", QVariant(), {0, std::nullopt}}),
    [](const ::testing::TestParamInfo<ResultCase> &info) { return std::string(info.param.name); });

struct NavigationCase {
    const char *name;
    QUrl url;
    QWebEnginePage::NavigationType type;
    bool isMainFrame;
    // expected is the file URL the preview means to load; expectsHtml marks a load of text given
    // directly rather than a file.
    std::optional<QUrl> expected;
    bool expectsHtml;
    bool allowed;
};

class WebPreviewNavigationRule : public ::testing::TestWithParam<NavigationCase> {};

TEST_P(WebPreviewNavigationRule, allowsOnlyThePreviewsOwnLoad)
{
    const NavigationCase &c = GetParam();
    EXPECT_EQ(WebPreviewPage::allowsNavigation(c.url, c.type, c.isMainFrame, c.expected, c.expectsHtml), c.allowed);
}

const QUrl page = QUrl::fromLocalFile(QStringLiteral("/cache/k/Deck.pptx.qlpreview/Preview.html"));
const QUrl data = QUrl(QStringLiteral("data:text/html;charset=UTF-8,%3Cp%3E"));
using P = QWebEnginePage;

// Only a typed main-frame navigation to what is expected passes: the expected file, or a data URL
// when text is expected and no file is.
INSTANTIATE_TEST_SUITE_P(
    Cases, WebPreviewNavigationRule,
    ::testing::Values(
        NavigationCase {"theExpectedFile", page, P::NavigationTypeTyped, true, page, false, true},
        NavigationCase {"theExpectedText", data, P::NavigationTypeTyped, true, std::nullopt, true, true},
        NavigationCase {"aLinkToTheSameFile", page, P::NavigationTypeLinkClicked, true, page, false, false},
        NavigationCase {"aForm", page, P::NavigationTypeFormSubmitted, true, page, false, false},
        NavigationCase {"backOrForward", page, P::NavigationTypeBackForward, true, page, false, false},
        NavigationCase {"aReload", page, P::NavigationTypeReload, true, page, false, false},
        NavigationCase {"aRedirect", page, P::NavigationTypeRedirect, true, page, false, false},
        NavigationCase {"aSubFrame", page, P::NavigationTypeTyped, false, page, false, false},
        NavigationCase {"anotherFile", QUrl::fromLocalFile(QStringLiteral("/etc/passwd")), P::NavigationTypeTyped, true,
                        page, false, false},
        NavigationCase {"http", QUrl(QStringLiteral("http://example.com/")), P::NavigationTypeTyped, true, page, false,
                        false},
        NavigationCase {"textWhenAFileIsExpected", data, P::NavigationTypeTyped, true, page, false, false},
        NavigationCase {"nothingExpected", page, P::NavigationTypeTyped, true, std::nullopt, false, false},
        NavigationCase {"noAddress", QUrl(), P::NavigationTypeTyped, true, std::nullopt, true, false}),
    [](const ::testing::TestParamInfo<NavigationCase> &info) { return std::string(info.param.name); });

// Requests of a shown page, judged against a real page folder inside a data folder.
class WebPreviewRequestFilter : public ::testing::Test {
protected:
    WebPreviewRequestFilter()
    {
        QDir root(folder.path());
        // Builds data/Cache/key/Deck.pptx.qlpreview with a page and an image, a database inside
        // data, a file outside data, and a symbolic link in the page folder that points at the
        // database.
        root.mkpath(QStringLiteral("data/Cache/key/Deck.pptx.qlpreview/images"));
        pageFolder = folder.filePath(QStringLiteral("data/Cache/key/Deck.pptx.qlpreview"));
        dataFolder = folder.filePath(QStringLiteral("data"));
        folder.write(QStringLiteral("data/Cache/key/Deck.pptx.qlpreview/Preview.html"), "<p>");
        folder.write(QStringLiteral("data/Cache/key/Deck.pptx.qlpreview/images/1.png"), "png");
        folder.write(QStringLiteral("data/veltora.sqlite3"), "db");
        folder.write(QStringLiteral("elsewhere.txt"), "secret");
        QFile::link(folder.filePath(QStringLiteral("data/veltora.sqlite3")),
                    pageFolder + QStringLiteral("/linked.sqlite3"));
    }

    bool allows(const QString &url, const QString &shownFolder) const
    {
        // The request is judged against the folder of the shown page and the data folder, both
        // passed in.
        return EmailRemoteContentBlocker::allows(QUrl(url), shownFolder, dataFolder);
    }
    QString fileUrl(const QString &path) const { return QUrl::fromLocalFile(path).toString(); }

    TemporaryFolder folder;
    QString pageFolder;
    QString dataFolder;
};

TEST_F(WebPreviewRequestFilter, letsThroughOnlyLocalSchemesAndThePagesOwnFiles)
{
    const struct {
        QString url;
        bool allowed;
    } cases[] = {
        {QStringLiteral("data:image/png;base64,iVBORw0KGgo="), true},
        {QStringLiteral("qrc:/icons/a.svg"), true},
        {WebPreviewSchemeHandler::schemeName() + QStringLiteral(":1234"), true},
        {fileUrl(pageFolder + QStringLiteral("/Preview.html")), true},
        {fileUrl(pageFolder + QStringLiteral("/images/1.png")), true},
        {fileUrl(pageFolder + QStringLiteral("/images/../../../../../elsewhere.txt")), false},
        {fileUrl(pageFolder + QStringLiteral("/linked.sqlite3")), false},
        {fileUrl(pageFolder + QStringLiteral("/missing.png")), false},
        {fileUrl(pageFolder), false},
        {fileUrl(folder.filePath(QStringLiteral("data/veltora.sqlite3"))), false},
        {fileUrl(folder.filePath(QStringLiteral("elsewhere.txt"))), false},
        {QStringLiteral("file://server/share/a.png"), false},
        {QStringLiteral("http://127.0.0.1/a.png"), false},
        {QStringLiteral("https://example.com/a.png"), false},
        {QStringLiteral("ws://example.com/"), false},
        {QStringLiteral("wss://example.com/"), false},
        {QStringLiteral("ftp://example.com/a"), false},
        {QStringLiteral("blob:null/1234"), false},
        {QStringLiteral("about:blank"), false},
    };
    // Among file URLs, only existing files inside the page folder pass: the path walking out of
    // it, the link to the database, the missing image and the folder itself are refused, as are
    // remote, blob and about URLs.
    for (const auto &c : cases)
        EXPECT_EQ(allows(c.url, pageFolder), c.allowed) << c.url.toStdString();
}

TEST_F(WebPreviewRequestFilter, aPageFolderThatIsOrHoldsTheDataFolderLetsNoFileThrough)
{
    const QString database = fileUrl(folder.filePath(QStringLiteral("data/veltora.sqlite3")));
    EXPECT_FALSE(allows(database, dataFolder));
    EXPECT_FALSE(allows(database, folder.path()));
    EXPECT_FALSE(allows(fileUrl(folder.filePath(QStringLiteral("elsewhere.txt"))), folder.path()));
    // An empty shown folder lets even the page's own file be refused.
    EXPECT_FALSE(allows(fileUrl(pageFolder + QStringLiteral("/Preview.html")), QString()));
}

}

namespace {

QCoro::Task<WebPreviewContent> leasePage(QUrl)
{
    co_return WebPreviewContent::html(QStringLiteral("<p>The lease ends in May.</p><p>Rent is due monthly.</p>"));
}

}

// A window over a preview page, as the main window is: the page loaded while the result list
// held the focus, then clicked into. The window's shortcuts work in both places; a key the
// window does not bind still reaches the page.
TEST(WebPreviewCoordinatorView, TheWindowsShortcutsWorkWhileAPreviewPageIsShownOrFocused)
{
    // The window has no WebPageWindow::prepare here; the coordinator's view is placed straight
    // into its layout.
    QWidget window;
    auto *results = new QLineEdit(QStringLiteral("lease"), &window);
    WebPreviewConfiguration configuration;
    configuration.loadContent = &leasePage;
    WebPreviewCoordinator coordinator(configuration, [](qsizetype, std::optional<qsizetype>) {});
    QWebEngineView *view = coordinator.makeView(&window);
    auto *layout = new QVBoxLayout(&window);
    layout->addWidget(results);
    layout->addWidget(view, 1);
    const struct {
        const char *name;
        QKeySequence keys;
    } shortcuts[] = {
        {"Quit", QKeySequence(Qt::CTRL | Qt::Key_Q)},
        {"Focus Search", QKeySequence(Qt::CTRL | Qt::Key_L)},
        {"Marovi Help", QKeySequence(Qt::Key_F1)},
    };
    QList<QSignalSpy *> triggered;
    for (const auto &shortcut : shortcuts) {
        auto *action = new QAction(QString::fromLatin1(shortcut.name), &window);
        action->setShortcut(shortcut.keys);
        // WindowShortcut makes each action fire from anywhere in the window, the page included.
        action->setShortcutContext(Qt::WindowShortcut);
        window.addAction(action);
        triggered.append(new QSignalSpy(action, &QAction::triggered));
    }
    window.resize(800, 600);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    results->setFocus();
    QSignalSpy loaded(&coordinator, &WebPreviewCoordinator::pageFinished);
    coordinator.update(QUrl::fromLocalFile(QStringLiteral("/lease.html")), QString(), {},
                       PreviewNavigationAction::restart, 0, 1.0, *view);
    ASSERT_TRUE(waitUntil([&] { return !loaded.isEmpty(); }));

    // The first pass leaves the focus on the line edit; the second clicks the focus into the page
    // and waits until its focus proxy holds it.
    for (const bool pageFocused : {false, true}) {
        if (pageFocused) {
            view->setFocus(Qt::MouseFocusReason);
            ASSERT_TRUE(waitUntil([&] { return view->focusProxy() && view->focusProxy()->hasFocus(); }));
        }
        for (qsizetype index = 0; index < triggered.size(); ++index) {
            // As the window system delivers keys: to the window, whose focus object is asked first.
            QTest::keySequence(window.windowHandle(), shortcuts[index].keys);
            // The focus may be nowhere in the very failure this looks for.
            const auto classOf = [](const QObject *object) {
                return object ? object->metaObject()->className() : "nothing";
            };
            EXPECT_EQ(triggered.at(index)->size(), 1)
                << classOf(QApplication::focusWidget()) << " " << classOf(window.windowHandle()->focusObject())
                << ": " << shortcuts[index].name << (pageFocused ? " in the page" : " beside the page");
            // Cleared so that the next pass counts only its own trigger.
            triggered.at(index)->clear();
        }
    }
    // Select All is bound by none of the window's actions, so it must reach the page, whose
    // selection then holds its text.
    QTest::keySequence(window.windowHandle(), QKeySequence::SelectAll);
    EXPECT_TRUE(waitUntil([&] {
        return evaluate(*view->page(), QStringLiteral("window.getSelection().toString()")).toString().contains(
            QStringLiteral("Rent is due"));
    }));
    // The spies were allocated here and are freed here; the actions belong to the window.
    qDeleteAll(triggered);
}

#include "WebPreviewCoordinatorTests.moc"
