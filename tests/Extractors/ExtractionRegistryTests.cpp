/*
 * Tests the extension registry and the AnyDocumentExtractor wrapper, using extractors whose
 * behaviour and timing each test controls. RecordingExtractor is a blocking extractor that writes
 * its calls, thread and token into a shared ExtractionRecord. recording() wraps it, hanging()
 * wraps a coroutine that waits on the record's release list, and named() builds do-nothing
 * extractors known only by version. Tests that leave an operation suspended then complete its
 * release list and drain the event loop until the record says it ended, so no operation outlives
 * its test.
 */
#include "Support/AwaitInEventLoop.h"

#include "Extractors/AnyDocumentExtractor.h"
#include "Extractors/DocumentExtractor.h"
#include "Extractors/ExtractionRegistry.h"
#include "Extractors/PlainTextDocumentExtractor.h"
#include "Model/ExtractionError.h"
#include "Support/CancellationError.h"
#include "Support/CancellationSource.h"
#include "Support/CoroutineWaitList.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <thread>

using namespace std::chrono_literals;

namespace {

// The exact sentence an extraction that passes its time limit fails with; both time-out tests
// compare against it word for word.
const QString timedOutSentence = QStringLiteral(
    "Extraction timed out; the file will not be tried again until it changes or you use Retry in Failed Files");

// What an extraction saw, owned jointly by the test and the extraction, so the test can look
// after the caller has moved on.
struct ExtractionRecord {
    // Counts entries into extract or waitForRelease; a caller cancelled beforehand must leave it
    // at 0.
    std::atomic<int> calls = 0;
    // Set only once a blocking or hanging operation has stopped waiting, so a test can tell the
    // operation went on after the caller's wait ended.
    std::atomic<bool> ended = false;
    // The thread the blocking extract ran on, compared with the test's own thread.
    std::thread::id thread;
    // The token the operation was handed, kept so the test can check it was cancelled after a
    // time-out or a caller's cancellation.
    CancellationToken token;
    // Awaited by waitForRelease; completing it is the only way a hanging operation finishes.
    CoroutineWaitList release;
};

// An in-process extractor whose behaviour the test chooses; blocking, as extractors are.
class RecordingExtractor final : public DocumentExtractor {
public:
    // succeed returns the path as text, fail throws an ExtractionError, and blockUntilCancelled
    // polls the token every millisecond and then throws through throwIfCancelled.
    enum class Behaviour { succeed, fail, blockUntilCancelled };

    RecordingExtractor(QSet<QString> extensions, QString version, Behaviour behaviour,
                       std::shared_ptr<ExtractionRecord> record)
        : m_extensions(std::move(extensions))
        , m_version(std::move(version))
        , m_behaviour(behaviour)
        , m_record(std::move(record))
    {
    }

    QSet<QString> supportedExtensions() const override { return m_extensions; }
    QString parserVersion() const override { return m_version; }

    ExtractedDocument extract(const QString &path, const CancellationToken &token) const override
    {
        // Recorded before the behaviour is chosen, so a failing or blocked call still leaves its
        // count, thread and token for the test.
        ++m_record->calls;
        m_record->thread = std::this_thread::get_id();
        m_record->token = token;
        if (m_behaviour == Behaviour::fail)
            throw ExtractionError(QStringLiteral("This file is damaged; it cannot be read."));
        if (m_behaviour == Behaviour::blockUntilCancelled) {
            // Without a cancelled token this loop never ends, so the call only returns once the
            // wrapper cancels it.
            while (!token.isCancelled())
                std::this_thread::sleep_for(1ms);
            // Set before throwing, so a test draining the event loop sees the thread has left the
            // loop.
            m_record->ended = true;
            token.throwIfCancelled();
        }
        ExtractedDocument document;
        // The path stands in for the text, so a test can see which path reached the extractor.
        document.text = path;
        document.parserVersion = m_version;
        return document;
    }

private:
    QSet<QString> m_extensions;
    QString m_version;
    Behaviour m_behaviour;
    std::shared_ptr<ExtractionRecord> m_record;
};

// Wraps a RecordingExtractor with parser version test-v1; the extensions default to txt alone.
AnyDocumentExtractor recording(RecordingExtractor::Behaviour behaviour, std::shared_ptr<ExtractionRecord> record,
                               QSet<QString> extensions = {QStringLiteral("txt")})
{
    return AnyDocumentExtractor(RecordingExtractor(std::move(extensions), QStringLiteral("test-v1"), behaviour,
                                                   std::move(record)));
}

// An operation that only ends when the test releases it, as a hung worker would not.
QCoro::Task<ExtractedDocument> waitForRelease(std::shared_ptr<ExtractionRecord> record, CancellationToken token)
{
    ++record->calls;
    record->token = token;
    co_await record->release;
    record->ended = true;
    co_return ExtractedDocument {};
}

AnyDocumentExtractor hanging(std::shared_ptr<ExtractionRecord> record)
{
    // The lambda holds its own copy of the shared pointer, so the record stays alive for the
    // operation after the test's locals are gone.
    return AnyDocumentExtractor({QStringLiteral("txt")}, QStringLiteral("hang-v1"),
                                [record](QString, CancellationToken token) { return waitForRelease(record, token); });
}

// Returns an empty document at once; only the version and extensions matter to the registry tests.
AnyDocumentExtractor named(const QString &version, QSet<QString> extensions)
{
    return AnyDocumentExtractor(std::move(extensions), version,
                                [](QString, CancellationToken) -> QCoro::Task<ExtractedDocument> { co_return {}; });
}

// Returns an empty QString when the registry has no entry for extension.
QString versionFor(const ExtractionRegistry &registry, const QString &extension)
{
    const std::optional<AnyDocumentExtractor> entry = registry.extractor(extension);
    return entry ? entry->parserVersion() : QString();
}

} // namespace

TEST(ExtractionRegistry, MapsEachExtensionToTheLastExtractorListingIt)
{
    // Both extractors list txt and the later one wins, leaving three keys: md from the first, txt
    // and pdf from the second.
    const ExtractionRegistry registry({
        named(QStringLiteral("first-v1"), {QStringLiteral("txt"), QStringLiteral("md")}),
        named(QStringLiteral("second-v1"), {QStringLiteral("txt"), QStringLiteral("pdf")}),
    });
    EXPECT_EQ(registry.extractorsByExtension().size(), 3u);
    EXPECT_EQ(versionFor(registry, QStringLiteral("md")), QStringLiteral("first-v1"));
    EXPECT_EQ(versionFor(registry, QStringLiteral("txt")), QStringLiteral("second-v1"));
    EXPECT_EQ(versionFor(registry, QStringLiteral("pdf")), QStringLiteral("second-v1"));
    // Keys are taken as given: callers lower-case the file's extension, and a dot is no part of it.
    EXPECT_FALSE(registry.extractor(QStringLiteral("PDF")));
    EXPECT_FALSE(registry.extractor(QStringLiteral(".pdf")));
}

TEST(ExtractionRegistry, FilteringKeepsOnlyListedExtensionsAndLeavesTheFullTableAlone)
{
    const ExtractionRegistry full({
        named(QStringLiteral("pdf-v1"), {QStringLiteral("pdf")}),
        named(QStringLiteral("text-v1"), {QStringLiteral("txt"), QStringLiteral("md")}),
    });

    // An empty filter yields an empty table.
    EXPECT_TRUE(full.filtering({}).extractorsByExtension().empty());

    // No extractor lists abc, so it adds nothing and only pdf survives.
    const ExtractionRegistry filtered = full.filtering({QStringLiteral("pdf"), QStringLiteral("abc")});
    ASSERT_EQ(filtered.extractorsByExtension().size(), 1u);
    EXPECT_EQ(versionFor(filtered, QStringLiteral("pdf")), QStringLiteral("pdf-v1"));
    // Filtering returns a new registry; the full one still maps pdf, txt and md.
    EXPECT_EQ(full.extractorsByExtension().size(), 3u);
}

TEST(AnyDocumentExtractor, RunsTheExtractorInBackgroundWorkAndReturnsItsDocument)
{
    auto record = std::make_shared<ExtractionRecord>();
    const AnyDocumentExtractor extractor =
        recording(RecordingExtractor::Behaviour::succeed, record, {QStringLiteral("txt"), QStringLiteral("log")});
    EXPECT_EQ(extractor.supportedExtensions(), (QSet<QString> {QStringLiteral("txt"), QStringLiteral("log")}));
    EXPECT_EQ(extractor.parserVersion(), QStringLiteral("test-v1"));

    const ExtractedDocument document = awaitInEventLoop(extractor.extract(QStringLiteral("/notes/a.txt")));
    EXPECT_EQ(document.text, QStringLiteral("/notes/a.txt"));
    EXPECT_EQ(document.parserVersion, QStringLiteral("test-v1"));
    // A different thread id shows the blocking extract was moved off the calling thread.
    EXPECT_NE(record->thread, std::this_thread::get_id());
}

// The sentence is what the person sees, so nothing may wrap or prefix it on the way.
TEST(AnyDocumentExtractor, PassesTheExtractorsErrorUnchanged)
{
    auto record = std::make_shared<ExtractionRecord>();
    const AnyDocumentExtractor extractor = recording(RecordingExtractor::Behaviour::fail, record);
    try {
        awaitInEventLoop(extractor.extract(QStringLiteral("/notes/a.txt")));
        FAIL() << "expected the extractor's error";
    } catch (const ExtractionError &error) {
        EXPECT_EQ(error.message(), QStringLiteral("This file is damaged; it cannot be read."));
        EXPECT_STREQ(error.what(), "This file is damaged; it cannot be read.");
    }
}

TEST(AnyDocumentExtractor, AHangingOperationTimesOutAndIsCancelledWithoutBeingAwaited)
{
    auto record = std::make_shared<ExtractionRecord>();
    try {
        // A default token is never cancelled, so only the 20 ms limit can end this wait.
        awaitInEventLoop(hanging(record).extract(QStringLiteral("/notes/a.txt"), CancellationToken(), 20ms));
        FAIL() << "expected the time-out";
    } catch (const ExtractionError &error) {
        EXPECT_EQ(error.message(), timedOutSentence);
        // The scan pipeline recognises a time-out by these words and quarantines the file,
        // which is then not retried on its own: the sentence must not promise that.
        EXPECT_TRUE(error.message().contains(QLatin1String("timed out"), Qt::CaseInsensitive));
        EXPECT_FALSE(error.message().contains(QLatin1String("retried later")));
    }
    // The token was cancelled, yet the operation has not ended: the time-out ended the caller's
    // wait without awaiting the operation.
    EXPECT_TRUE(record->token.isCancelled());
    EXPECT_FALSE(record->ended);
    // Lets the suspended operation finish, then runs the event loop until it records its end, so
    // it does not outlive the test.
    record->release.complete();
    drainEventLoop([&] { return record->ended.load(); });
}

// The pool thread of an in-process extractor is freed once the extractor sees its token.
TEST(AnyDocumentExtractor, AnInProcessExtractorPastTheLimitIsToldToStop)
{
    auto record = std::make_shared<ExtractionRecord>();
    const AnyDocumentExtractor extractor = recording(RecordingExtractor::Behaviour::blockUntilCancelled, record);
    try {
        awaitInEventLoop(extractor.extract(QStringLiteral("/notes/a.txt"), CancellationToken(), 20ms));
        FAIL() << "expected the time-out";
    } catch (const ExtractionError &error) {
        EXPECT_EQ(error.message(), timedOutSentence);
    }
    // Waits until the blocked extractor has seen the cancelled token and left its loop.
    drainEventLoop([&] { return record->ended.load(); });
}

TEST(AnyDocumentExtractor, ACancelledCallerGetsCancellationAndNothingStarts)
{
    auto record = std::make_shared<ExtractionRecord>();
    CancellationSource source;
    // Cancelled before either call, so both the in-process and the coroutine extractor must refuse
    // up front.
    source.cancel();
    EXPECT_THROW(awaitInEventLoop(recording(RecordingExtractor::Behaviour::succeed, record)
                                      .extract(QStringLiteral("/notes/a.txt"), source.token())),
                 CancellationError);
    EXPECT_THROW(awaitInEventLoop(hanging(record).extract(QStringLiteral("/notes/a.txt"), source.token())),
                 CancellationError);
    // Neither extract nor waitForRelease ran, since either would have raised the count.
    EXPECT_EQ(record->calls.load(), 0);
}

TEST(AnyDocumentExtractor, CancellingTheCallerEndsTheWaitAtOnceAndCancelsTheOperation)
{
    auto record = std::make_shared<ExtractionRecord>();
    CancellationSource source;
    // Not yet awaited, yet the count of 1 shows the operation was already started by extract
    // itself.
    auto extraction = hanging(record).extract(QStringLiteral("/notes/a.txt"), source.token());
    EXPECT_EQ(record->calls.load(), 1);
    // Cancelling after the start must end the caller's wait without waiting for release.
    source.cancel();
    EXPECT_THROW(awaitInEventLoop(std::move(extraction)), CancellationError);
    EXPECT_TRUE(record->token.isCancelled());
    EXPECT_FALSE(record->ended);
    record->release.complete();
    drainEventLoop([&] { return record->ended.load(); });
}

TEST(AnyDocumentExtractor, AnExtractionOutlivesTheRegistryItWasStartedFrom)
{
    const QString path = QStringLiteral(MAROVI_FIXTURES_DIR "/text/utf8.txt");
    // The registry lives only inside this lambda, so the returned task must still work after the
    // registry is destroyed.
    QCoro::Task<ExtractedDocument> extraction = [&] {
        const ExtractionRegistry registry({AnyDocumentExtractor(PlainTextDocumentExtractor())});
        return registry.extractor(QStringLiteral("txt"))->extract(path);
    }();
    const ExtractedDocument document = awaitInEventLoop(std::move(extraction));
    EXPECT_EQ(document.text, QStringLiteral("Café déjà vu, naïve “quotes” € 5"));
    EXPECT_EQ(document.parserVersion, QStringLiteral("plaintext-v2"));
}
