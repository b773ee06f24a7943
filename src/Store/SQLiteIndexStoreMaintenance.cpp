#include "Store/SQLiteIndexStore.h"

#include "Model/AppPreferences.h"
#include "Model/DocumentPageMap.h"
#include "Model/DocumentRecord.h"
#include "Model/IndexRoot.h"
#include "Model/JsonCoding.h"
#include "Model/MailAccount.h"
#include "Model/PosixError.h"
#include "Store/CompactionSpaceCheck.h"
#include "Store/DatabaseResetOutcome.h"
#include "Store/IndexRecoverySnapshot.h"
#include "Store/SQLiteConnection.h"
#include "Store/SQLiteSchema.h"
#include "Store/SQLiteTableRows.h"
#include "Support/SystemLog.h"

#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include <nlohmann/json.hpp>

#include <sqlite3.h>

#include <cerrno>
#include <fcntl.h>
#include <iterator>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// The rebuild request keeps at most this many ignored documents.
constexpr qint64 maximumIgnoredDocuments = 100000;

// Something a reset keeps, named for the log, and the tables that hold it with the
// condition on their rows, in an order in which they can be written back.
struct KeptPart {
    QString name;
    std::vector<std::pair<QString, QString>> tables;
};

std::vector<KeptPart> partsKeptByReset(bool keepingRoots)
{
    std::vector<KeptPart> parts;
    if (keepingRoots) {
        parts.push_back({QStringLiteral("the indexed locations"), {{QStringLiteral("index_roots"), QString()}}});
        parts.push_back({QStringLiteral("the ignored documents"),
                         {{QStringLiteral("documents"), QStringLiteral("extraction_status = 'ignored'")},
                          {QStringLiteral("document_content_fts"),
                           QStringLiteral("rowid IN (SELECT id FROM documents WHERE extraction_status = 'ignored')")}}});
    }
    parts.push_back({QStringLiteral("the retired mail"),
                     {{QStringLiteral("mail_accounts"), QString()},
                      {QStringLiteral("mail_messages"), QString()},
                      {QStringLiteral("mail_content_fts"), QString()}}});
    return parts;
}

// The sentence the shared online-backup copy gives when the copy itself fails; it is
// worded for the backup taken before a migration and means nothing to someone exporting.
const QLatin1String migrationBackupFailure("Database backup failed; migration cancelled");

// The whole file, or none when nothing is at the path.
std::optional<QByteArray> readFileIfPresent(const QString &path)
{
    QFile file(path);
    if (!file.exists())
        return std::nullopt;
    if (!file.open(QIODevice::ReadOnly))
        throw SQLiteError::message(
            QStringLiteral("The saved index configuration at %1 could not be read: %2.").arg(path, file.errorString()));
    return file.readAll();
}

void removeFile(const QString &path)
{
    if (::unlink(QFile::encodeName(path).constData()) != 0)
        throw PosixError::fromErrno(errno);
}

// Creates the empty backup file, readable and writable by its owner only: the copy holds
// the text of every indexed document. Creating it exclusively is also the test that no
// file, not even a dangling link, is in the way.
void createBackupFile(const QString &path)
{
    const int descriptor =
        ::open(QFile::encodeName(path).constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (descriptor < 0) {
        if (errno == EEXIST)
            throw SQLiteError::message(QStringLiteral("Choose a new backup file"));
        throw SQLiteError::sqlite(SQLITE_CANTOPEN, QStringLiteral("Unable to create database backup"));
    }
    // The umask may have taken the owner's write permission, which the copy needs.
    const bool privateMode = ::fchmod(descriptor, 0600) == 0;
    ::close(descriptor);
    if (!privateMode) {
        ::unlink(QFile::encodeName(path).constData());
        throw SQLiteError::sqlite(SQLITE_CANTOPEN, QStringLiteral("Unable to create database backup"));
    }
}

}

void SQLiteIndexStore::requestFileRebuild(const QList<IndexRoot> &roots, const QList<MailAccount> &accounts)
{
    const QMutexLocker locker(&m_mutex);
    const QString path = rebuildRequestPath(m_databaseURL);
    IndexRecoverySnapshot snapshot{.roots = roots, .accounts = accounts, .ignored = {}};
    // A rebuild is what a damaged database needs most, and damage often lies in the
    // documents; the locations matter more than the list of ignored files.
    try {
        snapshot.ignored = fetchDocumentsInState(QStringLiteral("ignored"), maximumIgnoredDocuments);
    } catch (const SQLiteError &error) {
        writeSystemLog(QStringLiteral("The rebuild request at %1 keeps no ignored documents, as they could not be "
                                      "read: %2")
                           .arg(path, error.message()));
    }
    writeRebuildRequest(snapshot);
}

void SQLiteIndexStore::requestFileRebuildOfStoredLocations()
{
    const QMutexLocker locker(&m_mutex);
    writeRebuildRequest(IndexRecoverySnapshot{
        .roots = fetchAllRoots(),
        .accounts = {},
        .ignored = fetchDocumentsInState(QStringLiteral("ignored"), maximumIgnoredDocuments)});
}

void SQLiteIndexStore::writeRebuildRequest(const IndexRecoverySnapshot &snapshot)
{
    const QString path = rebuildRequestPath(m_databaseURL);
    const std::string json = nlohmann::json(snapshot).dump();

    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)
        || file.write(json.data(), static_cast<qint64>(json.size())) != static_cast<qint64>(json.size())
        || !file.commit()) {
        throw SQLiteError::message(
            QStringLiteral("The rebuild request at %1 could not be saved: %2.").arg(path, file.errorString()));
    }
}

void SQLiteIndexStore::restoreRecoveryConfiguration()
{
    const QMutexLocker locker(&m_mutex);
    const QString path = restoreConfigurationPath(m_databaseURL);
    const std::optional<QByteArray> text = readFileIfPresent(path);
    if (!text)
        return;
    const nlohmann::json json = JsonCoding::parse(text->toStdString(), QStringLiteral("the restore configuration"));
    const IndexRecoverySnapshot snapshot = json.get<IndexRecoverySnapshot>();

    // Everything below is written with insert-or-update statements, so an attempt that
    // failed halfway is simply repeated in full by the next one.
    for (IndexRoot root : snapshot.roots) {
        root.lastScanAt.reset();
        root.lastEventID.reset();
        writeRoot(root);
    }
    for (MailAccount account : snapshot.accounts) {
        account.lastSyncAt.reset();
        account.syncStatus = MailSyncStatus::active;
        account.errorMessage.reset();
        account.deltaToken.reset();
        writeMailAccount(account);
    }
    for (DocumentRecord document : snapshot.ignored) {
        document.id.reset();
        m_connection->withTransaction(
            [&] { upsertInTransaction(document, QString(), std::nullopt, std::nullopt); });
    }

    removeFile(path);
    AppPreferences::defaults().removeValue(SQLiteConnection::corruptionFlagKey(m_databaseURL));
}

DatabaseResetOutcome SQLiteIndexStore::resetDatabase(bool keepingRoots)
{
    const QMutexLocker locker(&m_mutex);
    DatabaseResetOutcome outcome;
    try {
        ensureEmbeddingTable();
        m_connection->withTransaction([&] {
            if (keepingRoots) {
                deleteContentRows(
                    QStringLiteral("rowid IN (SELECT id FROM documents WHERE extraction_status != 'ignored')"), {});
                m_connection->query(QStringLiteral("DELETE FROM documents WHERE extraction_status != 'ignored';"));
            } else {
                m_connection->query(QStringLiteral("DELETE FROM document_content_fts;"));
                m_connection->query(QStringLiteral("DELETE FROM document_name_fts;"));
                m_connection->query(
                    QStringLiteral("INSERT INTO document_written_fts(document_written_fts) VALUES ('delete-all');"));
                m_connection->query(QStringLiteral("DELETE FROM documents;"));
            }
            m_connection->query(QStringLiteral("DELETE FROM document_embeddings;"));
            dropVocabularyCacheTablesInTransaction();
            if (keepingRoots)
                m_connection->query(QStringLiteral("UPDATE index_roots SET last_scan_at = NULL, last_event_id = NULL;"));
            else
                m_connection->query(QStringLiteral("DELETE FROM index_roots;"));
        });
    } catch (const SQLiteError &error) {
        // Rows cannot be deleted from a damaged table, as deleting them means reading
        // them; a new database is then the way to an empty index.
        if (!SQLiteConnection::isCorruptionError(error))
            throw;
        replaceDamagedDatabase(keepingRoots);
        outcome.replacedDamagedDatabase = true;
    }

    try {
        compact();
    } catch (const SQLiteError &error) {
        outcome.compactionFailure = error;
    }
    return outcome;
}

void SQLiteIndexStore::replaceDamagedDatabase(bool keepingRoots)
{
    const auto couldNotKeep = [&](const QString &what, const SQLiteError &error) {
        writeSystemLog(QStringLiteral("The reset of the damaged database at %1 could not keep %2: %3")
                           .arg(m_databaseURL, what, error.message()));
    };

    // Each part is kept whole or not at all: messages without their account, say, could
    // not be written back.
    std::vector<SQLiteTableRows> kept;
    for (const KeptPart &part : partsKeptByReset(keepingRoots)) {
        try {
            std::vector<SQLiteTableRows> tables;
            for (const auto &[table, condition] : part.tables)
                tables.push_back(SQLiteTableRows::read(*m_connection, table, condition));
            std::move(tables.begin(), tables.end(), std::back_inserter(kept));
        } catch (const SQLiteError &error) {
            couldNotKeep(part.name, error);
        }
    }
    std::optional<qint64> contentVersion;
    try {
        contentVersion = m_connection->scalarInt(QStringLiteral("SELECT version FROM search_content_version;"));
    } catch (const SQLiteError &error) {
        couldNotKeep(QStringLiteral("the search content version"), error);
    }

    // The damaged files stay beside the new ones for whoever wants to recover more from
    // them. Should moving them or creating the new database fail, the connection stays
    // closed rather than reopening a half-moved set; the next start of the store sorts
    // out what is left.
    m_connection->close();
    m_cachedSearchMembership.reset();
    m_ocrRetryTableReady = false;
    moveCorruptDatabaseAside(m_databaseURL);
    m_connection = std::make_unique<SQLiteConnection>(m_databaseURL, false);

    m_connection->withTransaction([&] {
        for (const SQLiteTableRows &rows : kept)
            rows.write(*m_connection);
        // The kept full-text rows were written back without the indexes of their names and
        // of their words as written.
        SQLiteSchema::refillDocumentNameIndex(m_connection->handle());
        SQLiteSchema::refillWrittenWordIndex(m_connection->handle());
        if (keepingRoots)
            m_connection->query(QStringLiteral("UPDATE index_roots SET last_scan_at = NULL, last_event_id = NULL;"));
        // Whoever remembers a version compares it to tell whether what it holds is
        // current, so the version only ever grows, across databases too.
        if (contentVersion)
            m_connection->query(QStringLiteral("UPDATE search_content_version SET version = version + ?;"),
                                {*contentVersion + 1});
    });
}

void SQLiteIndexStore::compactDatabase()
{
    const QMutexLocker locker(&m_mutex);
    compact();
}

void SQLiteIndexStore::compact()
{
    // SQLite answers busy = 1 when a reader kept the log from being emptied within the
    // busy time-out; vacuuming then would only grow the log further.
    const std::vector<SQLiteRow> checkpoint = m_connection->query(QStringLiteral("PRAGMA wal_checkpoint(TRUNCATE);"));
    const qint64 *busy = checkpoint.empty() || checkpoint.front().values.empty()
                             ? nullptr
                             : std::get_if<qint64>(&checkpoint.front().values.front());
    if (!busy || *busy != 0) {
        throw SQLiteError::message(
            QStringLiteral("The database is busy. Finish active searches and try compacting again."));
    }

    const std::optional<qint64> available =
        CompactionSpaceCheck::availableBytes(QFileInfo(m_databaseURL).absolutePath());
    if (!CompactionSpaceCheck::hasRoom(available, databaseFootprintBytes(m_databaseURL))) {
        throw SQLiteError::message(
            QStringLiteral("There is not enough free disk space to compact the database safely."));
    }

    m_connection->query(QStringLiteral("INSERT INTO document_content_fts(document_content_fts) VALUES ('optimize');"));
    m_connection->query(QStringLiteral("INSERT INTO document_name_fts(document_name_fts) VALUES ('optimize');"));
    m_connection->query(QStringLiteral("INSERT INTO document_written_fts(document_written_fts) VALUES ('optimize');"));
    m_connection->query(QStringLiteral("INSERT INTO mail_content_fts(mail_content_fts) VALUES ('optimize');"));
    m_connection->query(QStringLiteral("VACUUM;"));
    // In WAL mode VACUUM writes the smaller database into the log, beside the old file;
    // only a checkpoint moves it into the file and gives the space back. A reader that
    // arrived in the meantime merely postpones that to a later checkpoint, so a busy
    // answer here is no failure.
    m_connection->query(QStringLiteral("PRAGMA wal_checkpoint(TRUNCATE);"));
}

void SQLiteIndexStore::exportBackup(const QString &destinationPath)
{
    const QMutexLocker locker(&m_mutex);
    if (!m_connection->handle())
        throw SQLiteError::message(QStringLiteral("Database not initialized"));
    createBackupFile(destinationPath);
    try {
        SQLiteSchema::backupDatabase(m_connection->handle(), destinationPath);
    } catch (const SQLiteError &error) {
        // A half-written copy looks like a backup and is not one.
        const bool removed = ::unlink(QFile::encodeName(destinationPath).constData()) == 0;
        if (error.message() != migrationBackupFailure)
            throw;
        throw SQLiteError::sqlite(
            error.code(),
            removed ? QStringLiteral("The database backup could not be completed; the incomplete copy was removed.")
                    : QStringLiteral("The database backup could not be completed. Delete the incomplete copy at %1.")
                          .arg(destinationPath));
    }
}

void SQLiteIndexStore::invalidateDocumentParsers()
{
    const QMutexLocker locker(&m_mutex);
    m_connection->query(
        QStringLiteral("UPDATE documents SET parser_version = '' WHERE extraction_status != 'ignored';"));
}
