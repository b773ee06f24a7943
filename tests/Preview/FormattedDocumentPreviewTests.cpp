/*
 * Exercises the Word and WordPerfect formatted previews end to end against the real caches that
 * FormattedPreviewCaches builds. Those caches run every conversion through a held runner, which
 * stops each conversion at a gate until the test calls release(). Each test builds a shown view
 * through makeView and feeds it an input from input(). It then watches the view's state, status
 * line, text viewer and web view, while the view's match and log callbacks fill a Reports record.
 * Waiting is done by polling with QTest::qWaitFor, and arrivals() at the gate proves a conversion
 * is under way without racing it. Overrides for root and OpenGL are set by scope guards and handed
 * back at scope exit, so one row's setting does not reach the next.
 */
#include "FormattedPreviewCaches.h"

#include "App/Preview/ConverterUnavailableError.h"
#include "App/Preview/FormattedPreviewStatusLine.h"
#include "App/Preview/PreviewPreparingView.h"
#include "App/Preview/SearchableTextPreview.h"
#include "App/Preview/WebPreviewAvailability.h"
#include "App/Preview/WordDocumentPreviewView.h"
#include "App/Preview/WordPerfectPreviewView.h"
#include "Common/TemporaryFolder.h"
#include "Support/AwaitInEventLoop.h"

#include <QFile>
#include <QProcessEnvironment>
#include <QTest>
#include <QWebEngineView>

#include <gtest/gtest.h>

#include <memory>
#include <optional>

namespace {

// Upper bound for waits on the view and its search. qWaitFor returns as soon as its condition
// holds, so a large value only costs time when a check fails.
constexpr int generousWaitMs = 60'000;
// A first LibreOffice start on a loaded machine takes far longer than a warm one.
constexpr int conversionWaitMs = 180'000;

using MatchState = std::pair<qint64, std::optional<qint64>>;

// Chooses which view class makeView builds and which of the caches' page sources it hands that
// view.
enum class Kind { word, wordPerfect };

// Collects what a view reports through its callbacks, in arrival order, so a test can check the
// first report, the last one, or the whole log.
struct Reports {
    // One entry per match callback: a total and an optional current value. {1, 1} is a single
    // match that is current; {0, nullopt} is no match at all.
    QList<MatchState> matches;
    // Log lines from the view. A page that converts leaves this empty, and a failure adds exactly
    // one line.
    QStringList lines;
};

// Gives each test two temporary folders, one for document copies and one as the caches' root.
// Because they are separate, previewPath() lying under cacheFolder shows that the page came from a
// cache and not from the copy.
class FormattedDocumentPreviewTest : public ::testing::Test {
protected:
    // A copy of a fixture in the test's folder, under name.
    QString fixture(const QString &relative, const QString &name)
    {
        // The fixtures macro must be a string literal, since it is joined to "/" by literal
        // concatenation.
        QFile source(QStringLiteral(MAROVI_FIXTURES_DIR "/") + relative);
        // A missing fixture fails the test but still yields a path. readAll on an unopened file
        // gives an empty array, so the copy is written empty.
        EXPECT_TRUE(source.open(QIODevice::ReadOnly)) << relative.toStdString();
        return folder.write(name, source.readAll());
    }

    // Builds a shown view of the given kind, wiring both callbacks into reports and handing it the
    // matching page source from caches. The lambdas capture reports by reference, so reports must
    // outlive the view; each test declares caches and reports before the view to get that order of
    // destruction.
    std::unique_ptr<FormattedDocumentPreview> makeView(Kind kind, FormattedPreviewCaches &caches, Reports &reports)
    {
        auto onMatch = [&reports](qint64 total, std::optional<qint64> current) {
            reports.matches.append({total, current});
        };
        auto onLog = [&reports](const QString &line) { reports.lines.append(line); };
        std::unique_ptr<FormattedDocumentPreview> view;
        // Both view types convert to FormattedDocumentPreview, so the test bodies work on the base
        // pointer only.
        if (kind == Kind::word)
            view = std::make_unique<WordDocumentPreviewView>(onMatch, onLog, caches.sources().wordDocuments);
        else
            view = std::make_unique<WordPerfectPreviewView>(onMatch, onLog, caches.sources().wordPerfect);
        // The later isVisible checks depend on the window being shown, because a hidden top-level
        // window makes every child report invisible.
        view->resize(700, 800);
        view->show();
        // An EXPECT and not an ASSERT, because a helper that returns a value cannot use ASSERT. A
        // failure is recorded and the test goes on.
        EXPECT_TRUE(QTest::qWaitForWindowExposed(view.get()));
        return view;
    }

    // Restarts navigation at command version 0. The query defaults to empty, as in the test of a
    // document left while it renders, which checks no matches.
    static FormattedDocumentPreviewInput input(const QString &path, const QString &fallbackText,
                                               const QString &query = QString())
    {
        FormattedDocumentPreviewInput input;
        input.path = path;
        input.fallbackText = fallbackText;
        input.searchQuery = query;
        input.navigationAction = PreviewNavigationAction::restart;
        input.commandVersion = 0;
        return input;
    }

    // True only in the page state with a coordinator that reports its page loaded. The
    // short-circuit avoids dereferencing a null coordinator while the view is still preparing.
    static bool pageShown(const FormattedDocumentPreview &view)
    {
        return view.state() == FormattedDocumentPreview::State::page && view.coordinator()
               && view.coordinator()->isPageLoaded();
    }

    TemporaryFolder folder;
    // Also the root of every cache, so the tests of preview paths compare against it.
    TemporaryFolder cacheFolder;
};

// Each row starts a conversion that stays held at the gate and checks what the view shows
// meanwhile. It then releases the gate and checks the page and the page's own find.
TEST_F(FormattedDocumentPreviewTest, WhileThePageIsMadeWordShowsItsTextAndWordPerfectASpinnerThenThePageIsSearched)
{
    // textWhilePreparing: Word shows the extracted text under a status line while the page is
    // made, and WordPerfect shows a preparing view instead. reportsNoMatchesFirst: the WordPerfect
    // side first reports zero matches with no current one.
    const struct {
        const char *name;
        Kind kind;
        const char *fixture;
        const char *fileName;
        const char *query;
        bool textWhilePreparing;
        bool reportsNoMatchesFirst;
    } rows[] = {
        {"word", Kind::word, "docx/report.docx", "report.docx", "strongly", true, false},
        {"wordperfect", Kind::wordPerfect, "legacy/notice.wpd", "notice.wpd", "harbour", false, true},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.name);
        // New caches for each row, held, so each row's first conversion waits at a gate of its
        // own. The folder is shared, but each kind has its own subfolder.
        FormattedPreviewCaches caches(cacheFolder.path(), FormattedPreviewCaches::Runs::held);
        Reports reports;
        auto view = makeView(row.kind, caches, reports);
        const QString path = fixture(QString::fromLatin1(row.fixture), QString::fromLatin1(row.fileName));
        // The fallback text holds each row's query exactly once ("strongly" and "harbour"), so
        // either text search finds one match.
        view->setInput(input(path, QStringLiteral("Extracted text, strongly about the harbour."),
                             QString::fromLatin1(row.query)));

        // The converter is surely still running: it waits at the gate.
        ASSERT_TRUE(QTest::qWaitFor([&] { return caches.runner->arrivals() == 1; }, generousWaitMs));
        // Checked right after the gate was reached, when the conversion cannot have finished.
        EXPECT_EQ(view->state(), FormattedDocumentPreview::State::preparing);
        // The text viewer and status line are both visible in the Word row and both hidden in the
        // WordPerfect row.
        EXPECT_EQ(view->textViewer()->isVisible(), row.textWhilePreparing);
        EXPECT_EQ(view->statusLine()->isVisible(), row.textWhilePreparing);
        if (row.textWhilePreparing) {
            EXPECT_EQ(view->statusLine()->text(), QStringLiteral("Preparing formatted preview…"));
            // The status line is in its preparing mode, unlike the fallback after a failure, where
            // isPreparing() is false.
            EXPECT_TRUE(view->statusLine()->isPreparing());
            // Waits until the fallback text is loaded and its search has settled before looking at
            // the reports.
            EXPECT_TRUE(QTest::qWaitFor(
                [&] {
                    return view->textViewer()->shownText()
                               == QStringLiteral("Extracted text, strongly about the harbour.")
                           && !view->textViewer()->isSearching();
                },
                generousWaitMs));
            // The text speaks for itself meanwhile: its own match of the query.
            EXPECT_TRUE(QTest::qWaitFor([&] { return reports.matches.contains(MatchState {1, 1}); }, generousWaitMs));
        } else {
            // An ASSERT, since the next lines dereference the preparing view.
            ASSERT_NE(view->preparingView(), nullptr);
            EXPECT_TRUE(view->preparingView()->isVisible());
            EXPECT_EQ(view->preparingView()->title(), QStringLiteral("Preparing WordPerfect preview…"));
            // The WordPerfect side reports something even before its page exists; the next check
            // pins that first report.
            EXPECT_TRUE(QTest::qWaitFor([&] { return !reports.matches.isEmpty(); }, generousWaitMs));
        }
        if (row.reportsNoMatchesFirst) {
            // value(0) gives a default pair on an empty list instead of failing, so a missing
            // report shows as a mismatch.
            EXPECT_EQ(reports.matches.value(0), (MatchState {0, std::nullopt}));
        }

        // Opens this row's gate. The conversion now runs for real, which is why the next wait uses
        // the longer conversion bound.
        caches.release();
        // On time-out the view's failure text is printed, to say why no page arrived.
        ASSERT_TRUE(QTest::qWaitFor([&] { return pageShown(*view); }, conversionWaitMs)) << view->failure().toStdString();
        EXPECT_TRUE(view->webView()->isVisible());
        EXPECT_FALSE(view->textViewer()->isVisible());
        // The page was written under the cache root, not beside the source copy.
        EXPECT_TRUE(view->previewPath().startsWith(cacheFolder.path()));
        // The page's own find: the word stands once in the document.
        EXPECT_TRUE(QTest::qWaitFor([&] { return reports.matches.value(reports.matches.size() - 1) == MatchState {1, 1}; },
                                    generousWaitMs))
            << reports.matches.size() << " reports, the last "
            << reports.matches.value(reports.matches.size() - 1).first << ", "
            << reports.matches.value(reports.matches.size() - 1).second.value_or(-1);
        // A page that converts logs nothing.
        EXPECT_TRUE(reports.lines.isEmpty()) << reports.lines.join(u'\n').toStdString();
    }
}

// Each row makes the conversion fail in a different way, with runs free so nothing waits at the
// gate. The view must fall back to the extracted text under a fixed label, give the reason as the
// tooltip and failure(), and log it once.
TEST_F(FormattedDocumentPreviewTest, WithoutAPageTheExtractedTextStaysUnderTheLabelWithTheReasonAndOneConsoleLine)
{
    // reason is the expected failure() and tooltip text. logPrefix plus reason is the one log line
    // expected.
    const struct {
        const char *name;
        Kind kind;
        const char *fixture;
        const char *fileName;
        bool converterAvailable;
        QString reason;
        const char *logPrefix;
    } rows[] = {
        {"no network-free converter", Kind::word, "docx/report.docx", "report.docx", false,
         ConverterUnavailableError::sandboxUnavailable().message(), "Word formatting unavailable: "},
        {"a Word file LibreOffice cannot load", Kind::word, "legacy/not-word.doc", "broken.docx", true,
         QStringLiteral("LibreOffice did not produce a Word document preview."), "Word formatting unavailable: "},
        {"a protected WordPerfect file", Kind::wordPerfect, "legacy/locked.wpd", "locked.wpd", true,
         QStringLiteral("This WordPerfect file is password-protected. Save an unprotected copy in WordPerfect to "
                        "index or preview it."),
         "WordPerfect formatting unavailable: "},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.name);
        // With converterAvailable false the sandbox check answers false, so the first row fails
        // before running anything. The other rows get the real converter and a file it cannot turn
        // into a page.
        FormattedPreviewCaches caches(cacheFolder.path(), FormattedPreviewCaches::Runs::free, row.converterAvailable);
        Reports reports;
        auto view = makeView(row.kind, caches, reports);
        const QString path = fixture(QString::fromLatin1(row.fixture), QString::fromLatin1(row.fileName));
        view->setInput(input(path, QStringLiteral("The lease ends in May."), QStringLiteral("lease")));

        // Uses the conversion bound, since two of the rows run a real conversion before giving up.
        ASSERT_TRUE(QTest::qWaitFor(
            [&] { return view->state() == FormattedDocumentPreview::State::extractedText; }, conversionWaitMs));
        EXPECT_EQ(view->failure(), row.reason);
        EXPECT_EQ(view->statusLine()->text(), QStringLiteral("Formatted preview unavailable. Showing extracted text."));
        EXPECT_EQ(view->statusLine()->toolTip(), row.reason);
        EXPECT_FALSE(view->statusLine()->isPreparing());
        EXPECT_TRUE(view->textViewer()->isVisible());
        // No web view exists once the preview has fallen back to text.
        EXPECT_EQ(view->webView(), nullptr);
        // Exactly one line, built from the kind's prefix followed by the reason.
        EXPECT_EQ(reports.lines, QStringList {QString::fromLatin1(row.logPrefix) + row.reason});
        // Find keeps working in the text.
        EXPECT_TRUE(QTest::qWaitFor(
            [&] { return !reports.matches.isEmpty() && reports.matches.last() == MatchState {1, 1}; }, generousWaitMs));
    }
}

// The process as root whose environment leaves the engine's sandbox on, as a person's root
// container does; the tests' own switch and root are given back at the end.
class RunningAsRootWithTheSandbox {
public:
    // Forces the root answer and unsets the sandbox switch, so the availability check sees root
    // with the sandbox left on.
    RunningAsRootWithTheSandbox()
    {
        WebPreviewAvailability::setRunsAsRoot(true);
        qunsetenv(switchName);
    }
    // Clears the root override with nullopt. The switch is put back only if it was set before, so
    // an unset switch stays unset.
    ~RunningAsRootWithTheSandbox()
    {
        WebPreviewAvailability::setRunsAsRoot(std::nullopt);
        if (m_switch)
            qputenv(switchName, *m_switch);
    }

private:
    static constexpr const char *switchName = "QTWEBENGINE_DISABLE_SANDBOX";
    // Captured by the member initialiser, which runs before the constructor body unsets the
    // variable.
    std::optional<QByteArray> m_switch =
        qEnvironmentVariableIsSet(switchName) ? std::optional(qgetenv(switchName)) : std::nullopt;
};

// The probe's answer in the process, whatever display the test runs on; given back at the end.
class OpenGLAvailable {
public:
    // Forces the probe's answer for the guard's lifetime; the destructor hands the decision back
    // with nullopt.
    explicit OpenGLAvailable(bool available) { WebPreviewAvailability::setOpenGLAvailable(available); }
    ~OpenGLAvailable() { WebPreviewAvailability::setOpenGLAvailable(std::nullopt); }
};

// Without its sandbox the engine would read the document unconfined, and with it the engine
// cannot start as root; without OpenGL the window that would show the page cannot be composed.
// Either way the preview never converts and says why it shows the text.
TEST_F(FormattedDocumentPreviewTest, WherePagesAreOffTheTextStandsUnderOneSentenceAndNothingIsConverted)
{
    // Each row turns pages off one way; sentence is the status line the view must then show.
    const struct {
        const char *name;
        bool root;
        bool openGL;
        QString sentence;
    } rows[] = {
        {"as root with the sandbox on", true, true,
         QStringLiteral("Formatted previews are off when Marovi runs as root.")},
        {"without OpenGL", false, false,
         QStringLiteral("Formatted previews are off because this display offers no OpenGL.")},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.name);
        // Both view kinds run for each row, each with fresh caches and guards. The guards end with
        // the iteration, after the view, because they are declared before it.
        for (const Kind kind : {Kind::word, Kind::wordPerfect}) {
            SCOPED_TRACE(kind == Kind::word ? "word" : "wordperfect");
            // Held, so any attempt to convert would stop at the gate and show up in arrivals().
            FormattedPreviewCaches caches(cacheFolder.path(), FormattedPreviewCaches::Runs::held);
            Reports reports;
            // optional, so the root guard exists only in the root row and puts the environment
            // back at the end of that iteration.
            std::optional<RunningAsRootWithTheSandbox> root;
            if (row.root)
                root.emplace();
            const OpenGLAvailable openGL(row.openGL);
            auto view = makeView(kind, caches, reports);
            // Both kinds get the same .docx copy; nothing is converted, so the file's format never
            // matters.
            view->setInput(input(fixture(QStringLiteral("docx/report.docx"), QStringLiteral("report.docx")),
                                 QStringLiteral("The lease ends in May."), QStringLiteral("lease")));

            // Checked at once, with no wait: with pages off, the view is in the extracted-text
            // state as soon as setInput returns.
            EXPECT_EQ(view->state(), FormattedDocumentPreview::State::extractedText);
            EXPECT_EQ(view->statusLine()->text(), row.sentence);
            EXPECT_TRUE(view->statusLine()->isVisible());
            EXPECT_TRUE(view->textViewer()->isVisible());
            EXPECT_TRUE(QTest::qWaitFor(
                [&] { return !reports.matches.isEmpty() && reports.matches.last() == MatchState {1, 1}; },
                generousWaitMs));
            // Zero arrivals shows that no conversion was even started.
            EXPECT_EQ(caches.runner->arrivals(), 0);
            EXPECT_EQ(view->webView(), nullptr);
        }
    }
}

// Checks pagesAllowed with an explicit root flag and environment. A non-root process is always
// allowed. As root, either the disable-sandbox variable being present or the flags variable
// holding the exact no-sandbox switch allows pages, and "--no-sandboxing" does not.
TEST(WebPreviewAvailabilityTest, AsRootPagesNeedTheSandboxTurnedOffByTheEnvironment)
{
    const struct {
        bool root;
        const char *variable;
        const char *value;
        bool allowed;
    } rows[] = {
        {false, nullptr, nullptr, true},
        {true, nullptr, nullptr, false},
        {true, "QTWEBENGINE_DISABLE_SANDBOX", "1", true},
        // The engine reads the switch as set, whatever its value.
        {true, "QTWEBENGINE_DISABLE_SANDBOX", "", true},
        {true, "QTWEBENGINE_CHROMIUM_FLAGS", "--disable-gpu --no-sandbox", true},
        {true, "QTWEBENGINE_CHROMIUM_FLAGS", "--disable-gpu", false},
        {true, "QTWEBENGINE_CHROMIUM_FLAGS", "--no-sandboxing", false},
    };
    for (const auto &row : rows) {
        QProcessEnvironment environment;
        // A row with a null variable leaves the environment empty.
        if (row.variable)
            environment.insert(QString::fromLatin1(row.variable), QString::fromLatin1(row.value));
        EXPECT_EQ(WebPreviewAvailability::pagesAllowed(row.root, environment), row.allowed)
            << row.root << " " << (row.variable ? row.variable : "") << "=" << (row.value ? row.value : "");
    }
}

// The process's own decision, with the effective user and the probe stood in for: where the
// probe finds no OpenGL, pages are off and the sentence says so; as root with the sandbox on,
// the root's sentence stands, whatever the probe found.
TEST(WebPreviewAvailabilityTest, PagesAreOffWhereTheProbeFindsNoOpenGL)
{
    // A reason of nullopt means pages are allowed. As root, the root sentence takes precedence
    // over the OpenGL one, as the last row shows.
    const struct {
        bool root;
        bool openGL;
        std::optional<QString> reason;
    } rows[] = {
        {false, true, std::nullopt},
        {false, false, QStringLiteral("Formatted previews are off because this display offers no OpenGL.")},
        {true, true, QStringLiteral("Formatted previews are off when Marovi runs as root.")},
        {true, false, QStringLiteral("Formatted previews are off when Marovi runs as root.")},
    };
    for (const auto &row : rows) {
        // The root rows use the guard. The others set non-root explicitly, so the test process's
        // real user does not decide the row.
        std::optional<RunningAsRootWithTheSandbox> root;
        if (row.root)
            root.emplace();
        else
            WebPreviewAvailability::setRunsAsRoot(false);
        const OpenGLAvailable openGL(row.openGL);
        // offReason and pagesAllowed must agree: pages are allowed exactly when there is no
        // reason.
        EXPECT_EQ(WebPreviewAvailability::offReason(), row.reason) << row.root << " " << row.openGL;
        EXPECT_EQ(WebPreviewAvailability::pagesAllowed(), !row.reason.has_value()) << row.root << " " << row.openGL;
        // Clears the override in every row. In the root rows the guard's destructor clears it once
        // more at the end of the iteration.
        WebPreviewAvailability::setRunsAsRoot(std::nullopt);
    }
}

// The first conversion is held, and a second input then replaces it. After release, the page shown
// must be the second one's, even though the first one's page is written first.
TEST_F(FormattedDocumentPreviewTest, ADocumentLeftWhileItRendersNeverReplacesTheOneShownAfterIt)
{
    FormattedPreviewCaches caches(cacheFolder.path(), FormattedPreviewCaches::Runs::held);
    Reports reports;
    auto view = makeView(Kind::word, caches, reports);
    // The same content under two names, so only the preview path tells them apart.
    const QString first = fixture(QStringLiteral("docx/report.docx"), QStringLiteral("first.docx"));
    const QString second = fixture(QStringLiteral("docx/report.docx"), QStringLiteral("second.docx"));
    view->setInput(input(first, QStringLiteral("first text")));
    // The first conversion is at the gate before the second input arrives.
    ASSERT_TRUE(QTest::qWaitFor([&] { return caches.runner->arrivals() == 1; }, generousWaitMs));
    view->setInput(input(second, QStringLiteral("second text")));
    EXPECT_EQ(view->state(), FormattedDocumentPreview::State::preparing);

    // One conversion at a time: the first one's page is written before the second's.
    caches.release();
    // Twice the conversion bound, since the two conversions may run one after the other.
    ASSERT_TRUE(QTest::qWaitFor([&] { return pageShown(*view); }, 2 * conversionWaitMs));
    // Delivers any events still queued, so a late result from the first conversion has had its
    // chance to replace the page before the checks.
    QCoreApplication::processEvents();
    EXPECT_TRUE(view->previewPath().contains(QStringLiteral("second.docx"))) << view->previewPath().toStdString();
    // The coordinator's last source and the view's preview path name the same page.
    EXPECT_EQ(view->coordinator()->lastSourcePath(), view->previewPath());
    EXPECT_TRUE(reports.lines.isEmpty()) << reports.lines.join(u'\n').toStdString();
}

// A cleared cache stops the conversion every view was waiting for. None of them asked for
// that, so each asks again and gets its page, rather than keeping its spinner for ever.
TEST_F(FormattedDocumentPreviewTest, AConversionStoppedByAClearedCacheIsAskedForAgain)
{
    // One set of caches, and so one runner, is shared by both views; arrivals() counts the runs of
    // both.
    FormattedPreviewCaches caches(cacheFolder.path(), FormattedPreviewCaches::Runs::held);
    Reports wordReports;
    Reports wordPerfectReports;
    auto word = makeView(Kind::word, caches, wordReports);
    auto wordPerfect = makeView(Kind::wordPerfect, caches, wordPerfectReports);
    word->setInput(input(fixture(QStringLiteral("docx/report.docx"), QStringLiteral("report.docx")),
                         QStringLiteral("text")));
    wordPerfect->setInput(input(fixture(QStringLiteral("legacy/notice.wpd"), QStringLiteral("notice.wpd")),
                                QStringLiteral("text")));
    // Both conversions are held at the gate before the caches are cleared.
    ASSERT_TRUE(QTest::qWaitFor([&] { return caches.runner->arrivals() == 2; }, generousWaitMs));

    // Runs each clear() to completion while the event loop turns. The held runs are cancelled by
    // this and leave the gate by throwing.
    awaitInEventLoop(caches.wordDocuments->clear());
    awaitInEventLoop(caches.wordPerfect->clear());
    // Both asked again: a second conversion of each reached the gate.
    ASSERT_TRUE(QTest::qWaitFor([&] { return caches.runner->arrivals() == 4; }, generousWaitMs));
    EXPECT_EQ(word->state(), FormattedDocumentPreview::State::preparing);
    EXPECT_EQ(wordPerfect->state(), FormattedDocumentPreview::State::preparing);

    // Opens the gate for the conversions asked for again.
    caches.release();
    EXPECT_TRUE(QTest::qWaitFor([&] { return pageShown(*word) && pageShown(*wordPerfect); }, 2 * conversionWaitMs))
        << word->failure().toStdString() << " / " << wordPerfect->failure().toStdString();
}

}
