#include "Common/TemporaryFolder.h"
#include "RawDatabase.h"
#include "Store/SQLiteConnection.h"

#include <QDir>

#include <gtest/gtest.h>

namespace {

QStringList backupsIn(const TemporaryFolder &folder)
{
    return QDir(folder.path()).entryList({QStringLiteral("veltora.sqlite3.backup-*")}, QDir::Files);
}

TEST(SQLiteSchema, NewDatabaseGetsWholeSchemaAtVersionSixWithoutBackup)
{
    const TemporaryFolder folder;
    const QString path = folder.filePath(QStringLiteral("veltora.sqlite3"));
    {
        const SQLiteConnection connection(path, false);
    }
    const RawDatabase database(path);
    EXPECT_EQ(database.integer(QStringLiteral("SELECT version FROM schema_version;")), 6);
    EXPECT_EQ(database.integer(QStringLiteral("SELECT COUNT(*) FROM schema_version;")), 1);
    const QStringList names = database.texts(QStringLiteral("SELECT name FROM sqlite_master ORDER BY name;"));
    for (const char *name :
         {"index_roots", "documents", "document_content_fts", "document_content_vocab", "file_content_hashes",
          "document_page_maps", "mail_accounts", "mail_messages", "mail_content_fts", "schema_version",
          "search_content_version", "documents_root_path_index", "documents_last_seen_index",
          "documents_status_modified", "documents_duplicate_candidates", "documents_pending_ocr",
          "file_content_hashes_digest", "mail_messages_graph_id", "mail_messages_received",
          "invalidate_file_content_hash", "search_version_documents_INSERT", "search_version_documents_DELETE",
          "search_version_documents_update", "search_version_mail_messages_INSERT",
          "search_version_mail_messages_DELETE", "search_version_mail_update"})
        EXPECT_TRUE(names.contains(QString::fromUtf8(name))) << name;
    EXPECT_EQ(database.texts(QStringLiteral("PRAGMA journal_mode;")), QStringList{QStringLiteral("wal")});
    EXPECT_TRUE(backupsIn(folder).isEmpty());
}

}
