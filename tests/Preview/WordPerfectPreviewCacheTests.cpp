/*
 * Tests WordPerfectPreviewCache. The cache turns a document into an HTML page once, under a key
 * taken from the file, and overlapping requests share one running conversion. It refuses documents
 * that change while converted or are not regular files, leaves no page behind after a failure,
 * prunes its folder within limits, and clear stops a conversion. Converters are injected:
 * CountingConverter wraps the real one and counts calls, while GatedConverter blocks until
 * released so a test controls timing. startRequest runs a request as a coroutine that fills a
 * Request, and waitFor spins events until it is done. Tests that need wpd2html skip when it is
 * absent.
 */
#include "App/Preview/WordPerfectPreviewCache.h"

#include "App/Preview/DocumentPreviewHTML.h"
#include "Common/TemporaryFolder.h"
#include "Extractors/WordPerfectConverter.h"
#include "Model/ExtractionError.h"
#include "Support/AwaitInEventLoop.h"
#include "Support/CancellationError.h"
#include "Support/CancellationSource.h"
#include "Support/CancellationToken.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QThread>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>

#include <fcntl.h>
#include <sys/stat.h>

namespace {

const QString fixtures = QStringLiteral(MAROVI_FIXTURES_DIR);

// The real converter, counted, with an optional step after each conversion.
class CountingConverter final : public WordPerfectConverting {
public:
    std::function<void(const QString &)> afterConversion;
    // Atomic because the test polls it while a conversion may be under way; mutable because
    // convert is const.
    mutable std::atomic<int> calls{0};

    QByteArray convert(const QString &path, WordPerfectConversionFormat format) const override
    {
        // Counted before converting, so a conversion that throws still counts, as the
        // failed-conversion test relies on.
        ++calls;
        const QByteArray output = m_real.convert(path, format);
        // Runs after the real conversion and before the output is returned, so a change it makes
        // to the source is seen by the cache's check that follows.
        if (afterConversion)
            afterConversion(path);
        return output;
    }

private:
    WordPerfectConverter m_real;
};

// Announces each conversion, then waits until the test releases it (or its run is
// cancelled) and returns a small page.
class GatedConverter final : public WordPerfectConverting {
public:
    mutable std::atomic<int> calls{0};
    std::atomic<bool> released{false};

    QByteArray convert(const QString &, WordPerfectConversionFormat) const override
    {
        ++calls;
        // The token of the run this conversion belongs to; cancelling that run ends the wait by
        // throwing.
        const CancellationToken token = CancellationToken::current();
        while (!released) {
            token.throwIfCancelled();
            QThread::msleep(10);
        }
        return "<html><head></head><body><p>Gated page</p></body></html>";
    }
};

QByteArray contents(const QString &path)
{
    QFile file(path);
    // Yields an empty array when the file cannot be opened.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

void setAge(const QString &path, std::chrono::seconds age)
{
    // Works in whole seconds, so two calls made within the same second set the same time.
    const auto when = std::chrono::system_clock::now() - age;
    const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(when.time_since_epoch()).count();
    // Sets the access time and the modification time alike, with nanoseconds zero.
    const timespec times[2] = {{seconds, 0}, {seconds, 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, QFile::encodeName(path).constData(), times, AT_SYMLINK_NOFOLLOW), 0);
}

QString copyFixture(const TemporaryFolder &folder, const QString &fixture, const QString &name)
{
    return folder.write(name, contents(fixtures + QStringLiteral("/legacy/") + fixture));
}

QString hexName(int number)
{
    // The number in hexadecimal, zero-padded to 64 digits like a key; for example 255 gives 62
    // zeros, "ff", then ".html".
    return QStringLiteral("%1.html").arg(number, 64, 16, QLatin1Char('0'));
}

struct Request {
    bool done = false;
    QString page;
    std::exception_ptr error;
};

// path and token are taken by value so the coroutine frame owns them; request must outlive the
// coroutine.
QCoro::Task<void> startRequest(WordPerfectPreviewCache &cache, QString path, CancellationToken token,
                               Request *request)
{
    try {
        request->page = co_await cache.previewHTMLURL(path, token);
    } catch (...) {
        request->error = std::current_exception();
    }
    // Set last, so a waiter that sees done also sees the page or the error.
    request->done = true;
}

void waitFor(const std::function<bool()> &condition)
{
    // Gives up after one minute, processing events in slices of up to 20 ms.
    const auto end = std::chrono::steady_clock::now() + std::chrono::minutes(1);
    while (!condition() && std::chrono::steady_clock::now() < end)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    ASSERT_TRUE(condition());
}

// True only when error holds a CancellationError; a null pointer or any other exception gives
// false.
bool isCancellation(const std::exception_ptr &error)
{
    try {
        if (error)
            std::rethrow_exception(error);
    } catch (const CancellationError &) {
        return true;
    } catch (...) {
    }
    return false;
}

TEST(WordPerfectPreviewCacheTests, ConvertsADocumentOnceIntoAPreparedPage)
{
    if (!WordPerfectConverter::executablePath(WordPerfectConversionFormat::htmlFormat))
        GTEST_SKIP() << "wpd2html is not installed";
    const TemporaryFolder folder;
    const QString source = copyFixture(folder, QStringLiteral("notice.wpd"), QStringLiteral("Notice.wpd"));
    const QString root = folder.filePath(QStringLiteral("data/WordPerfectPreviewCache"));
    auto converter = std::make_shared<CountingConverter>();
    WordPerfectPreviewCache cache(root, converter);

    const QString page = awaitInEventLoop(cache.previewHTMLURL(source));
    // The page lives at the root under the source's key with ".html".
    EXPECT_EQ(page, root + QLatin1Char('/') + WordPerfectPreviewCache::key(source) + QStringLiteral(".html"));
    const QByteArray written = contents(page);
    EXPECT_TRUE(written.contains(DocumentPreviewHTML::headBlock().toUtf8()));
    // Neither the group nor others may read the cache folder.
    EXPECT_EQ(QFileInfo(root).permissions() & (QFileDevice::ReadGroup | QFileDevice::ReadOther), 0);
    // The second request gets the same page, and the call count shows no second conversion ran.
    EXPECT_EQ(awaitInEventLoop(cache.previewHTMLURL(source)), page);
    EXPECT_EQ(converter->calls, 1);
}

TEST(WordPerfectPreviewCacheTests, EveryNewVersionOfADocumentHasANewKey)
{
    const TemporaryFolder folder;
    QString path = folder.write(QStringLiteral("Notice.wpd"), "version one");
    const QString first = WordPerfectPreviewCache::key(path);
    EXPECT_EQ(first.size(), 64);
    EXPECT_EQ(WordPerfectPreviewCache::key(path), first);
    QDir().mkpath(folder.filePath(QStringLiteral("sub")));
    // "./" and "sub/.." resolve to the same file, so the key is the same.
    EXPECT_EQ(WordPerfectPreviewCache::key(folder.path() + QStringLiteral("/./sub/../Notice.wpd")), first);

    QSet<QString> keys{first};
    // Only the modification time changes here.
    setAge(path, std::chrono::hours(1));
    keys.insert(WordPerfectPreviewCache::key(path));
    folder.write(QStringLiteral("Notice.wpd"), "version two, longer");
    // The age is set back to one hour, so the time may well equal the previous one; then only the
    // new content and size tell the versions apart.
    setAge(path, std::chrono::hours(1));
    keys.insert(WordPerfectPreviewCache::key(path));
    const QString moved = folder.filePath(QStringLiteral("Moved.wpd"));
    // A rename keeps content and times, so only the path changes.
    QFile::rename(path, moved);
    keys.insert(WordPerfectPreviewCache::key(moved));
    EXPECT_EQ(keys.size(), 4);
}

// One conversion for overlapping requests; the first caller's cancellation ends only its
// own wait.
TEST(WordPerfectPreviewCacheTests, OverlappingRequestsShareOneConversionWhateverTheFirstCallerDoes)
{
    const TemporaryFolder folder;
    const QString source = folder.write(QStringLiteral("Notice.wpd"), "document");
    auto converter = std::make_shared<GatedConverter>();
    WordPerfectPreviewCache cache(folder.filePath(QStringLiteral("cache")), converter);

    const CancellationSource first;
    Request firstRequest;
    Request secondRequest;
    startRequest(cache, source, first.token(), &firstRequest);
    // Waiting until the converter is entered makes sure the conversion is running before the
    // second request arrives.
    waitFor([&] { return converter->calls == 1; });
    startRequest(cache, source, CancellationToken(), &secondRequest);
    // One conversion started means the second request joined the running one instead of starting
    // another.
    waitFor([&] { return cache.conversionsStarted() == 1; });
    // Cancelled before release, so the first request ends by cancellation rather than racing the
    // finished conversion.
    first.cancel();
    converter->released = true;
    waitFor([&] { return firstRequest.done && secondRequest.done; });

    EXPECT_TRUE(isCancellation(firstRequest.error));
    EXPECT_FALSE(secondRequest.error);
    EXPECT_TRUE(contents(secondRequest.page).contains("Gated page"));
    EXPECT_EQ(converter->calls, 1);
}

TEST(WordPerfectPreviewCacheTests, ADocumentThatChangesWhileConvertedGetsNoPage)
{
    if (!WordPerfectConverter::executablePath(WordPerfectConversionFormat::htmlFormat))
        GTEST_SKIP() << "wpd2html is not installed";
    const TemporaryFolder folder;
    const QString source = copyFixture(folder, QStringLiteral("notice.wpd"), QStringLiteral("Notice.wpd"));
    const QString root = folder.filePath(QStringLiteral("cache"));
    auto converter = std::make_shared<CountingConverter>();
    // Ages the source by two hours once converted, so its modification time no longer matches what
    // the cache recorded.
    converter->afterConversion = [](const QString &path) { setAge(path, std::chrono::hours(2)); };
    WordPerfectPreviewCache cache(root, converter);
    try {
        awaitInEventLoop(cache.previewHTMLURL(source));
        ADD_FAILURE() << "a changed document got a page";
    } catch (const ExtractionError &error) {
        EXPECT_EQ(error.message(), QStringLiteral("The WordPerfect file changed while its preview was being "
                                                  "generated. Select it again to retry."));
    }
    // Hidden files are listed too, so no temporary file may remain either.
    EXPECT_EQ(QDir(root).entryList(QDir::Files | QDir::Hidden), QStringList());
}

TEST(WordPerfectPreviewCacheTests, AFailedConversionLeavesNoPageAndIsTriedAgain)
{
    if (!WordPerfectConverter::executablePath(WordPerfectConversionFormat::htmlFormat))
        GTEST_SKIP() << "wpd2html is not installed";
    const TemporaryFolder folder;
    const QString root = folder.filePath(QStringLiteral("cache"));
    auto converter = std::make_shared<CountingConverter>();
    WordPerfectPreviewCache cache(root, converter);
    const QString locked = copyFixture(folder, QStringLiteral("locked.wpd"), QStringLiteral("Locked.wpd"));
    const QString notWordPerfect
        = copyFixture(folder, QStringLiteral("not-wordperfect.wpd"), QStringLiteral("Other.wpd"));
    int expectedCalls = 0;
    for (const QString &source : {locked, notWordPerfect}) {
        SCOPED_TRACE(source.toStdString());
        for (int attempt = 0; attempt < 2; ++attempt) {
            // Both attempts reach the converter, so a failure is not remembered: the next request
            // tries again.
            EXPECT_THROW(awaitInEventLoop(cache.previewHTMLURL(source)), MaroviError);
            EXPECT_EQ(converter->calls, ++expectedCalls);
        }
    }
    try {
        awaitInEventLoop(cache.previewHTMLURL(locked));
    } catch (const WordPerfectConversionError &error) {
        // A locked document fails with the passwordProtected kind.
        EXPECT_EQ(error.kind(), WordPerfectConversionError::Kind::passwordProtected);
    }
    EXPECT_EQ(QDir(root).entryList(QDir::Files | QDir::Hidden), QStringList());
}

TEST(WordPerfectPreviewCacheTests, APipeUnderADocumentsNameIsNeverRead)
{
    const TemporaryFolder folder;
    const QString pipe = folder.filePath(QStringLiteral("Notice.wpd"));
    // Opening a FIFO for reading would block until a writer appears; the cache has to refuse it
    // before any conversion.
    ASSERT_EQ(::mkfifo(QFile::encodeName(pipe).constData(), 0600), 0);
    auto converter = std::make_shared<CountingConverter>();
    WordPerfectPreviewCache cache(folder.filePath(QStringLiteral("cache")), converter);
    try {
        awaitInEventLoop(cache.previewHTMLURL(pipe));
        ADD_FAILURE() << "a pipe was previewed";
    } catch (const ExtractionError &error) {
        EXPECT_EQ(error.message(), QStringLiteral("Only a regular file can be previewed."));
    }
    EXPECT_EQ(converter->calls, 0);
}

// Pruning looks only at regular files named as the cache names its pages, never through
// a link; among those it keeps the 64 newest within 128 MiB and 30 days.
TEST(WordPerfectPreviewCacheTests, PruningRemovesOnlyItsOwnPagesBeyondTheLimits)
{
    const TemporaryFolder folder;
    const TemporaryFolder outside;
    const QString target = outside.write(QStringLiteral("target.html"), "keep");
    setAge(target, std::chrono::hours(24 * 40));
    const QString root = folder.filePath(QStringLiteral("cache"));
    const QStringList strangers{QStringLiteral("NOTES.HTML"), QStringLiteral("Notes.Html"), QStringLiteral("notes"),
                                QStringLiteral("notes.html"), QStringLiteral("ABCDEF") + hexName(1).mid(6)};
    for (const QString &name : strangers) {
        folder.write(QStringLiteral("cache/") + name, "x");
        // Each stranger is 40 days old, past the age limit, so it survives only because pruning
        // ignores it.
        setAge(QDir(root).filePath(name), std::chrono::hours(24 * 40));
    }
    const QString link = QDir(root).filePath(hexName(900));
    // A link named like a page points to a 40-day-old file outside the cache.
    ASSERT_TRUE(QFile::link(target, link));
    const QString folderNamedAsPage = QDir(root).filePath(hexName(901));
    ASSERT_TRUE(QDir().mkpath(folderNamedAsPage));
    setAge(folderNamedAsPage, std::chrono::hours(24 * 40));

    // 66 young pages, the newest first (the one just written, preserved), and one older
    // than 30 days.
    for (int number = 0; number < 66; ++number) {
        folder.write(QStringLiteral("cache/") + hexName(number), "page");
        // Page n is n + 1 minutes old, so page 0 is the newest and pages 64 and 65 are the two
        // beyond the count limit.
        setAge(QDir(root).filePath(hexName(number)), std::chrono::seconds(60 * (number + 1)));
    }
    folder.write(QStringLiteral("cache/") + hexName(500), "old page");
    setAge(QDir(root).filePath(hexName(500)), std::chrono::hours(24 * 31));

    WordPerfectPreviewCache::prune(root, hexName(0));
    for (int number = 0; number < 66; ++number)
        EXPECT_EQ(QFileInfo::exists(QDir(root).filePath(hexName(number))), number < 64) << number;
    EXPECT_FALSE(QFileInfo::exists(QDir(root).filePath(hexName(500))));
    for (const QString &name : strangers)
        EXPECT_TRUE(QFileInfo::exists(QDir(root).filePath(name))) << name.toStdString();
    // The link is still there and its target still exists: pruning neither removed it nor followed
    // it.
    EXPECT_TRUE(QFileInfo(link).isSymLink());
    EXPECT_TRUE(QFileInfo::exists(target));
    EXPECT_TRUE(QFileInfo(folderNamedAsPage).isDir());
}

// The first request after start (or clear) prunes before it looks for its page, even on
// a hit; later hits do not prune.
TEST(WordPerfectPreviewCacheTests, PrunesAtTheFirstRequestAndAgainAfterClear)
{
    const TemporaryFolder folder;
    const QString source = folder.write(QStringLiteral("Notice.wpd"), "document");
    const QString root = folder.filePath(QStringLiteral("cache"));
    auto converter = std::make_shared<GatedConverter>();
    // Released from the start, so every conversion finishes at once.
    converter->released = true;
    WordPerfectPreviewCache cache(root, converter);

    const QString page = QDir(root).filePath(WordPerfectPreviewCache::key(source) + QStringLiteral(".html"));
    folder.write(QStringLiteral("cache/") + QFileInfo(page).fileName(), "<html>old</html>");
    // At 31 days the page is past the age limit, so the first request's pruning removes it and a
    // conversion follows.
    setAge(page, std::chrono::hours(24 * 31));
    EXPECT_EQ(awaitInEventLoop(cache.previewHTMLURL(source)), page);
    EXPECT_EQ(converter->calls, 1);

    setAge(page, std::chrono::hours(24 * 31));
    // This time no pruning happens, so the aged page is a hit and the converter is not called
    // again.
    EXPECT_EQ(awaitInEventLoop(cache.previewHTMLURL(source)), page);
    EXPECT_EQ(converter->calls, 1);

    awaitInEventLoop(cache.clear());
    EXPECT_FALSE(QFileInfo::exists(root));
    folder.write(QStringLiteral("cache/") + QFileInfo(page).fileName(), "<html>old</html>");
    // After clear the next request prunes again, removing the old page and converting a second
    // time.
    setAge(page, std::chrono::hours(24 * 31));
    EXPECT_EQ(awaitInEventLoop(cache.previewHTMLURL(source)), page);
    EXPECT_EQ(converter->calls, 2);
}

TEST(WordPerfectPreviewCacheTests, ClearStopsTheRunningConversion)
{
    const TemporaryFolder folder;
    const QString source = folder.write(QStringLiteral("Notice.wpd"), "document");
    const QString root = folder.filePath(QStringLiteral("cache"));
    auto converter = std::make_shared<GatedConverter>();
    WordPerfectPreviewCache cache(root, converter);

    Request request;
    startRequest(cache, source, CancellationToken(), &request);
    waitFor([&] { return converter->calls == 1; });
    // clear finishes only after the running conversion has been cancelled and the request has
    // ended.
    awaitInEventLoop(cache.clear());
    EXPECT_TRUE(request.done);
    EXPECT_TRUE(isCancellation(request.error));
    // clear removes the whole cache folder.
    EXPECT_FALSE(QFileInfo::exists(root));
}

}
