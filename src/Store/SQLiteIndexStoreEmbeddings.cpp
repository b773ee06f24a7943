/*
 * Keeps per-chunk embedding vectors in a document_embeddings table keyed by document id, chunk
 * index and provider. Every public method first takes the store mutex and then calls
 * ensureEmbeddingTable, so the table exists whatever order callers use. Vectors pass through
 * EmbeddingVectorCodec as blobs on the way in and out. Fetches read ids in batches and group the
 * rows by document. Writes replace any row with the same key, and cleanup either drops rows whose
 * document is gone or empties the table.
 */
#include "Store/SQLiteIndexStore.h"

#include "Model/Chunked.h"
#include "Model/DocumentEmbedding.h"
#include "Model/EmbeddingVectorCodec.h"
#include "Store/SQLiteConnection.h"
#include "Store/SQLiteStatement.h"

#include <sqlite3.h>

#include <chrono>

namespace {

// Caps the ids in one IN list; with the provider also bound, a statement takes at most 201
// parameters. For example, 450 ids run as three statements of 200, 200 and 50.
constexpr qsizetype idsPerStatement = 200;

// Fractional wall-clock seconds since the epoch, the unit stored in created_at.
double secondsSince1970()
{
    using namespace std::chrono;
    return duration<double>(system_clock::now().time_since_epoch()).count();
}

} // namespace

// IF NOT EXISTS makes repeated calls harmless, and every method here calls it under the mutex
// before touching the table. The primary key allows one row per document, chunk and provider,
// which the upsert's ON CONFLICT target depends on.
void SQLiteIndexStore::ensureEmbeddingTable() const
{
    m_connection->query(QStringLiteral("CREATE TABLE IF NOT EXISTS document_embeddings (\n"
                                       "    document_id INTEGER NOT NULL,\n"
                                       "    chunk_index INTEGER NOT NULL,\n"
                                       "    provider TEXT NOT NULL,\n"
                                       "    text_hash TEXT NOT NULL,\n"
                                       "    vector BLOB NOT NULL,\n"
                                       "    created_at REAL NOT NULL,\n"
                                       "    PRIMARY KEY (document_id, chunk_index, provider)\n"
                                       ");"));
}

// Maps each requested document that has rows for this provider to its embeddings. Documents with
// no rows are absent from the hash. An empty id list returns at once, before the table is even
// created.
QHash<qint64, QList<DocumentEmbedding>> SQLiteIndexStore::fetchEmbeddings(const QList<qint64> &documentIDs,
                                                                          const QString &provider)
{
    const QMutexLocker locker(&m_mutex);
    QHash<qint64, QList<DocumentEmbedding>> embeddings;
    if (documentIDs.isEmpty())
        return embeddings;
    ensureEmbeddingTable();

    for (const QList<qint64> &chunk : chunked(documentIDs, idsPerStatement)) {
        QStringList placeholders(chunk.size(), QStringLiteral("?"));
        // The provider is bound first, matching the first ? in the WHERE clause, followed by the
        // chunk's ids in order for the IN list.
        std::vector<SQLiteBindable> bindings{provider};
        bindings.insert(bindings.end(), chunk.begin(), chunk.end());
        const QString sql = QStringLiteral("SELECT document_id, chunk_index, text_hash, vector\n"
                                           "FROM document_embeddings\n"
                                           "WHERE provider = ? AND document_id IN (")
                            + placeholders.join(QStringLiteral(", "))
                            + QStringLiteral(")\nORDER BY document_id, chunk_index;");
        // Rows come back ordered by document and then chunk, so appending builds each document's
        // list in ascending chunk_index.
        for (const SQLiteRow &row : m_connection->query(sql, bindings)) {
            // A row that is too short, or that has a column of an unexpected type, is skipped
            // rather than failing the whole fetch.
            if (row.values.size() < 4)
                continue;
            const auto *documentID = std::get_if<qint64>(&row.values[0]);
            const auto *chunkIndex = std::get_if<qint64>(&row.values[1]);
            const auto *textHash = std::get_if<QString>(&row.values[2]);
            const auto *blob = std::get_if<QByteArray>(&row.values[3]);
            if (!documentID || !chunkIndex || !textHash || !blob)
                continue;
            embeddings[*documentID].append(
                DocumentEmbedding{*documentID, *chunkIndex, *textHash, EmbeddingVectorCodec::vector(*blob)});
        }
    }
    return embeddings;
}

// An empty list returns before any table work. Otherwise each embedding is inserted for the given
// provider, and an existing row with the same key takes the new hash, vector and time.
void SQLiteIndexStore::upsertEmbeddings(const QList<DocumentEmbedding> &embeddings, const QString &provider)
{
    const QMutexLocker locker(&m_mutex);
    if (embeddings.isEmpty())
        return;
    ensureEmbeddingTable();
    // One time for the whole batch, so that rows written together read as written together.
    const double now = secondsSince1970();
    // All inserts for the batch run inside one transaction on the connection.
    m_connection->withTransaction([&] {
        for (const DocumentEmbedding &embedding : embeddings) {
            m_connection->query(
                QStringLiteral("INSERT INTO document_embeddings (document_id, chunk_index, provider, text_hash, "
                               "vector, created_at)\n"
                               "VALUES (?, ?, ?, ?, ?, ?)\n"
                               "ON CONFLICT(document_id, chunk_index, provider) DO UPDATE SET\n"
                               "    text_hash = excluded.text_hash,\n"
                               "    vector = excluded.vector,\n"
                               "    created_at = excluded.created_at;"),
                {embedding.documentID, embedding.chunkIndex, provider, embedding.textHash,
                 EmbeddingVectorCodec::blob(embedding.vector), now});
        }
    });
}

// Returns the number of rows removed. It is read with sqlite3_changes64 right after the DELETE,
// while the held mutex keeps other statements on this connection from running in between.
qint64 SQLiteIndexStore::deleteOrphanedEmbeddings()
{
    const QMutexLocker locker(&m_mutex);
    ensureEmbeddingTable();
    SQLiteStatement statement(*m_connection, QStringLiteral("DELETE FROM document_embeddings WHERE document_id NOT "
                                                            "IN (SELECT id FROM documents);"));
    statement.run();
    return sqlite3_changes64(m_connection->handle());
}

qint64 SQLiteIndexStore::embeddingCount()
{
    const QMutexLocker locker(&m_mutex);
    ensureEmbeddingTable();
    return m_connection->scalarInt(QStringLiteral("SELECT COUNT(*) FROM document_embeddings;"));
}

// Removes every provider's embeddings; the table itself stays.
void SQLiteIndexStore::clearEmbeddings()
{
    const QMutexLocker locker(&m_mutex);
    ensureEmbeddingTable();
    m_connection->query(QStringLiteral("DELETE FROM document_embeddings;"));
}
