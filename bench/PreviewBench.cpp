// Figures of the preview (a developer tool, not run by CI; build Release, run under
// xvfb-run):
//   marovi-preview-bench [--measure text|pdf|formatted|memory|all] [--runs N] [--characters N]
//                        [--pdf-pages N] [--first-use cached|converted] [--tree DIR] [--selections N]
// text: on a stored text of 4 million characters, for each run, how long the text takes
// from being handed over to its first painted page and to the end of its layout, how long a
// find takes from the end of the typing pause to its published result and to its current
// match selected in the view (one query is found once only, near the end), and how long
// the main thread spends on each keystroke typed while the text is laid out and a find
// runs, with the worst lateness of a 5 ms heartbeat timer meanwhile; p50, p95 and max of
// each.
// pdf: over PDFs of 3, 40 and --pdf-pages pages written with QPdfWriter, how long a
// selected PDF takes to its first page painted from its rendering, and the worst lateness
// of the heartbeat while the wheel scrolls through the long one; p50 and p95 of each.
// formatted: Word documents through the Word preview and its LibreOffice cache. First the
// run's first viewer, which starts the web engine: how long until its page has loaded, the
// page cached beforehand or, with --first-use converted, converted while it waits. Then,
// after one warm-up conversion: for a document never seen, how long its extracted text takes
// to be painted and how long until its formatted page has loaded; for documents already
// cached, how long a new preview (a new web view, as the pane builds on a change of kind)
// and the same view take to the loaded page. Each cached load prints its timeline (the
// cache's answer, the page's view shown, the engine's load signals, the first paint, the
// find script's result); p50 and p95 of each.
// memory: the whole preview pane over its model, selecting files of a folder tree one
// after another (PDFs, texts and others in turn, then Word, presentation and WordPerfect
// documents the bench writes, as a person clicking down a result list would), and the
// process's resident memory after every 50 selections and its peak; the web engine's and
// the converters' processes are counted apart.
//
// The previews' caches live in a data folder of the bench's own (VELTORA_DATA_DIR, a new
// temporary folder unless set), so a run never reads or fills a person's caches.

#include "App/Preview/FileMetadataStore.h"
#include "App/Preview/FormattedPreviewStatusLine.h"
#include "App/Preview/QuickLookHTMLPreviewCache.h"
#include "App/Preview/WebPreviewCoordinator.h"
#include "App/Preview/WebPreviewStartup.h"
#include "App/Preview/WordDocumentPreviewView.h"
#include "App/Preview/PreviewPaneModel.h"
#include "App/Preview/PreviewPaneView.h"
#include "App/Preview/SearchablePdfPreview.h"
#include "App/Preview/SearchableTextPreview.h"
#include "Model/AppPreferences.h"
#include "PreviewDocxWriter.h"
#include "PreviewPdfWriter.h"
#include "ProcessMemory.h"
#include "Support/DebugConsole.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFileInfo>
#include <QMimeDatabase>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTest>
#include <QTextBlock>
#include <QTextLayout>
#include <QPointer>
#include <QWebEnginePage>
#include <QWebEngineView>
#include <QWheelEvent>
#include <QTimer>

#include <qcoro/qcorotask.h>

#include <algorithm>
#include <cstdio>
#include <memory>

#include <unistd.h>

namespace {

// Prose-like text: words of 2 to 11 letters, sentences, paragraphs of a few hundred words,
// and every twentieth paragraph one long line without breaks, as extracted PDFs give.
QString storedText(qsizetype characters)
{
    QRandomGenerator random(28);
    static const QStringList common {"the", "of", "and", "to", "in", "lease", "tenant", "payment", "notice", "term"};
    QString text;
    text.reserve(characters + 64);
    qsizetype paragraph = 0;
    qsizetype wordsInParagraph = 0;
    while (text.size() < characters) {
        if (random.bounded(4) == 0) {
            text += common.at(random.bounded(common.size()));
        } else {
            const int length = 2 + random.bounded(10);
            for (int i = 0; i < length; ++i)
                text += QChar(u'a' + random.bounded(26));
        }
        ++wordsInParagraph;
        const bool longParagraph = paragraph % 20 == 19;
        if (!longParagraph && wordsInParagraph > 150 + random.bounded(200)) {
            text += QStringLiteral(".\n\n");
            wordsInParagraph = 0;
            ++paragraph;
        } else if (longParagraph && wordsInParagraph > 30'000) {
            text += QStringLiteral(".\n\n");
            wordsInParagraph = 0;
            ++paragraph;
        } else {
            text += random.bounded(12) == 0 ? QStringLiteral(". ") : QStringLiteral(" ");
        }
    }
    text.truncate(characters);
    return text;
}

struct Percentiles {
    double p50 = 0;
    double p95 = 0;
    double max = 0;
};

Percentiles percentiles(std::vector<double> values)
{
    if (values.empty())
        return {};
    std::sort(values.begin(), values.end());
    const auto at = [&values](double q) {
        return values[std::min(values.size() - 1, std::size_t(q * double(values.size() - 1) + 0.5))];
    };
    return {at(0.5), at(0.95), values.back()};
}

// Notes when the viewport has painted.
class PaintWatch : public QObject {
public:
    bool painted = false;
    // When it first painted, on clock, when one is given.
    const QElapsedTimer *clock = nullptr;
    double paintedMs = 0;

protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::Paint) {
            if (!painted && clock)
                paintedMs = double(clock->nsecsElapsed()) / 1e6;
            painted = true;
        }
        return false;
    }
};

// Runs the event loop until ready() holds or timeoutMs pass; whether it holds. Unlike
// QTest::qWaitFor, which sleeps 10 ms between passes over the queued events, the loop wakes
// for each event as it comes, as the application's own loop does: the web engine's browser
// side runs on this thread and a page's load is many short round trips through it, so those
// sleeps alone would add more than a second to a load.
template<typename Ready>
bool waitUntil(Ready ready, int timeoutMs)
{
    if (ready())
        return true;
    QEventLoop loop;
    QTimer poll;
    poll.setInterval(1);
    QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
        if (ready())
            loop.quit();
    });
    QTimer deadline;
    deadline.setSingleShot(true);
    QObject::connect(&deadline, &QTimer::timeout, &loop, &QEventLoop::quit);
    poll.start();
    deadline.start(timeoutMs);
    loop.exec();
    return ready();
}

// The moments of one formatted page's load, from the document handed over: the engine's load
// signals, the first paint of the page's widget after the load began and the find script's
// result, with what the caller notes (the cache's answer, the page's view shown).
class LoadTimeline : public QObject {
public:
    explicit LoadTimeline(const QElapsedTimer &clock)
        : m_clock(clock)
    {
    }

    // Follows view's web page from now on; nothing when it has none yet or is followed already.
    void watch(WordDocumentPreviewView &view)
    {
        QWebEngineView *web = view.webView();
        if (!web || web == m_watched)
            return;
        m_watched = web;
        QWebEnginePage *page = web->page();
        connect(page, &QWebEnginePage::loadStarted, this, [this] {
            m_loading = true;
            note(QStringLiteral("loadStarted"));
        });
        connect(page, &QWebEnginePage::loadProgress, this,
                [this](int progress) { note(QStringLiteral("progress %1").arg(progress)); });
        connect(page, &QWebEnginePage::loadFinished, this, [this] { note(QStringLiteral("loadFinished")); });
        connect(view.coordinator(), &WebPreviewCoordinator::searchFinished, this, [this] {
            m_searched = true;
            note(QStringLiteral("find result"));
        });
        for (QWidget *widget : web->findChildren<QWidget *>())
            widget->installEventFilter(this);
    }

    void note(const QString &what) { note(what, double(m_clock.nsecsElapsed()) / 1e6); }
    void note(const QString &what, double ms) { m_moments.append({ms, what}); }

    void restart()
    {
        m_moments.clear();
        m_loading = false;
        m_painted = false;
        m_searched = false;
    }

    // The find script has answered and the page's widget has painted since the load began.
    bool isComplete() const { return m_searched && m_painted; }

    void print(const char *label) const
    {
        auto moments = m_moments;
        std::stable_sort(moments.begin(), moments.end(),
                         [](const auto &a, const auto &b) { return a.first < b.first; });
        QStringList parts;
        for (const auto &[ms, what] : moments)
            parts.append(QStringLiteral("%1 %2").arg(what).arg(ms, 0, 'f', 0));
        std::printf("  %s: %s\n", label, qPrintable(parts.join(QStringLiteral(", "))));
    }

protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::Paint && m_loading && !m_painted) {
            m_painted = true;
            note(QStringLiteral("first paint"));
        }
        return false;
    }

private:
    const QElapsedTimer &m_clock;
    QPointer<QWebEngineView> m_watched;
    QList<std::pair<double, QString>> m_moments;
    bool m_loading = false;
    bool m_painted = false;
    bool m_searched = false;
};

// A timer that should fire every 5 ms; its worst lateness shows how long the main thread
// was held.
class Heartbeat : public QObject {
public:
    Heartbeat()
    {
        m_timer.setTimerType(Qt::PreciseTimer);
        m_timer.setInterval(5);
        connect(&m_timer, &QTimer::timeout, this, [this] {
            const double elapsed = double(m_clock.nsecsElapsed()) / 1e6;
            m_worst = std::max(m_worst, elapsed - 5.0);
            m_clock.restart();
        });
    }
    void start()
    {
        m_worst = 0;
        m_clock.start();
        m_timer.start();
    }
    double stop()
    {
        m_timer.stop();
        return m_worst;
    }

private:
    QTimer m_timer;
    QElapsedTimer m_clock;
    double m_worst = 0;
};

// Runs the event loop until predicate holds, as the application's own loop would: QTest's
// waits sleep 10 ms between rounds of events, which a heartbeat would count as lateness of
// the main thread. Answers whether predicate came to hold within timeoutMs.
template<typename Predicate>
bool runEventLoopUntil(Predicate predicate, int timeoutMs)
{
    QEventLoop loop;
    QTimer poll;
    poll.setTimerType(Qt::PreciseTimer);
    poll.setInterval(1);
    QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
        if (predicate())
            loop.quit();
    });
    QTimer::singleShot(timeoutMs, &loop, &QEventLoop::quit);
    poll.start();
    if (!predicate())
        loop.exec();
    return predicate();
}

void runEventLoopFor(int milliseconds)
{
    QEventLoop loop;
    QTimer::singleShot(milliseconds, Qt::PreciseTimer, &loop, &QEventLoop::quit);
    loop.exec();
}

void print(const char *what, const std::vector<double> &values)
{
    const Percentiles p = percentiles(values);
    std::printf("%-48s p50 %7.1f ms   p95 %7.1f ms   max %7.1f ms\n", what, p.p50, p.p95, p.max);
}

int measureTextPreview(int runs, qsizetype characters)
{
    std::vector<QString> texts;
    for (int i = 0; i < 2; ++i) {
        // One word occurs once only, nine tenths of the way in: finding it selects a match
        // far past what is laid out when the find ends.
        QString text = storedText(characters) + QString::number(i);
        text.insert(characters / 10 * 9, QStringLiteral(" quorum "));
        texts.push_back(text);
    }

    std::vector<double> shown;
    std::vector<double> found;
    std::vector<double> keystrokes;
    std::vector<double> heartbeatLateness;
    std::vector<double> laidOut;
    std::vector<double> selected;
    std::optional<qsizetype> lastTotal;
    bool reported = false;
    SearchableTextPreview preview([&](qsizetype total, std::optional<qsizetype>) {
        lastTotal = total;
        reported = true;
    });
    preview.resize(900, 1000);
    preview.show();
    if (!QTest::qWaitForWindowExposed(&preview))
        return 1;
    PaintWatch watch;
    preview.viewport()->installEventFilter(&watch);
    Heartbeat heartbeat;

    SearchableTextPreviewInput input;
    const QStringList queries {"lease", "tenant payment", "notice", "quorum"};
    for (int run = 0; run < runs; ++run) {
        // A new document, shown with the search's terms and no find query yet.
        input.fallbackText = texts[std::size_t(run % 2)];
        input.searchQuery.clear();
        input.highlightTerms = {"payment", "term"};
        watch.painted = false;
        reported = false;
        QElapsedTimer clock;
        clock.start();
        preview.setInput(input);
        while (!watch.painted)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        shown.push_back(double(clock.nsecsElapsed()) / 1e6);
        if (!runEventLoopUntil([&] { return reported && !preview.isSearching(); }, 60'000))
            return 1;

        // Type the query a letter at a time, then wait for its result: each keystroke's
        // main-thread time, and the result's delay after the pause that follows the last.
        const QString query = queries.at(run % queries.size());
        heartbeat.start();
        QElapsedTimer findClock;
        for (qsizetype typed = 1; typed <= query.size(); ++typed) {
            input.searchQuery = query.left(typed);
            QElapsedTimer keystroke;
            keystroke.start();
            findClock.start();
            preview.setInput(input);
            keystrokes.push_back(double(keystroke.nsecsElapsed()) / 1e6);
            if (typed < query.size())
                runEventLoopFor(60);
        }
        reported = false;
        if (!runEventLoopUntil([&] { return reported && !preview.isSearching(); }, 60'000))
            return 1;
        found.push_back(double(findClock.nsecsElapsed()) / 1e6 - 200.0);
        heartbeatLateness.push_back(heartbeat.stop());
        if (!runEventLoopUntil([&] { return preview.textCursor().hasSelection(); }, 60'000))
            return 1;
        selected.push_back(double(findClock.nsecsElapsed()) / 1e6 - 200.0);
        if (!runEventLoopUntil([&] { return preview.document()->lastBlock().layout()->lineCount() > 0; }, 60'000))
            return 1;
        laidOut.push_back(double(clock.nsecsElapsed()) / 1e6);
        std::printf("run %2d: shown %.1f ms, find '%s' %lld matches %.1f ms after the pause, selected %.1f ms, "
                    "worst heartbeat lateness %.1f ms, laid out %.1f ms\n",
                    run + 1, shown.back(), qPrintable(query), static_cast<long long>(lastTotal.value_or(-1)),
                    found.back(), selected.back(), heartbeatLateness.back(), laidOut.back());
    }
    std::printf("\n%lld characters, %d runs\n", static_cast<long long>(characters), runs);
    print("text handed over -> first page painted", shown);
    print("text handed over -> laid out to its end", laidOut);
    print("find published after the 0.2 s pause", found);
    print("current match selected after the 0.2 s pause", selected);
    print("main thread per keystroke during a find", keystrokes);
    print("worst 5 ms heartbeat lateness while typing", heartbeatLateness);
    return 0;
}

int measurePdfPreview(int runs, int longPageCount)
{
    QTemporaryDir directory;
    const QStringList paths {directory.filePath("short.pdf"), directory.filePath("medium.pdf"),
                             directory.filePath("long.pdf")};
    const int pageCounts[] = {3, 40, longPageCount};
    for (int i = 0; i < 3; ++i) {
        QElapsedTimer clock;
        clock.start();
        if (!PreviewPdfWriter::write(paths.at(i), PreviewPdfWriter::prosePages(pageCounts[i], 42, quint32(i))))
            return 1;
        std::printf("wrote a PDF of %d pages in %.0f ms\n", pageCounts[i], double(clock.nsecsElapsed()) / 1e6);
    }

    SearchablePdfPreview preview([](qint64, std::optional<qint64>, bool) {});
    preview.resize(900, 1000);
    preview.show();
    if (!QTest::qWaitForWindowExposed(&preview))
        return 1;
    bool firstPagePainted = false;
    QObject::connect(&preview, &SearchablePdfPreview::pagePainted, &preview,
                     [&](qsizetype page) { firstPagePainted = firstPagePainted || page == 0; });

    std::vector<double> shown;
    std::vector<double> shownLong;
    std::vector<double> scrollLateness;
    Heartbeat heartbeat;
    SearchablePdfPreviewInput input;
    input.highlightTerms = {"rent", "deposit"};
    input.searchQuery = "lease";
    for (int run = 0; run < runs; ++run) {
        // Every third selection is the long PDF; the others alternate so each is a new document.
        const int which = run % 3 == 2 ? 2 : run % 2;
        input.path = paths.at(which);
        firstPagePainted = false;
        QElapsedTimer clock;
        clock.start();
        preview.setInput(input);
        while (!firstPagePainted) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
            if (clock.elapsed() > 60'000)
                return 1;
        }
        const double elapsed = double(clock.nsecsElapsed()) / 1e6;
        shown.push_back(elapsed);
        if (which == 2)
            shownLong.push_back(elapsed);
        std::printf("run %2d: %4d pages, first page painted %.1f ms\n", run + 1, pageCounts[which], elapsed);
    }

    input.searchQuery.clear();
    for (int run = 0; run < runs; ++run) {
        // From the top of the long PDF, a wheel notch every 8 ms for two seconds: about
        // fifteen thousand pixels a second, pages far faster than they render.
        input.path = paths.at(1);
        preview.setInput(input);
        firstPagePainted = false;
        input.path = paths.at(2);
        preview.setInput(input);
        if (!QTest::qWaitFor([&] { return firstPagePainted; }, 60'000))
            return 1;
        heartbeat.start();
        QElapsedTimer clock;
        clock.start();
        QWidget *viewport = preview.viewport();
        const QPointF centre = QRectF(viewport->rect()).center();
        while (clock.elapsed() < 2000) {
            QWheelEvent wheel(centre, viewport->mapToGlobal(centre), QPoint(), QPoint(0, -120), Qt::NoButton,
                              Qt::NoModifier, Qt::NoScrollPhase, false);
            QCoreApplication::sendEvent(viewport, &wheel);
            QTest::qWait(8);
        }
        scrollLateness.push_back(heartbeat.stop());
        std::printf("run %2d: scrolled to page %lld, worst heartbeat lateness %.1f ms\n", run + 1,
                    static_cast<long long>(preview.currentPageIndex() + 1), scrollLateness.back());
    }
    std::printf("\nPDFs of 3, 40 and %d pages, %d runs\n", longPageCount, runs);
    print("selection -> first PDF page painted", shown);
    print("  of them the long PDF", shownLong);
    print("worst 5 ms heartbeat lateness while scrolling", scrollLateness);
    return 0;
}

// When the Word cache last answered, on the clock of the load under way.
struct CacheAnswerWatch {
    const QElapsedTimer *clock = nullptr;
    double answeredMs = 0;
};

QCoro::Task<QString> timedCachedPage(QString path, CancellationToken token, CacheAnswerWatch *watch)
{
    QString page = co_await QuickLookHTMLPreviewCache::wordDocuments().previewHTMLURL(std::move(path), std::move(token));
    if (watch->clock)
        watch->answeredMs = double(watch->clock->nsecsElapsed()) / 1e6;
    co_return page;
}

int measureFormattedPreview(int runs, const QString &firstUse)
{
    QTemporaryDir directory;
    const QString fallback = QStringLiteral("RESIDENTIAL LEASE AGREEMENT\n\n") + storedText(20'000);
    CacheAnswerWatch answers;
    const auto newView = [&answers] {
        auto view = std::make_unique<WordDocumentPreviewView>(
            [](qint64, std::optional<qint64>) {}, WordDocumentPreviewView::DebugLogCallback(),
            [&answers](QString path, CancellationToken token) {
                return timedCachedPage(std::move(path), std::move(token), &answers);
            });
        view->resize(900, 1000);
        view->show();
        return view;
    };
    const auto pageLoaded = [](const WordDocumentPreviewView &view) {
        return view.state() == FormattedDocumentPreview::State::page && view.coordinator()->isPageLoaded();
    };
    const auto input = [&fallback](const QString &path) {
        FormattedDocumentPreviewInput input;
        input.path = path;
        input.fallbackText = fallback;
        input.searchQuery = QStringLiteral("rent");
        input.highlightTerms = {QStringLiteral("lease"), QStringLiteral("notice")};
        input.commandVersion = 0;
        return input;
    };
    const auto document = [&directory](const QString &tag) {
        const QString path = directory.filePath(QStringLiteral("lease-%1.docx").arg(tag));
        PreviewDocxWriter::writeLease(path, 12, tag);
        return path;
    };

    // The first viewer of a run meets a web engine not started yet, which it starts. Its
    // document's page is either made first through the cache alone (cached), or converted
    // while the viewer waits, after a conversion through the cache alone (converted). Either
    // way LibreOffice's first start on this machine stays out of the figures.
    {
        const QString path = document(QStringLiteral("first-use"));
        const QString convertedFirst = firstUse == u"cached" ? path : document(QStringLiteral("libreoffice-warm-up"));
        bool converted = false;
        QString failure;
        auto conversion = QuickLookHTMLPreviewCache::wordDocuments()
                              .previewHTMLURL(convertedFirst, CancellationToken())
                              .then([&](const QString &) { converted = true; },
                                    [&](const std::exception &error) {
                                        failure = QString::fromUtf8(error.what());
                                        converted = true;
                                    });
        if (!waitUntil([&] { return converted; }, 300'000) || !failure.isEmpty()) {
            std::fprintf(stderr, "The first document did not convert: %s\n", qPrintable(failure));
            return 1;
        }
        auto view = newView();
        if (!QTest::qWaitForWindowExposed(view.get()))
            return 1;
        QElapsedTimer clock;
        LoadTimeline timeline(clock);
        PaintWatch watch;
        watch.clock = &clock;
        view->textViewer()->viewport()->installEventFilter(&watch);
        answers.clock = &clock;
        clock.start();
        view->setInput(input(path));
        while (!watch.painted)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        timeline.note(QStringLiteral("extracted text painted"), watch.paintedMs);
        if (!waitUntil([&] { return view->state() == FormattedDocumentPreview::State::page; }, 180'000))
            return 1;
        timeline.note(QStringLiteral("cache answered"), answers.answeredMs);
        timeline.note(QStringLiteral("page view shown"));
        timeline.watch(*view);
        if (!waitUntil([&] { return pageLoaded(*view); }, 60'000))
            return 1;
        const double loaded = double(clock.nsecsElapsed()) / 1e6;
        waitUntil([&] { return timeline.isComplete(); }, 10'000);
        answers.clock = nullptr;
        std::printf("%s page in the run's first viewer (the web engine's first use): loaded %.1f ms\n",
                    qPrintable(firstUse), loaded);
        timeline.print("timeline (ms)");
    }

    {
        QElapsedTimer clock;
        clock.start();
        auto view = newView();
        view->setInput(input(document(QStringLiteral("warm-up"))));
        if (!waitUntil([&] { return pageLoaded(*view); }, 300'000)) {
            std::fprintf(stderr, "The warm-up document did not render: %s\n", qPrintable(view->failure()));
            return 1;
        }
        std::printf("warm-up conversion and page: %.0f ms\n", double(clock.nsecsElapsed()) / 1e6);
    }

    std::vector<double> textShown;
    std::vector<double> firstPage;
    std::vector<double> cachedAnswer;
    std::vector<double> cachedPage;
    QStringList converted;
    for (int run = 0; run < runs; ++run) {
        const QString path = document(QString::number(run));
        auto view = newView();
        if (!QTest::qWaitForWindowExposed(view.get()))
            return 1;
        PaintWatch watch;
        view->textViewer()->viewport()->installEventFilter(&watch);
        QElapsedTimer clock;
        watch.clock = &clock;
        clock.start();
        view->setInput(input(path));
        while (!watch.painted)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        textShown.push_back(watch.paintedMs);
        if (!waitUntil([&] { return pageLoaded(*view); }, 180'000)) {
            std::fprintf(stderr, "%s did not render: %s\n", qPrintable(path), qPrintable(view->failure()));
            return 1;
        }
        firstPage.push_back(double(clock.nsecsElapsed()) / 1e6);
        converted.append(path);
        std::printf("run %2d: extracted text painted %.1f ms, formatted page loaded %.0f ms\n", run + 1,
                    textShown.back(), firstPage.back());
    }
    for (int run = 0; run < runs; ++run) {
        auto view = newView();
        if (!QTest::qWaitForWindowExposed(view.get()))
            return 1;
        QElapsedTimer clock;
        LoadTimeline timeline(clock);
        answers.clock = &clock;
        clock.start();
        view->setInput(input(converted.at(run % converted.size())));
        if (!waitUntil([&] { return view->state() == FormattedDocumentPreview::State::page; }, 60'000))
            return 1;
        cachedAnswer.push_back(answers.answeredMs);
        timeline.note(QStringLiteral("cache answered"), answers.answeredMs);
        timeline.note(QStringLiteral("page view shown"));
        timeline.watch(*view);
        if (!waitUntil([&] { return pageLoaded(*view); }, 60'000))
            return 1;
        cachedPage.push_back(double(clock.nsecsElapsed()) / 1e6);
        waitUntil([&] { return timeline.isComplete(); }, 10'000);
        answers.clock = nullptr;
        std::printf("run %2d: the cache answered %.1f ms, cached page loaded in a new view %.1f ms\n", run + 1,
                    cachedAnswer.back(), cachedPage.back());
        timeline.print("timeline (ms)");
    }
    // The same view going from one cached document to the next, as the pane keeps its Word
    // viewer while Word documents follow one another.
    std::vector<double> sameView;
    {
        auto view = newView();
        if (!QTest::qWaitForWindowExposed(view.get()))
            return 1;
        QElapsedTimer clock;
        LoadTimeline timeline(clock);
        answers.clock = &clock;
        for (int run = 0; run <= runs; ++run) {
            timeline.restart();
            clock.start();
            view->setInput(input(converted.at(run % converted.size())));
            timeline.watch(*view);
            if (!waitUntil([&] { return pageLoaded(*view); }, 60'000))
                return 1;
            const double loaded = double(clock.nsecsElapsed()) / 1e6;
            // The first shows the view's own first page, as above; its page is followed only
            // from the next load on.
            if (run == 0) {
                timeline.watch(*view);
                waitUntil([] { return false; }, 500);
            } else {
                waitUntil([&] { return timeline.isComplete(); }, 10'000);
                sameView.push_back(loaded);
                timeline.note(QStringLiteral("cache answered"), answers.answeredMs);
                std::printf("run %2d: cached page loaded in the same view %.1f ms\n", run, sameView.back());
                timeline.print("timeline (ms)");
            }
        }
        answers.clock = nullptr;
    }
    std::printf("\nWord documents of 12 clauses, %d runs\n", runs);
    print("first preview: extracted text painted", textShown);
    print("first preview: formatted page loaded (warm)", firstPage);
    print("cached formatted page: the cache's answer", cachedAnswer);
    print("cached formatted page loaded in a new view", cachedPage);
    print("cached formatted page loaded in the same view", sameView);
    return 0;
}


// The files of tree by kind, each kind in a fixed shuffled order: PDFs; texts the preview
// shows as they are; and the rest (web pages, pictures, spreadsheets, sources...).
struct TreeFiles {
    QStringList pdfs;
    QStringList texts;
    QStringList others;
    // Written by the bench: the formatted previews' kinds.
    QStringList words;
    QStringList presentations;
    QStringList wordPerfects;
};

// A few documents of each formatted kind, so that a run converts each once and then shows
// it from the cache, as a person going back and forth through results would.
void writeFormattedFiles(const QString &directory, TreeFiles &files)
{
    for (int index = 0; index < 8; ++index) {
        const QString path = QDir(directory).filePath(QStringLiteral("lease-%1.docx").arg(index));
        if (PreviewDocxWriter::writeLease(path, 4 + index, QString::number(index)))
            files.words.append(path);
    }
    for (int index = 0; index < 4; ++index) {
        const QString deck = QDir(directory).filePath(QStringLiteral("deck-%1.pptx").arg(index));
        if (QFile::copy(QStringLiteral(MAROVI_FIXTURES_DIR "/pptx/deck.pptx"), deck))
            files.presentations.append(deck);
        const QString notice = QDir(directory).filePath(QStringLiteral("notice-%1.wpd").arg(index));
        if (QFile::copy(QStringLiteral(MAROVI_FIXTURES_DIR "/legacy/notice.wpd"), notice))
            files.wordPerfects.append(notice);
    }
}

TreeFiles treeFiles(const QString &tree)
{
    TreeFiles files;
    QDirIterator walk(tree, QDir::Files | QDir::NoSymLinks, QDirIterator::Subdirectories);
    while (walk.hasNext()) {
        const QString path = walk.next();
        const QString type = QFileInfo(path).suffix().toLower();
        if (type == u"pdf")
            files.pdfs.append(path);
        else if (type == u"txt" || type == u"md" || type == u"tex" || type == u"py")
            files.texts.append(path);
        else
            files.others.append(path);
    }
    QRandomGenerator random(200);
    for (QStringList *list : {&files.pdfs, &files.texts, &files.others}) {
        list->sort();
        std::shuffle(list->begin(), list->end(), random);
    }
    return files;
}

// The stored text a file would have: a text file's own characters (a web page's markup
// too, more than its text), none for what is not text.
QCoro::Task<QString> storedTextOf(SearchResult result)
{
    static const QMimeDatabase mimes;
    if (!mimes.mimeTypeForFile(result.path).inherits(QStringLiteral("text/plain")))
        co_return QString();
    QFile file(result.path);
    if (!file.open(QIODevice::ReadOnly))
        co_return QString();
    co_return QString::fromUtf8(file.readAll());
}

QCoro::Task<std::optional<double>> indexStamp(SearchResult result)
{
    co_return result.modifiedAt;
}

QCoro::Task<std::optional<QString>> noNotes(SearchResult)
{
    co_return std::nullopt;
}

QCoro::Task<IndexedPagePreview> firstPage(SearchResult result)
{
    IndexedPagePreview page;
    if (result.fileType.toLower() == u"pdf")
        page.page = 1;
    co_return page;
}

QCoro::Task<void> load(PreviewPaneModel &model, FileMetadataStore &store, SearchResult result, bool &loaded)
{
    co_await model.loadPreview(result, &store, storedTextOf, nullptr, indexStamp, noNotes, firstPage);
    loaded = true;
}

SearchResult resultFor(qint64 id, const QString &path)
{
    const QFileInfo info(path);
    SearchResult result;
    result.id = id;
    result.path = path;
    result.fileName = info.fileName();
    result.fileType = info.suffix();
    result.size = info.size();
    result.modifiedAt = double(info.lastModified().toSecsSinceEpoch());
    result.snippet = QStringLiteral("The package is documented in the files that follow, with the options of each "
                                    "command and the examples of its use.");
    return result;
}

int measureMemory(const QString &tree, int selections)
{
    const TreeFiles files = treeFiles(tree);
    if (files.pdfs.isEmpty() || files.texts.isEmpty() || files.others.isEmpty()) {
        std::fprintf(stderr, "%s holds no PDFs, texts or other files to select.\n", qPrintable(tree));
        return 1;
    }
    QTemporaryDir settings;
    AppPreferences preferences(settings.filePath(QStringLiteral("settings.json")));
    DebugConsole console(nullptr, preferences);
    FileMetadataStore store;
    PreviewPaneModel model(&console);
    PreviewPaneView pane(&model, &console);
    pane.resize(900, 1000);
    pane.show();
    if (!QTest::qWaitForWindowExposed(&pane))
        return 1;
    pane.setSearchQuery(QStringLiteral("the options"));
    pane.setHighlightTerms({QStringLiteral("the"), QStringLiteral("options")});

    QTemporaryDir formatted;
    TreeFiles all = files;
    writeFormattedFiles(formatted.path(), all);
    std::printf("resident memory before the first selection: %.1f MB\n",
                double(ProcessMemory::residentKilobytes()) / 1024.0);
    const QStringList *kinds[] = {&all.pdfs, &all.texts, &all.others, &all.words, &all.presentations,
                                  &all.wordPerfects};
    constexpr int kindCount = int(std::size(kinds));
    for (int selection = 0; selection < selections; ++selection) {
        const QStringList &kind = *kinds[selection % kindCount];
        const SearchResult result = resultFor(selection + 1, kind.at((selection / kindCount) % kind.size()));
        model.syncFindQuery(pane.searchQuery(), true);
        pane.setResult(result);
        bool loaded = false;
        QCoro::Task<void> task = load(model, store, result, loaded);
        if (!QTest::qWaitFor([&] { return loaded; }, 60'000)) {
            std::fprintf(stderr, "%s did not load within a minute.\n", qPrintable(result.path));
            return 1;
        }
        // A person looks at each result a moment: the viewer shows it and finds in it.
        QTest::qWait(150);
        if ((selection + 1) % 50 == 0)
            std::printf("after %3d selections: resident %.1f MB, peak %.1f MB; started processes %.1f MB\n",
                        selection + 1, double(ProcessMemory::residentKilobytes()) / 1024.0,
                        double(ProcessMemory::peakResidentKilobytes()) / 1024.0,
                        double(ProcessMemory::descendantsResidentKilobytes()) / 1024.0);
    }
    std::printf("\n%d selections of %lld PDFs, %lld texts, %lld other files, %lld Word, %lld presentation and %lld "
                "WordPerfect documents: resident %.1f MB (VmRSS), peak %.1f MB (VmHWM); the web engine's and "
                "converters' processes apart: %.1f MB\n",
                selections, static_cast<long long>(all.pdfs.size()), static_cast<long long>(all.texts.size()),
                static_cast<long long>(all.others.size()), static_cast<long long>(all.words.size()),
                static_cast<long long>(all.presentations.size()), static_cast<long long>(all.wordPerfects.size()),
                double(ProcessMemory::residentKilobytes()) / 1024.0,
                double(ProcessMemory::peakResidentKilobytes()) / 1024.0,
                double(ProcessMemory::descendantsResidentKilobytes()) / 1024.0);
    return 0;
}

}

int main(int argc, char **argv)
{
    // The caches the formatted previews fill stay in a folder of the run's own.
    QTemporaryDir dataFolder(QDir::tempPath() + QStringLiteral("/marovi-preview-bench-XXXXXX"));
    if (qEnvironmentVariableIsEmpty("VELTORA_DATA_DIR"))
        qputenv("VELTORA_DATA_DIR", dataFolder.path().toUtf8());
    // The web engine refuses its own sandbox to root (a container, CI).
    if (geteuid() == 0)
        qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
    WebPreviewStartup::prepareApplication();
    QApplication application(argc, argv);
    QCommandLineParser parser;
    parser.addHelpOption();
    parser.addOption({"measure", "What to measure: text, pdf, formatted, memory or all.", "WHAT", "all"});
    parser.addOption({"runs", "Runs of each text and PDF measurement.", "N", "20"});
    parser.addOption({"characters", "Length of the stored text.", "N", "4000000"});
    parser.addOption({"pdf-pages", "Pages of the long PDF.", "N", "500"});
    parser.addOption({"tree", "Folder whose files the memory measurement selects.", "DIR", "/tmp/hbench/real-tree"});
    parser.addOption({"first-use", "The page of the formatted measurement's first viewer: cached or converted.", "HOW",
                      "cached"});
    parser.addOption({"selections", "Files the memory measurement selects.", "N", "200"});
    parser.process(application);
    const QString measure = parser.value("measure");
    const int runs = parser.value("runs").toInt();
    if (measure == u"text" || measure == u"all") {
        if (const int failed = measureTextPreview(runs, parser.value("characters").toLongLong()))
            return failed;
    }
    if (measure == u"pdf" || measure == u"all") {
        if (const int failed = measurePdfPreview(runs, parser.value("pdf-pages").toInt()))
            return failed;
    }
    if (measure == u"formatted" || measure == u"all") {
        if (const int failed = measureFormattedPreview(runs, parser.value("first-use")))
            return failed;
    }
    if (measure == u"memory" || measure == u"all")
        return measureMemory(parser.value("tree"), parser.value("selections").toInt());
    return 0;
}
