/*
 * Runs the vocabulary-cache rebuild as a coroutine. One background call opens the rebuild and
 * names the first bucket. Each turn of the loop then copies one bucket and learns the next, until
 * none is left. The count of copied terms is summed across those turns.
 */
#include "Store/VocabularyCacheRebuild.h"

#include "Store/SQLiteIndexStore.h"
#include "Store/VocabularyCacheBucket.h"
#include "Support/EventLoopYield.h"
#include "Support/WithBackgroundWork.h"

QCoro::Task<qint64> rebuildVocabularyCache(std::shared_ptr<SQLiteIndexStore> store, CancellationToken token)
{
    auto begin = withBackgroundWork([store] { return store->beginVocabularyCacheRebuild(); }, token);
    std::optional<QString> start = co_await begin;
    qint64 copied = 0;
    while (start) {
        token.throwIfCancelled();
        co_await yieldToEventLoop();
        // The lambda captures a copy of the bucket's start, so the background job never reads
        // `start`, which this loop overwrites.
        auto step = withBackgroundWork([store, from = *start] { return store->buildVocabularyCacheBucket(from); },
                                       token);
        const VocabularyCacheBucket bucket = co_await step;
        copied += bucket.insertedTerms;
        start = bucket.next;
    }
    co_return copied;
}
