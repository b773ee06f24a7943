#pragma once

#include "App/Semantic/PendingEmbeddingChunk.h"
#include "App/Semantic/SemanticRerankOutcome.h"
#include "Model/DocumentEmbedding.h"
#include "Model/SearchResult.h"
#include "Support/BootClock.h"
#include "Support/CancellationToken.h"
#include "Support/WithDeadline.h"

#include <qcoro/qcorotask.h>

#include <QList>
#include <QSet>
#include <QString>

#include <chrono>
#include <functional>
#include <memory>
#include <utility>

class EmbeddingProviding;
class SQLiteIndexStore;

// Re-orders the leading results of a Boolean search by meaning. The beginning of each
// document's text is cut into passages (SemanticChunker), the query and every passage
// without a usable stored vector are embedded within a time budget, a document scores by
// its best passage, and the keyword and meaning orders are merged by reciprocal-rank
// fusion. Passage vectors are stored per provider identifier, document, passage and text
// hash, so a repeated search over the same documents only embeds its query; passages that
// missed the budget come back for the warm-up.
//
// A value without state between calls: each task works on its own copy, and a call keeps
// its own copy alive while it runs. Calls run on the calling thread's event loop; store
// reads and writes go to background work and provider calls are awaited, so the thread is
// never blocked. The budget covers only the embeddings, measured on `clock`; a late
// provider call is cancelled and left unawaited, so it never holds the caller past the
// budget.
class SemanticReranker {
public:
    // Where the budget's time comes from: the system's boot clock and sleeps, or a test's.
    struct Clock {
        std::function<BootClock::time_point()> now = &BootClock::now;
        // Empty: sleepFor.
        DeadlineSleep sleep;
    };

    // Reads texts and stored vectors; stores new vectors.
    std::shared_ptr<SQLiteIndexStore> store;
    qsizetype topN = 48;
    std::chrono::nanoseconds timeBudget = std::chrono::milliseconds(1200);
    // Most passages handed back for warming, and most passages one warm-up embeds.
    qsizetype warmCap = 200;
    qsizetype embedBatchSize = 16;
    // Characters of a document's text read for its passages.
    qint64 chunkingContentLimit = 16'000;
    qsizetype contentReadBatchSize = 4;
    Clock clock;

    // Never fails: errors, a spent budget and cancellation all become outcomes. query is
    // the search's query text (without search operators); results are the file results in
    // relevance order. A cancelled re-rank returns early where it notices, with the input
    // order; its outcome is meant to be dropped.
    QCoro::Task<SemanticRerankOutcome> rerank(QString query, QList<SearchResult> results,
                                              std::shared_ptr<EmbeddingProviding> provider,
                                              CancellationToken token) const;

    // Embeds and stores the first warmCap of chunks, embedBatchSize at a time and without a
    // time limit, until a batch fails or token is cancelled; a passage without a usable
    // vector is left out and the rest go on. Never fails.
    QCoro::Task<void> warmCache(QList<PendingEmbeddingChunk> chunks, std::shared_ptr<EmbeddingProviding> provider,
                                CancellationToken token) const;

    // The same results in the same order, their ranks handed out by position: the present
    // ranks ascending, then one above the largest for each further row. Lower ranks are
    // better everywhere, so re-ordered file rows keep ranks that agree with their places
    // and mail rows merged by rank fall between them consistently. The OCR-match
    // expression is cleared, since a moved row no longer shows the store's OCR match.
    static QList<SearchResult> reassigningRanksPositionally(const QList<SearchResult> &results);

private:
    static QCoro::Task<SemanticRerankOutcome> run(SemanticReranker self, QString query, QList<SearchResult> results,
                                                  std::shared_ptr<EmbeddingProviding> provider,
                                                  CancellationToken token);
    static QCoro::Task<void> warm(SemanticReranker self, QList<PendingEmbeddingChunk> chunks,
                                  std::shared_ptr<EmbeddingProviding> provider, CancellationToken token);
    // What the provider answered for pending passages before budget ran out, a batch failed
    // or token was cancelled.
    struct BatchAnswers {
        // The usable vectors.
        QList<DocumentEmbedding> vectors;
        // The document id and passage index of each passage the provider has no vector for
        // (it answered with an empty one).
        QSet<std::pair<qint64, qint64>> declined;
    };
    static QCoro::Task<BatchAnswers> embedBatches(SemanticReranker self, QList<PendingEmbeddingChunk> pending,
                                                  std::shared_ptr<EmbeddingProviding> provider,
                                                  std::chrono::nanoseconds budget, CancellationToken token);
};
