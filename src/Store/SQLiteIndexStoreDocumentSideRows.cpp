/*
 * Stores two per-document facts that sit beside the main documents row: the pending deep-OCR flag,
 * and the verified content digest in file_content_hashes. setPendingDeepOCR takes the store mutex
 * and hands off to storePendingDeepOCR. Code that already holds the mutex inside a transaction
 * calls storePendingDeepOCR directly. saveVerifiedFileContent keeps at most one hash row per
 * document, keyed by document_id, and replaces it on conflict.
 */
#include "Store/SQLiteIndexStore.h"

#include "Model/DocumentRecord.h"
#include "Model/VerifiedFileContent.h"
#include "Store/SQLiteConnection.h"
#include "Store/SameRevision.h"

#include <nlohmann/json.hpp>

void SQLiteIndexStore::setPendingDeepOCR(bool pending, qint64 forDocumentID)
{
    const QMutexLocker locker(&m_mutex);
    storePendingDeepOCR(pending, forDocumentID);
}

// Takes no lock of its own. The caller must already hold m_mutex, as upsertInTransaction does when
// apply calls it.
void SQLiteIndexStore::storePendingDeepOCR(bool pending, qint64 documentID)
{
    m_connection->query(QStringLiteral("UPDATE documents SET pending_deep_ocr = ? WHERE id = ?;"),
                        {pending ? 1 : 0, documentID});
}

void SQLiteIndexStore::saveVerifiedFileContent(const VerifiedFileContent &content, const DocumentRecord &document,
                                               bool textVerified)
{
    // Nothing is written for a record without an id, or for content hashed from a different
    // revision of the record. The revision column holds the whole content serialized as JSON,
    // which currentVerifiedFileContent later parses back.
    if (!document.id || !isSameRevision(content, document))
        return;
    const std::string revision = nlohmann::json(content).dump();
    m_connection->query(
        QStringLiteral("INSERT INTO file_content_hashes(document_id, content_hash, file_type, indexed_at, "
                       "parser_version, revision, text_verified)\n"
                       "VALUES (?, ?, ?, ?, ?, ?, ?)\n"
                       "ON CONFLICT(document_id) DO UPDATE SET content_hash = excluded.content_hash,\n"
                       "    file_type = excluded.file_type, indexed_at = excluded.indexed_at,\n"
                       "    parser_version = excluded.parser_version, revision = excluded.revision, "
                       "text_verified = excluded.text_verified;"),
        {*document.id, content.digest, document.fileType.toLower(), document.lastIndexedAt, document.parserVersion,
         QString::fromStdString(revision), textVerified ? 1 : 0});
}
