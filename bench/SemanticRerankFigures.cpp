/*
 * Times the semantic re-ranker on the first page of a fixed set of queries over an existing SQLite
 * archive. For each query it runs the search, then repeats a number of rounds: it clears the
 * stored embeddings, times a cold re-rank and then a warm one, and prints wall time, processor
 * time, coverage and pending chunks. timedRerank drives the coroutine-based re-rank to completion
 * with a local event loop. printWarmSteps redoes the warm work by hand on the calling thread,
 * split into reading, chunking, fetching and query embedding. Medians and maxima over all queries
 * and rounds close the report, and the stored embeddings are cleared once more before returning.
 */
#include "SemanticRerankFigures.h"

#include "App/Semantic/AppleEmbeddingProvider.h"
#include "App/Semantic/SemanticReranker.h"
#include "Model/Chunked.h"
#include "Query/SearchOperatorParser.h"
#include "Query/SemanticChunker.h"
#include "SearchBenchQueries.h"
#include "Store/BooleanSearchBundle.h"
#include "Store/SQLiteIndexStore.h"
#include "Support/BootClock.h"

#include <QDir>
#include <QFile>
#include <QEventLoop>
#include <QFileInfo>

#include <benchmark/benchmark.h>

#include <sys/resource.h>

#include <algorithm>
#include <cstdio>
#include <optional>
#include <vector>

namespace {

// Bench queries of the kinds the re-rank trigger takes (NEAR is not one), each with a full
// first page at 100,000 documents. The rare word lies outside the built-in vocabulary, so
// its query has no vector and the re-rank gives up.
const char *const rerankQueries[] = {
    "court", "subrogation", "contract breach", "lease tenant rent", "tort OR negligence",
    "\"statute of limitations\"", "deposit*", "settlement NOT confidential",
};

// Converts the BootClock difference to fractional milliseconds.
double millisecondsSince(BootClock::time_point start)
{
    return std::chrono::duration<double, std::milli>(BootClock::now() - start).count();
}

// Processor time of every thread of the process, the background pool's included.
double processorMilliseconds()
{
    // User plus system time. Microseconds are divided by 1,000, so 2 s and 500,000 µs give 2,500
    // ms.
    rusage usage {};
    ::getrusage(RUSAGE_SELF, &usage);
    const auto milliseconds = [](const timeval &time) { return double(time.tv_sec) * 1e3 + double(time.tv_usec) / 1e3; };
    return milliseconds(usage.ru_utime) + milliseconds(usage.ru_stime);
}

// One re-rank's outcome with its wall-clock and whole-process processor milliseconds.
struct Timed {
    SemanticRerankOutcome outcome;
    double milliseconds;
    double processor;
};

Timed timedRerank(const SemanticReranker &reranker, const QString &query, const QList<SearchResult> &results,
                  const std::shared_ptr<AppleEmbeddingProvider> &provider)
{
    // Filled in by the coroutine below; it stays empty until the re-rank task completes.
    std::optional<SemanticRerankOutcome> outcome;
    QEventLoop loop;
    const BootClock::time_point start = BootClock::now();
    const double processorStart = processorMilliseconds();
    // collect awaits the re-rank, stores its result through the pointer and quits the loop. The
    // pointers are to locals of this function, which does not return before outcome is set.
    auto collect = [](QCoro::Task<SemanticRerankOutcome> task, std::optional<SemanticRerankOutcome> *into,
                      QEventLoop *loop) -> QCoro::Task<void> {
        *into = co_await task;
        loop->quit();
    };
    // If rerank completes without suspending, outcome is already set and quit() ran before any
    // exec(). A later exec() would not see that quit, so the check below skips the loop in that
    // case.
    auto running = collect(reranker.rerank(query, results, provider, CancellationToken()), &outcome, &loop);
    if (!outcome)
        loop.exec();
    // Both times are taken after the task finished, so they include waiting on background work.
    // The processor time also counts every other thread's work in that span.
    return {std::move(*outcome), millisecondsSince(start), processorMilliseconds() - processorStart};
}

// The steps of a warm re-rank done one after another on this thread, without the event
// loop and background work between them, to tell the work from the waiting.
void printWarmSteps(SQLiteIndexStore &store, const SemanticReranker &reranker, const QString &query,
                    const QList<SearchResult> &page, AppleEmbeddingProvider &provider)
{
    // At most topN ids, or all of them when the page is shorter.
    QList<qint64> ids;
    for (qsizetype i = 0; i < std::min(reranker.topN, page.size()); ++i)
        ids.append(page[i].id);
    BootClock::time_point start = BootClock::now();
    QHash<qint64, QString> texts;
    // Texts are read in batches of contentReadBatchSize with chunkingContentLimit passed on, and
    // each batch's map is merged into one.
    for (const QList<qint64> &batch : chunked(ids, reranker.contentReadBatchSize))
        texts.insert(store.contents(batch, reranker.chunkingContentLimit));
    const double reading = millisecondsSince(start);
    start = BootClock::now();
    qsizetype passages = 0;
    for (const qint64 id : ids) {
        // An id with no text gets an empty string from value(), and its chunks, if any, are
        // counted like the others.
        for (const QString &passage : SemanticChunker::chunks(texts.value(id))) {
            benchmark::DoNotOptimize(SemanticChunker::textHash(passage));
            ++passages;
        }
    }
    const double chunking = millisecondsSince(start);
    start = BootClock::now();
    // Looked up under this provider's identifier only; the count printed is the number of ids in
    // the returned map, not of vectors.
    const QHash<qint64, QList<DocumentEmbedding>> stored = store.fetchEmbeddings(ids, provider.identifier());
    const double fetching = millisecondsSince(start);
    start = BootClock::now();
    // The query is embedded through standardEmbedding() on its own, so only the query vector is
    // timed.
    const std::optional<std::vector<double>> queryVector = AppleEmbeddingProvider::standardEmbedding()->vector(query);
    const double embedding = millisecondsSince(start);
    std::printf("    warm steps: read %lld texts %.1f ms, cut and hash %lld passages %.1f ms, fetch %lld vectors "
                "%.1f ms, embed the query %.2f ms\n",
                static_cast<long long>(texts.size()), reading, static_cast<long long>(passages), chunking,
                static_cast<long long>(stored.size()), fetching, embedding);
}

// Linux only: the first line of the kernel's load figures, or "unknown" when it cannot be read.
QByteArray loadAverage()
{
    QFile file(QStringLiteral("/proc/loadavg"));
    return file.open(QIODevice::ReadOnly) ? file.readAll().trimmed() : QByteArray("unknown");
}

// Sorts its own copy. For an even count it returns the upper middle value, so {4, 1, 3, 2} gives
// 3; an empty list gives 0.
double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values.empty() ? 0 : values[values.size() / 2];
}

}

namespace SemanticRerankFigures {

// Returns 2 on bad usage, 1 when the built-in provider is missing, and 0 after a full run.
int run(const QStringList &arguments)
{
    QString dataFolder;
    int rounds = 3;
    // Arguments are read in flag-value pairs, and an unknown flag is skipped with its value. A
    // trailing flag without a value is ignored. A --rounds value that is not a number parses as 0
    // and, like any value below 1, becomes 1.
    for (qsizetype i = 0; i + 1 < arguments.size(); i += 2) {
        if (arguments[i] == QStringLiteral("--data"))
            dataFolder = arguments[i + 1];
        else if (arguments[i] == QStringLiteral("--rounds"))
            rounds = std::max(1, arguments[i + 1].toInt());
    }
    // The archive must be the file veltora.sqlite3 directly inside the folder.
    const QString database = QDir(dataFolder).filePath(QStringLiteral("veltora.sqlite3"));
    if (dataFolder.isEmpty() || !QFileInfo(database).isFile()) {
        std::fprintf(stderr, "usage: marovi-semantic-bench rerank --data DIR [--rounds N]  (DIR/veltora.sqlite3, "
                             "a copy: its stored vectors are cleared)\n");
        return 2;
    }
    // A null provider means the word vectors were not built, as the message says.
    const std::shared_ptr<AppleEmbeddingProvider> provider = AppleEmbeddingProvider::make();
    if (!provider) {
        std::fprintf(stderr, "No built-in embedding: the word vectors were not built.\n");
        return 1;
    }
    const auto store = std::make_shared<SQLiteIndexStore>(database, false);
    SemanticReranker reranker;
    // The re-ranker reads and writes through this same store that the search and clearing use.
    reranker.store = store;

    std::printf("load average at the start: %s\n", loadAverage().constData());
    std::printf("%-30s %5s %8s %8s %9s %8s %8s %8s %9s\n", "query", "page", "cold ms", "cpu ms", "covered",
                "pending", "warm ms", "cpu ms", "covered");
    std::vector<double> coldTimes;
    std::vector<double> warmTimes;
    std::vector<double> coldProcessor;
    std::vector<double> warmProcessor;
    for (const char *typed : rerankQueries) {
        const QString text = QString::fromUtf8(typed);
        // A query that cannot be prepared is skipped without any line in the report.
        const std::optional<SearchBenchQueries::PreparedSearch> search = SearchBenchQueries::prepareSearch(text);
        if (!search)
            continue;
        const QList<SearchResult> page = SearchBenchQueries::runSearch(*store, *search, 200).page;
        // The search runs on the typed text, while the re-ranker gets it with operators split off
        // and trimmed.
        const QString query = SearchOperatorParser::parse(text).query.trimmed();
        for (int round = 0; round < rounds; ++round) {
            // Clearing before each round makes the first re-rank cold. The warm one runs right
            // after, over what the cold run stored.
            store->clearEmbeddings();
            const Timed cold = timedRerank(reranker, query, page, provider);
            const Timed warm = timedRerank(reranker, query, page, provider);
            // Run once per query, after the warm re-rank, so the stored vectors the steps fetch
            // are present.
            if (round == 0)
                printWarmSteps(*store, reranker, query, page, *provider);
            coldTimes.push_back(cold.milliseconds);
            warmTimes.push_back(warm.milliseconds);
            coldProcessor.push_back(cold.processor);
            warmProcessor.push_back(warm.processor);
            // Covered is shown over the candidate count for both runs. Only the cold run's failure
            // message, when there is one, is appended to the line.
            std::printf("%-30s %5lld %8.1f %8.1f %5lld/%-3lld %8lld %8.1f %8.1f %5lld/%-3lld%s\n", typed,
                        static_cast<long long>(page.size()), cold.milliseconds, cold.processor,
                        static_cast<long long>(cold.outcome.coveredCount),
                        static_cast<long long>(cold.outcome.candidateCount),
                        static_cast<long long>(cold.outcome.pendingChunks.size()), warm.milliseconds, warm.processor,
                        static_cast<long long>(warm.outcome.coveredCount),
                        static_cast<long long>(warm.outcome.candidateCount),
                        cold.outcome.failureMessage ? qPrintable(QStringLiteral("  ") + *cold.outcome.failureMessage)
                                                    : "");
        }
    }
    // Maxima are guarded against an empty list, which happens when no query could be prepared. The
    // budget and target are printed text only, not checked.
    std::printf("median cold %.1f ms (max %.1f, budget 1200), median warm %.1f ms (max %.1f, target 30)\n",
                median(coldTimes), coldTimes.empty() ? 0 : *std::max_element(coldTimes.begin(), coldTimes.end()),
                median(warmTimes), warmTimes.empty() ? 0 : *std::max_element(warmTimes.begin(), warmTimes.end()));
    std::printf("median processor time: cold %.1f ms, warm %.1f ms\n", median(coldProcessor), median(warmProcessor));
    std::printf("load average at the end: %s\n", loadAverage().constData());
    // Cleared again so the vectors this run wrote are not left in the copy.
    store->clearEmbeddings();
    return 0;
}

}
