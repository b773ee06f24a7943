#pragma once

#include <QMutex>
#include <QSet>
#include <QString>

#include <memory>

class SQLiteConnection;

// The one object through which the system reads and writes the index database. There is
// one instance per SQLite connection: the composition root holds the write store and two
// read-only stores (searches, the preview pane) over the same file. The write connection
// runs in WAL mode, so the readers see committed transactions whole while it writes.
//
// How the class is put together
// -----------------------------
// * Serialisation. Every public operation is synchronous and runs under m_mutex, so the
//   operations of one store never interleave. Main-thread code calls them through
//   withBackgroundWork (Support/WithBackgroundWork.h); the caller's cancellation token is
//   then the thread's current token, which SQLite's progress handler and the FTS5
//   functions read. A public operation begins with `const QMutexLocker locker(&m_mutex);`
//   and never calls another public operation (QMutex is not recursive): work shared by
//   several operations lives in private helpers, which assume the lock is held.
// * Statements. All SQL goes through m_connection (Store/SQLiteConnection.h): query()
//   with bindings, deadline and cancellation, scalarInt(), withTransaction(), and
//   SQLiteStatement (Store/SQLiteStatement.h) for the few operations that bind or step
//   themselves. Values are bound by SQLiteBindable's rules and read back as SQLiteRow.
//   Statements are prepared per call; nothing is cached. Helpers whose names end in
//   InTransaction expect a transaction that their caller opened; transactions never nest.
// * Errors. SQLiteError (Model/SQLiteError.h) for every failure, QueryBudgetExceeded for a
//   spent deadline, CancellationError passed through unchanged. Nothing is retried and no
//   error becomes an empty result.
// * Layout. The operations are declared below in one section per area, and each area is
//   implemented in its own file, SQLiteIndexStore<Area>.cpp. An area adds its operations
//   to its section, its private helpers and state to the private part under the same
//   heading, and its file to src/Store/CMakeLists.txt. Statement texts that several areas
//   share (filter conditions, sort clauses, result rows) live in their own small types in
//   src/Store rather than in this class.
class SQLiteIndexStore {
public:
    // ---- Construction and the database's files (SQLiteIndexStore.cpp) -----------------
    //
    // Opens databasePath. The write store creates the folder, consumes a pending rebuild
    // request (the old files are moved aside, the request becomes the restore
    // configuration), and replaces a corrupt database with a new one after moving the
    // damaged files aside. A read-only store only opens. Throws SQLiteError, PosixError or
    // JsonDecodingError; a store that fails to construct does not exist.
    SQLiteIndexStore(QString databasePath, bool readOnly);
    ~SQLiteIndexStore();
    SQLiteIndexStore(const SQLiteIndexStore &) = delete;
    SQLiteIndexStore &operator=(const SQLiteIndexStore &) = delete;

    // Fixed at construction; readable without taking the lock.
    const QString &databaseURL() const { return m_databaseURL; }
    bool isReadOnly() const { return m_readOnly; }

    // The canonical paths of the database and its "-wal", "-shm" and "-journal" files.
    QSet<QString> managedFilePaths() const;
    // Bytes used by the database, its side files, its pre-migration backups and the
    // files moved aside from it.
    qint64 databaseFootprintBytes() const;

    static QSet<QString> managedFilePaths(const QString &databasePath);
    // Never fails: what cannot be measured is left out.
    static qint64 databaseFootprintBytes(const QString &databasePath);
    // Moves the database and its side files to their own names + ".corrupt-" + seconds +
    // "-" + an upper-case UUID (one suffix for all), logging one line to the system log.
    // Throws PosixError for the first move that fails; files already moved stay moved.
    static void moveCorruptDatabaseAside(const QString &databasePath);
    // The rebuild request and the restore configuration beside the database.
    static QString rebuildRequestPath(const QString &databasePath);
    static QString restoreConfigurationPath(const QString &databasePath);

    // ---- Document counts (SQLiteIndexStore.cpp) ----------------------------------------
    qint64 indexedDocumentCount() const;
    qint64 failedDocumentCount() const;
    qint64 ignoredDocumentCount() const;

    // ---- Index roots (SQLiteIndexStoreRoots.cpp) ---------------------------------------

    // ---- Documents and persistence batches (SQLiteIndexStoreDocuments.cpp) -------------

    // ---- Listings, page maps and indexed-page preview (SQLiteIndexStoreListings.cpp) ---

    // ---- Full-text search and search membership (SQLiteIndexStoreSearch.cpp) ----------

    // ---- Ranked pages and snippets (SQLiteIndexStoreRanking.cpp) -----------------------

    // ---- Search fallbacks: file names, OCR misreadings, short names (SQLiteIndexStoreFallbacks.cpp)

    // ---- Deep OCR (SQLiteIndexStoreDeepOCR.cpp) ----------------------------------------

    // ---- Verified content and duplicates (SQLiteIndexStoreDuplicates.cpp) --------------

    // ---- Vocabulary and spelling (SQLiteIndexStoreVocabulary.cpp) ----------------------

    // ---- Embeddings (SQLiteIndexStoreEmbeddings.cpp) -----------------------------------

    // ---- Retired mail (SQLiteIndexStoreMail.cpp) ---------------------------------------

    // ---- Maintenance: rebuild requests, reset, compaction, backup (SQLiteIndexStoreMaintenance.cpp)

private:
    // ---- Construction and the database's files ----
    static std::unique_ptr<SQLiteConnection> openWriteConnection(const QString &databasePath);

    const QString m_databaseURL;
    const bool m_readOnly;
    // Serialises every public operation; see the comment at the top.
    mutable QMutex m_mutex;
    // Open for the store's whole life; closed when the store goes.
    std::unique_ptr<SQLiteConnection> m_connection;

    // ---- Full-text search ----

    // ---- Deep OCR ----
    // Whether the deep-OCR retry table is known to exist on this connection.
    bool m_ocrRetryTableReady = false;
};
