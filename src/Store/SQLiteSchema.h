#pragma once

#include <QtGlobal>

#include <map>

class QString;
struct sqlite3;

// The index database's schema: creation, content versioning, the migrations from older
// versions and the online backup they start with. Runs on the write connection only,
// inside SQLiteConnection::openAndConfigure, before anyone else holds the connection.
// Every statement is idempotent ("IF NOT EXISTS" or a probe first), because all of it
// runs on every opening.
namespace SQLiteSchema {

inline constexpr int currentVersion = 6;
// Pre-migration backups older than this are deleted by the next migrating opening.
inline constexpr qint64 backupRetentionSeconds = 604800;

// Creates what is missing of the core schema and the mail tables, and records version 6
// for a new database, 1 for one that predates versioning.
void createSchema(sqlite3 *db);
void createMailSchema(sqlite3 *db);
// The content-version counter and the six triggers that raise it.
void createContentVersioning(sqlite3 *db);
// The full-text index of file names alone (document_name_fts), which holds for every row
// of document_content_fts its file_name column and nothing else, so that a search asking
// only about file names walks the names instead of every document's words. Created and
// filled from document_content_fts when missing.
void createDocumentNameIndex(sqlite3 *db);
// Fills the file-name index anew from document_content_fts, for code that wrote rows of
// that table without their names.
void refillDocumentNameIndex(sqlite3 *db);

// The index of the words as written (document_written_fts): for every row of
// document_content_fts, which of its columns hold each token, indexed under the token's
// text folded (case and diacritics), so that whether a document holds a typed word as
// written is a lookup instead of a read of its text. Its texts are document_content_fts's
// own (it reads them from that table's content table), so a row's tokens are taken out
// of it before that table's row changes. Created and filled when missing.
void createWrittenWordIndex(sqlite3 *db);
// Fills the index of written words anew from document_content_fts's rows.
void refillWrittenWordIndex(sqlite3 *db);

// Brings the database from its stored version to currentVersion: backup first, then one
// committed transaction per step. A newer version is refused and left untouched.
void runMigrations(sqlite3 *db, const QString &databasePath);

using MigrationStep = void (*)(sqlite3 *db);
// Target version to the step that reaches it from the version before.
const std::map<int, MigrationStep> &migrations();

// Copies the live database behind db into a new file at destinationPath with SQLite's
// online backup. Throws SQLiteError; a failed copy removes the file it created, while a
// file that was already there stays for its owner to deal with.
void backupDatabase(sqlite3 *db, const QString &destinationPath);

// Deletes the pre-migration backups of the database that are more than
// backupRetentionSeconds older than nowSeconds. Failures are ignored.
void deleteExpiredBackups(const QString &databasePath, qint64 nowSeconds);

}
