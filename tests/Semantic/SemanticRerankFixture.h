#pragma once

#include "Common/TemporaryFolder.h"
#include "ScriptedEmbeddingProvider.h"
#include "Support/AwaitInEventLoop.h"
#include "Support/ManualWakes.h"

#include "App/Semantic/SemanticReranker.h"
#include "Model/DocumentEmbedding.h"
#include "Model/DocumentRecord.h"
#include "Model/IndexPersistenceOperation.h"
#include "Model/IndexedDocumentMutation.h"
#include "Query/SemanticChunker.h"
#include "Store/SQLiteIndexStore.h"

#include <gtest/gtest.h>

#include <deque>
#include <memory>

// A re-ranker over a real index whose documents go in through the store's batch API, a
// scripted provider, and the budget's clock in the test's hands: the clock reads the
// times the test lists, and every deadline waits for the test to fire it.
class SemanticRerankFixture : public ::testing::Test {
protected:
    SemanticRerankFixture()
        : m_store(std::make_shared<SQLiteIndexStore>(m_folder.filePath(QStringLiteral("index.sqlite3")), false))
    {
    }

    ~SemanticRerankFixture() override
    {
        m_provider->release();
        m_wakes.fireAll();
        settleBackgroundWork();
    }

    struct Document {
        QString name;
        QString text;
    };

    // Stores the documents in one batch and returns them as keyword results in the given
    // order, ranked -100, -99, and so on.
    QList<SearchResult> storeDocuments(const QList<Document> &documents)
    {
        QList<IndexPersistenceOperation> operations;
        for (const Document &document : documents) {
            IndexedDocumentMutation mutation;
            mutation.document.rootPath = QStringLiteral("/home/anna");
            mutation.document.path = QStringLiteral("/home/anna/") + document.name;
            mutation.document.fileName = document.name;
            mutation.document.fileType = QStringLiteral("TXT");
            mutation.document.size = 100;
            mutation.document.modifiedAt = 1'700'000'000;
            mutation.document.fingerprint = QStringLiteral("fingerprint");
            mutation.document.parserVersion = QStringLiteral("plain-v1");
            mutation.document.lastIndexedAt = 1'700'000'000;
            mutation.document.lastSeenAt = 1'700'000'000;
            mutation.text = document.text;
            operations.append(IndexPersistenceOperation::upsert(std::move(mutation)));
        }
        m_store->apply(operations);
        QList<SearchResult> results;
        for (const Document &document : documents) {
            const DocumentRecord stored = *m_store->fetchDocument(QStringLiteral("/home/anna/") + document.name);
            SearchResult result;
            result.id = *stored.id;
            result.path = stored.path;
            result.fileName = stored.fileName;
            result.fileType = stored.fileType;
            result.rank = -100.0 + double(results.size());
            results.append(result);
        }
        return results;
    }

    // Stores vector for every passage of text, as a re-rank by provider would have.
    void storeVectors(qint64 documentID, const QString &text, const std::vector<float> &vector,
                      const QString &identifier)
    {
        QList<DocumentEmbedding> embeddings;
        const QStringList passages = SemanticChunker::chunks(text);
        for (qsizetype i = 0; i < passages.size(); ++i)
            embeddings.append({documentID, i, SemanticChunker::textHash(passages[i]), vector});
        m_store->upsertEmbeddings(embeddings, identifier);
    }

    SemanticReranker reranker()
    {
        SemanticReranker reranker;
        reranker.store = m_store;
        reranker.clock.now = [this] {
            if (m_clockReadings.size() > 1) {
                const std::chrono::nanoseconds reading = m_clockReadings.front();
                m_clockReadings.pop_front();
                return BootClock::time_point(reading);
            }
            return BootClock::time_point(m_clockReadings.front());
        };
        reranker.clock.sleep = m_wakes.sleep();
        return reranker;
    }

    SemanticRerankOutcome rerank(const QString &query, const QList<SearchResult> &results)
    {
        return awaitInEventLoop(reranker().rerank(query, results, m_provider, CancellationToken()));
    }

    static QStringList names(const QList<SearchResult> &results)
    {
        QStringList names;
        for (const SearchResult &result : results)
            names.append(result.fileName);
        return names;
    }

    // A text of about `length` characters whose every passage carries the weight.
    static QString weighted(int weight, qsizetype length = 60)
    {
        const QString sentence = QStringLiteral("Clause weight %1 of the lease. ").arg(weight);
        QString text;
        while (text.size() < length)
            text += sentence;
        return text;
    }

    TemporaryFolder m_folder;
    std::shared_ptr<SQLiteIndexStore> m_store;
    std::shared_ptr<ScriptedEmbeddingProvider> m_provider = std::make_shared<ScriptedEmbeddingProvider>();
    ManualWakes m_wakes;
    // The clock reads these in turn and then stays at the last.
    std::deque<std::chrono::nanoseconds> m_clockReadings {std::chrono::seconds(100)};
};
