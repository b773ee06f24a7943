/*
 * Inserts one documents row with a fixed root path, fingerprint and times, and takes its id from
 * RETURNING. It then uses that id as the rowid for the optional full-text and page-map rows.
 */
#include "DocumentRowWriter.h"

DocumentRowWriter::DocumentRowWriter(const QString &databasePath)
    : m_connection(databasePath, false)
{
}

qint64 DocumentRowWriter::insert(const DocumentRow &row) const
{
    const QString fileName = row.path.section(u'/', -1);
    // The type is the text after the last dot of the name: /r/a has no dot and gets an empty type,
    // while b\s.Txt gets Txt.
    const QString fileType = row.fileType.value_or(fileName.contains(u'.') ? fileName.section(u'.', -1) : QString());
    const SQLiteBindable modifiedAt =
        row.modifiedAtText ? SQLiteBindable(*row.modifiedAtText) : SQLiteBindable(row.modifiedAt);
    const std::vector<SQLiteRow> inserted = m_connection.query(
        QStringLiteral("INSERT INTO documents (root_path, path, file_name, file_type, size, modified_at, fingerprint,\n"
                       "    parser_version, last_indexed_at, last_seen_at, extraction_status, error_message,\n"
                       "    pending_deep_ocr)\n"
                       "VALUES ('/', ?, ?, ?, ?, ?, 'fingerprint', ?, 0, 0, ?, ?, ?) RETURNING id;"),
        {row.path, fileName, fileType, row.size, modifiedAt, row.parserVersion, row.status, row.errorMessage,
         row.pendingDeepOCR ? 1 : 0});
    const qint64 id = inserted.front().int64(0);
    // Content goes into both full-text tables under the document's own id, so a row without
    // content has no full-text entry at all.
    if (row.content) {
        m_connection.query(
            QStringLiteral("INSERT INTO document_content_fts (rowid, content, file_name) VALUES (?, ?, ?);"),
            {id, *row.content, fileName});
        m_connection.query(QStringLiteral("INSERT INTO document_written_fts (rowid, c0, c1) VALUES (?, ?, ?);"),
                           {id, *row.content, fileName});
    }
    if (row.pageMap) {
        m_connection.query(QStringLiteral("INSERT INTO document_page_maps (document_id, map) VALUES (?, ?);"),
                           {id, *row.pageMap});
    }
    return id;
}
