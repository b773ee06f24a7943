/*
 * Exercises QuickLookHTMLPreviewCache end to end. A LibreOfficeConverter, either real or pointed
 * at a fake soffice shell script, turns a document into a page stored under
 * cacheRoot/key/fileName.qlpreview/, and previewHTMLURL returns that page's path. The helpers
 * write fake converters, age files with utimensat and start requests as coroutines whose outcome
 * lands in a Request, so several can overlap while waitFor pumps the Qt event loop. The tests
 * cover cache hits, key changes, a shared conversion under cancellation, clear(), cleanup after
 * failures, rebuilding a broken entry and pruning.
 */
#include "App/Preview/QuickLookHTMLPreviewCache.h"

#include "App/Preview/DocumentPreviewHTML.h"
#include "App/Preview/PreviewCacheError.h"
#include "Common/TemporaryFolder.h"
#include "ConverterTestSupport.h"
#include "Model/ExtractionError.h"
#include "Support/AwaitInEventLoop.h"
#include "Support/CancellationError.h"
#include "Support/CancellationSource.h"
#include "Support/CommandRunnerError.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

#include <gtest/gtest.h>

#include <chrono>
#include <functional>

#include <fcntl.h>
#include <sys/stat.h>

namespace {

using Renderer = QuickLookHTMLPreviewCache::Renderer;

// Folder of sample documents, fixed at build time.
const QString fixtures = QStringLiteral(MAROVI_FIXTURES_DIR);

// Points the converter's soffice at a script written from body, with its profile inside folder and
// the given timeout. The bodies below write their page to $OUT.
std::shared_ptr<const LibreOfficeConverter> fakeConverter(const TemporaryFolder &folder, const QByteArray &body,
                                                          double timeout = 60)
{
    LibreOfficeConverter::Settings settings;
    settings.soffice = writeFakeSoffice(folder.path(), QStringLiteral("soffice"), body);
    settings.timeout = timeout;
    settings.profileFolder = folder.filePath(QStringLiteral("profile"));
    return std::make_shared<const LibreOfficeConverter>(settings);
}

// The error domain and the two descriptions set here are the exact values that
// AFailedConversionLeavesNothingBehind compares against.
QuickLookHTMLPreviewCache::Settings settingsFor(const QString &root, Renderer renderer,
                                                std::shared_ptr<const LibreOfficeConverter> converter)
{
    QuickLookHTMLPreviewCache::Settings settings;
    settings.subdirectory = QStringLiteral("TestPreviewCache");
    settings.errorDomain = QStringLiteral("TestPreview");
    settings.timeoutDescription = QStringLiteral("Test preview generation timed out.");
    settings.missingPreviewDescription = QStringLiteral("LibreOffice did not produce a test preview.");
    settings.renderer = renderer;
    settings.cacheRoot = root;
    settings.converter = std::move(converter);
    return settings;
}

QByteArray contents(const QString &path)
{
    QFile file(path);
    // An unreadable or missing file gives an empty array, so it never starts with "%PDF-".
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The entries in root, and anything else left there (a conversion's temporary folder).
QStringList children(const QString &root)
{
    // Hidden entries are listed too, so leftover ".convert-" work folders show up in the
    // comparisons.
    return QDir(root).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
}

void setAge(const QString &path, std::chrono::seconds age)
{
    // Moves both the access time and the modification time back by age, in whole seconds.
    const auto when = std::chrono::system_clock::now() - age;
    const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(when.time_since_epoch()).count();
    const timespec times[2] = {{seconds, 0}, {seconds, 0}};
    // AT_SYMLINK_NOFOLLOW changes a link's own times rather than its target's, which the pruning
    // test needs for its link.
    ASSERT_EQ(::utimensat(AT_FDCWD, QFile::encodeName(path).constData(), times, AT_SYMLINK_NOFOLLOW), 0);
}

qint64 modifiedSeconds(const QString &path)
{
    struct stat status {};
    ::lstat(QFile::encodeName(path).constData(), &status);
    return status.st_mtim.tv_sec;
}

// Starts a request and keeps its outcome for later, so several can run at once.
struct Request {
    // Set only after page or error has been stored, so a test that polls done sees the full
    // outcome.
    bool done = false;
    QString page;
    std::exception_ptr error;
};

// path and token are taken by value so they live in the coroutine frame across the co_await. The
// request must outlive the task.
QCoro::Task<void> startRequest(QuickLookHTMLPreviewCache &cache, QString path, CancellationToken token,
                               Request *request)
{
    try {
        request->page = co_await cache.previewHTMLURL(path, token);
    } catch (...) {
        // Every exception is kept, so failsWith can later check its type.
        request->error = std::current_exception();
    }
    request->done = true;
}

void waitFor(const std::function<bool()> &condition)
{
    // Pumps events in slices of up to 20 ms for at most a minute. The final assertion reports a
    // condition that never came true.
    const auto end = std::chrono::steady_clock::now() + std::chrono::minutes(1);
    while (!condition() && std::chrono::steady_clock::now() < end)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    ASSERT_TRUE(condition());
}

template<typename Error>
bool failsWith(const Request &request)
{
    try {
        // With no stored error, nothing is rethrown and the result is false.
        if (request.error)
            std::rethrow_exception(request.error);
    } catch (const Error &) {
        return true;
    } catch (...) {
    }
    return false;
}

// A converter that announces its start and then waits until the test lets it finish.
QByteArray gatedBody(const TemporaryFolder &folder)
{
    // The script appends its shell's pid to "started", which signals that it began and lets a test
    // count runs by lines. It then polls every 0.05 s for a "go" file. %% is printf's escape for
    // %, so the output begins "%PDF-1.4".
    return QStringLiteral("echo $$ >> '%1'; while [ ! -e '%2' ]; do sleep 0.05; done; printf '%%PDF-1.4' > \"$OUT\"")
        .arg(folder.filePath(QStringLiteral("started")), folder.filePath(QStringLiteral("go")))
        .toUtf8();
}

TEST(QuickLookHTMLPreviewCacheTests, ConvertsOnceAndServesTheCachedPageAfterwards)
{
    // Uses the real LibreOffice, so the test is skipped where it or the needed namespaces are
    // unavailable.
    if (QStandardPaths::findExecutable(QStringLiteral("soffice")).isEmpty())
        GTEST_SKIP() << "LibreOffice is not installed";
    if (!namespacesAllowed())
        GTEST_SKIP() << "this kernel refuses user and network namespaces";
    struct Case {
        const char *name;
        Renderer renderer;
        QString fileName;
        QByteArray document;
        QString pageName;
    };
    const Case cases[] = {
        {"a Word document as a prepared HTML page", Renderer::wordHTML, QStringLiteral("Memo.docx"),
         docxWithText(QStringLiteral("Settlement terms")), QStringLiteral("Preview.html")},
        {"a presentation as a PDF", Renderer::pdf, QStringLiteral("Deck.pptx"),
         contents(fixtures + QStringLiteral("/pptx/deck.pptx")), QStringLiteral("Preview.pdf")},
    };
    for (const Case &testCase : cases) {
        SCOPED_TRACE(testCase.name);
        const TemporaryFolder folder;
        const QString source = folder.write(testCase.fileName, testCase.document);
        const QString root = folder.filePath(QStringLiteral("cache"));
        QuickLookHTMLPreviewCache cache(
            settingsFor(root, testCase.renderer, std::make_shared<const LibreOfficeConverter>()));

        const QString page = awaitInEventLoop(cache.previewHTMLURL(source));
        const QString key = QuickLookHTMLPreviewCache::cacheKey(source, testCase.renderer);
        // The page lies in the key's folder, under the source name plus ".qlpreview", named after
        // the renderer's output.
        EXPECT_EQ(page, root + QLatin1Char('/') + key + QLatin1Char('/') + testCase.fileName
                            + QStringLiteral(".qlpreview/") + testCase.pageName);
        const QByteArray written = contents(page);
        if (testCase.renderer == Renderer::wordHTML) {
            EXPECT_TRUE(written.contains(DocumentPreviewHTML::headBlock().toUtf8()));
            EXPECT_TRUE(written.contains("Settlement terms"));
        } else {
            EXPECT_TRUE(written.startsWith("%PDF-"));
        }
        // Only the entry remains: the conversion's work folder has been removed.
        EXPECT_EQ(children(root), QStringList{key});

        const QString entry = QDir(root).filePath(key);
        // Ages the entry by a day, so the hit below can be seen moving its modification time
        // forward without converting again.
        setAge(entry, std::chrono::hours(24));
        const qint64 before = modifiedSeconds(entry);
        EXPECT_EQ(awaitInEventLoop(cache.previewHTMLURL(source)), page);
        EXPECT_EQ(cache.conversionsStarted(), 1);
        EXPECT_GT(modifiedSeconds(entry), before);
    }
}

TEST(QuickLookHTMLPreviewCacheTests, EveryNewVersionOfADocumentHasANewKey)
{
    const TemporaryFolder folder;
    const QString path = folder.write(QStringLiteral("Deck.pptx"), "version one");
    // Keys are stable for an unchanged file and differ between renderers.
    const QString first = QuickLookHTMLPreviewCache::cacheKey(path, Renderer::pdf);
    EXPECT_TRUE(QuickLookHTMLPreviewCache::isEntryName(first));
    EXPECT_EQ(QuickLookHTMLPreviewCache::cacheKey(path, Renderer::pdf), first);
    EXPECT_NE(QuickLookHTMLPreviewCache::cacheKey(path, Renderer::wordHTML), first);

    struct Change {
        const char *name;
        std::function<QString(const QString &)> apply;
    };
    const Change changes[] = {
        {"a new modification time",
         [](const QString &file) {
             // The modification time alone changes here, and the key follows it.
             setAge(file, std::chrono::hours(48));
             return file;
         }},
        {"replaced by a copy (a new inode)",
         [&folder](const QString &file) {
             const QString copy = folder.write(QStringLiteral("copy.tmp"), contents(file));
             // The copy gets the same 48-hour age as the previous step, so the inode is the only
             // thing that differs from the last key's file.
             setAge(copy, std::chrono::hours(48));
             QFile::remove(file);
             QFile::rename(copy, file);
             return file;
         }},
        {"moved to a new path",
         [&folder](const QString &file) {
             const QString moved = folder.filePath(QStringLiteral("Moved.pptx"));
             // A rename keeps the inode and times, so only the path changes.
             QFile::rename(file, moved);
             return moved;
         }},
    };
    // The set gathers every earlier key, so each change must produce a key unseen so far, not just
    // one that differs from the previous key.
    QSet<QString> keys{first};
    QString current = path;
    for (const Change &change : changes) {
        SCOPED_TRACE(change.name);
        current = change.apply(current);
        const QString key = QuickLookHTMLPreviewCache::cacheKey(current, Renderer::pdf);
        EXPECT_TRUE(QuickLookHTMLPreviewCache::isEntryName(key));
        EXPECT_FALSE(keys.contains(key));
        keys.insert(key);
    }
}

// The first caller's cancellation must not take the page from the callers that joined
// its conversion: they get it, the first gets its cancellation, and nothing runs twice.
TEST(QuickLookHTMLPreviewCacheTests, ACancelledFirstCallerLeavesTheSharedConversionToTheOthers)
{
    // The gated converter keeps the conversion running until the test writes "go", which fixes the
    // order of the steps below.
    const TemporaryFolder folder;
    const QString source = folder.write(QStringLiteral("Deck.pptx"), "deck");
    QuickLookHTMLPreviewCache cache(
        settingsFor(folder.filePath(QStringLiteral("cache")), Renderer::pdf, fakeConverter(folder, gatedBody(folder))));

    const CancellationSource first;
    Request firstRequest;
    Request secondRequest;
    startRequest(cache, source, first.token(), &firstRequest);
    // Waiting for "started" ensures the conversion is underway before the second caller arrives,
    // so the second one joins it.
    waitFor([&] { return QFileInfo::exists(folder.filePath(QStringLiteral("started"))); });
    startRequest(cache, source, CancellationToken(), &secondRequest);
    waitFor([&] { return cache.conversionsStarted() == 1; });
    // Cancels only after the second caller is counted against the single conversion, then lets the
    // script finish.
    first.cancel();
    folder.write(QStringLiteral("go"), "");
    waitFor([&] { return firstRequest.done && secondRequest.done; });

    EXPECT_TRUE(failsWith<CancellationError>(firstRequest));
    EXPECT_FALSE(secondRequest.error);
    EXPECT_TRUE(contents(secondRequest.page).startsWith("%PDF-"));
    EXPECT_EQ(cache.conversionsStarted(), 1);
    // One line in "started" means the script ran exactly once.
    EXPECT_EQ(contents(folder.filePath(QStringLiteral("started"))).count('\n'), 1);
}

TEST(QuickLookHTMLPreviewCacheTests, ClearStopsTheRunningConversionAndDeletesTheCache)
{
    const TemporaryFolder folder;
    const QString source = folder.write(QStringLiteral("Deck.pptx"), "deck");
    const QString root = folder.filePath(QStringLiteral("cache"));
    QuickLookHTMLPreviewCache cache(settingsFor(root, Renderer::pdf, fakeConverter(folder, gatedBody(folder))));

    Request request;
    startRequest(cache, source, CancellationToken(), &request);
    waitFor([&] { return QFileInfo::exists(folder.filePath(QStringLiteral("started"))); });
    // The pid written by the gated script, used later to check that clear() ended the process.
    const qint64 pid = contents(folder.filePath(QStringLiteral("started"))).trimmed().toLongLong();
    // Awaiting clear() already finishes the pending request with a cancellation, so no further
    // waiting is needed before the checks.
    awaitInEventLoop(cache.clear());
    EXPECT_TRUE(request.done);
    EXPECT_TRUE(failsWith<CancellationError>(request));
    EXPECT_FALSE(QFileInfo::exists(root));
    EXPECT_TRUE(waitUntil([pid] { return !isAlive(pid); }));

    // With "go" already present, the next run passes the gate at once. The counter is not reset by
    // clear(), so it reads 2.
    folder.write(QStringLiteral("go"), "");
    EXPECT_TRUE(contents(awaitInEventLoop(cache.previewHTMLURL(source))).startsWith("%PDF-"));
    EXPECT_EQ(cache.conversionsStarted(), 2);
}

// Nothing of a failed or timed-out run is returned or kept, and the next request tries
// again.
TEST(QuickLookHTMLPreviewCacheTests, AFailedConversionLeavesNothingBehind)
{
    struct Case {
        const char *name;
        Renderer renderer;
        QByteArray body;
        double timeout;
        std::function<bool(const std::exception_ptr &)> expected;
    };
    // Matches a PreviewCacheError by code, by message and by the domain set in settingsFor.
    const auto previewError = [](PreviewCacheError::Code code, const QString &message) {
        return [code, message](const std::exception_ptr &error) {
            try {
                std::rethrow_exception(error);
            } catch (const PreviewCacheError &failure) {
                return failure.code() == code && failure.message() == message
                    && failure.domain() == QLatin1String("TestPreview");
            } catch (...) {
                return false;
            }
        };
    };
    const auto extractionError = [](const QString &message) {
        return [message](const std::exception_ptr &error) {
            try {
                std::rethrow_exception(error);
            } catch (const ExtractionError &failure) {
                return failure.message() == message;
            } catch (...) {
                return false;
            }
        };
    };
    // In the first two cases a page exists, yet a non-zero exit or the 3-second timeout still
    // fails the request. The last case touches $INPUT during conversion, and the cache reports
    // that the document changed.
    const Case cases[] = {
        {"a page written before a non-zero exit", Renderer::pdf, "printf '%%PDF-1.4' > \"$OUT\"; exit 3", 60,
         [](const std::exception_ptr &error) {
             try {
                 std::rethrow_exception(error);
             } catch (const CommandRunnerError &failure) {
                 return failure.kind() == CommandRunnerError::Kind::NonZeroExit && failure.code() == 3;
             } catch (...) {
                 return false;
             }
         }},
        {"a page written before the time-out", Renderer::pdf, "printf '%%PDF-1.4' > \"$OUT\"; exec sleep 600", 3,
         previewError(PreviewCacheError::timedOut, QStringLiteral("Test preview generation timed out."))},
        {"a clean exit without a page", Renderer::pdf, "exit 0", 60,
         previewError(PreviewCacheError::missingPreview, QStringLiteral("LibreOffice did not produce a test preview."))},
        {"an HTML page without a head", Renderer::wordHTML, "printf '<html><body>x</body></html>' > \"$OUT\"", 60,
         extractionError(QStringLiteral("The document converter did not return a readable preview."))},
        {"a Word document that changed while it was converted", Renderer::wordHTML,
         "touch \"$INPUT\"; printf '<html><head></head><body>x</body></html>' > \"$OUT\"",
         60,
         extractionError(QStringLiteral(
             "The Word document changed while its preview was being generated. Select it again to retry."))},
    };
    for (const Case &testCase : cases) {
        SCOPED_TRACE(testCase.name);
        const TemporaryFolder folder;
        const QString source = folder.write(QStringLiteral("Memo.docx"), "memo");
        const QString root = folder.filePath(QStringLiteral("cache"));
        QuickLookHTMLPreviewCache cache(
            settingsFor(root, testCase.renderer, fakeConverter(folder, testCase.body, testCase.timeout)));
        // A second attempt must fail the same way and start a new conversion, which shows that
        // nothing from the first was cached.
        for (int attempt = 1; attempt <= 2; ++attempt) {
            std::exception_ptr error;
            try {
                awaitInEventLoop(cache.previewHTMLURL(source));
            } catch (...) {
                error = std::current_exception();
            }
            ASSERT_TRUE(error);
            EXPECT_TRUE(testCase.expected(error));
            // Neither an entry nor a work folder is left after a failure.
            EXPECT_EQ(children(root), QStringList());
            EXPECT_EQ(cache.conversionsStarted(), attempt);
        }
    }
}

TEST(QuickLookHTMLPreviewCacheTests, ABrokenEntryIsRebuilt)
{
    const TemporaryFolder folder;
    const QString source = folder.write(QStringLiteral("Deck.pptx"), "deck");
    const QString root = folder.filePath(QStringLiteral("cache"));
    const QString entry = QDir(root).filePath(QuickLookHTMLPreviewCache::cacheKey(source, Renderer::pdf));
    // Makes the path relative to folder, as write expects. This leaves an entry whose preview
    // folder holds only a stray partial file.
    folder.write(entry.mid(folder.path().size() + 1) + QStringLiteral("/Deck.pptx.qlpreview/partial.bin"), "partial");
    QuickLookHTMLPreviewCache cache(
        settingsFor(root, Renderer::pdf, fakeConverter(folder, "printf '%%PDF-1.4' > \"$OUT\"")));

    const QString page = awaitInEventLoop(cache.previewHTMLURL(source));
    EXPECT_TRUE(contents(page).startsWith("%PDF-"));
    // The rebuilt preview folder holds just the new page, so the stray file was removed rather
    // than kept beside it.
    EXPECT_EQ(QDir(QFileInfo(page).path()).entryList(QDir::Files), QStringList{QStringLiteral("Preview.pdf")});
}

// The first request prunes before anything else, a cached page's request does not prune
// again within five minutes, and clear() re-arms the first pruning. A link named like an
// entry is never taken for one.
TEST(QuickLookHTMLPreviewCacheTests, PrunesOnTheFirstRequestAndAgainAfterClear)
{
    // Pruning is checked against a 40-day-old entry, a link named like an entry that points
    // outside the cache, and two work folders.
    const TemporaryFolder folder;
    const TemporaryFolder outside;
    outside.write(QStringLiteral("keep.txt"), "keep");
    const QString root = folder.filePath(QStringLiteral("cache"));
    const QString stale = QDir(root).filePath(QStringLiteral("00000000000000aa"));
    folder.write(QStringLiteral("cache/00000000000000aa/Old.pptx.qlpreview/Preview.pdf"), "%PDF-old");
    // Writing inside a folder updates its modification time, so each folder is aged only after its
    // contents are written.
    setAge(stale, std::chrono::hours(24 * 40));
    const QString link = QDir(root).filePath(QStringLiteral("00000000000000bb"));
    ASSERT_TRUE(QFile::link(outside.path(), link));
    setAge(link, std::chrono::hours(24 * 40));

    // Work folders: one a crash left behind, and one as young as a running conversion's.
    const QString abandoned = QDir(root).filePath(QStringLiteral(".convert-a1b2c3"));
    folder.write(QStringLiteral("cache/.convert-a1b2c3/conversion/output/source.pdf"), "%PDF-partial");
    // The test relies on a two-hour-old work folder being pruned while a freshly written one is
    // kept.
    setAge(abandoned, std::chrono::hours(2));
    const QString running = QDir(root).filePath(QStringLiteral(".convert-d4e5f6"));
    folder.write(QStringLiteral("cache/.convert-d4e5f6/conversion/input"), "");

    const QString source = folder.write(QStringLiteral("Deck.pptx"), "deck");
    QuickLookHTMLPreviewCache cache(
        settingsFor(root, Renderer::pdf, fakeConverter(folder, "printf '%%PDF-1.4' > \"$OUT\"")));
    const QString page = awaitInEventLoop(cache.previewHTMLURL(source));
    EXPECT_FALSE(QFileInfo::exists(stale));
    EXPECT_FALSE(QFileInfo::exists(abandoned));
    EXPECT_TRUE(QFileInfo::exists(running));
    // The link survives as a link and its target's file is untouched, so pruning neither deletes
    // the link nor follows it.
    EXPECT_TRUE(QFileInfo(link).isSymLink());
    EXPECT_TRUE(QFileInfo::exists(outside.filePath(QStringLiteral("keep.txt"))));

    folder.write(QStringLiteral("cache/00000000000000aa/Old.pptx.qlpreview/Preview.pdf"), "%PDF-old");
    setAge(stale, std::chrono::hours(24 * 40));
    // A cache hit within five minutes of the first pruning leaves the recreated stale entry alone.
    EXPECT_EQ(awaitInEventLoop(cache.previewHTMLURL(source)), page);
    EXPECT_TRUE(QFileInfo::exists(stale));

    // The counter stays at 1 below: clear() does not reset it, and the restored page makes the
    // last request a hit.
    awaitInEventLoop(cache.clear());
    folder.write(QStringLiteral("cache/00000000000000aa/Old.pptx.qlpreview/Preview.pdf"), "%PDF-old");
    setAge(stale, std::chrono::hours(24 * 40));
    // The page is back on disk, so this request is a cache hit: only the re-armed first
    // pruning can remove the stale entry.
    folder.write(page.mid(folder.path().size() + 1), "%PDF-1.4");
    EXPECT_EQ(awaitInEventLoop(cache.previewHTMLURL(source)), page);
    EXPECT_EQ(cache.conversionsStarted(), 1);
    EXPECT_FALSE(QFileInfo::exists(stale));
}

}
