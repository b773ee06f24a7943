#include "Store/SQLiteIndexStore.h"

#include "Model/JsonCoding.h"
#include "Model/PathCanonicalizer.h"
#include "Model/PosixError.h"
#include "Store/DataFolderLock.h"
#include "Store/IndexRecoverySnapshot.h"
#include "Store/SQLiteConnection.h"
#include "Store/SQLiteReaderPool.h"
#include "Support/SystemLog.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QUuid>

#include <nlohmann/json.hpp>

#include <sqlite3.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <sys/stat.h>

namespace {

std::filesystem::path nativePath(const QString &path)
{
    return std::filesystem::path(path.toStdString());
}

bool exists(const QString &path)
{
    struct stat status;
    return ::lstat(QFile::encodeName(path).constData(), &status) == 0;
}

void moveFile(const QString &from, const QString &to)
{
    if (::rename(QFile::encodeName(from).constData(), QFile::encodeName(to).constData()) != 0)
        throw PosixError::fromErrno(errno);
}

void removeFileIfPresent(const QString &path)
{
    if (::unlink(QFile::encodeName(path).constData()) != 0 && errno != ENOENT)
        throw PosixError::fromErrno(errno);
}

QByteArray readWholeFile(const QString &path)
{
    std::ifstream stream(nativePath(path), std::ios::binary);
    if (!stream)
        throw PosixError::fromErrno(errno);
    std::string bytes((std::istreambuf_iterator<char>(stream)), std::istreambuf_iterator<char>());
    if (stream.bad())
        throw PosixError::fromErrno(errno);
    return QByteArray::fromStdString(bytes);
}

// The size of a file, or 0 when it cannot be measured; the footprint is a figure for the
// settings window, and one unreadable entry must not hide the rest.
qint64 sizeOf(const std::filesystem::path &path)
{
    std::error_code error;
    const std::uintmax_t size = std::filesystem::file_size(path, error);
    return error ? 0 : static_cast<qint64>(size);
}

// A data folder that cannot be made or used, named with what is in its way: errno alone
// ("Not a directory") says neither which folder nor what to do.
MaroviError dataFolderError(const QString &folder, int code)
{
    if (code == ENOTDIR || code == EEXIST) {
        QString blocking = folder;
        while (!exists(blocking) && QFileInfo(blocking).absolutePath() != blocking)
            blocking = QFileInfo(blocking).absolutePath();
        if (blocking == folder)
            return MaroviError(
                QStringLiteral("The data folder “%1” is a file, not a folder. Move the file away, then try again.")
                    .arg(folder));
        return MaroviError(QStringLiteral("The data folder “%1” cannot be made: “%2” is a file, not a folder. Move "
                                          "the file away, then try again.")
                               .arg(folder, blocking));
    }
    return MaroviError(QStringLiteral("The data folder “%1” cannot be made: %2.")
                           .arg(folder, PosixError::fromErrno(code).message()));
}

}

namespace {

std::pair<dev_t, ino_t> fileIdentity(const QString &path)
{
    struct stat status {};
    if (::stat(QFile::encodeName(path).constData(), &status) != 0)
        return {};
    return {status.st_dev, status.st_ino};
}

// The write connection. A file system that keeps flock but refuses record locks (an NFS mount
// that keeps flock on the client alone) lets the folder's lock through and fails SQLite's: its
// unix VFS reads ENOLCK as another process's lock and says "database is locked" once its
// busy time-out has passed, or fails the lock as an input or output error. Such a failure is
// named for what it is when the folder's file system refuses record locks.
std::unique_ptr<SQLiteConnection> openWriteConnectionIn(const QString &databasePath, const QString &folder)
{
    try {
        return std::make_unique<SQLiteConnection>(databasePath, false);
    } catch (const SQLiteError &error) {
        const int primary = error.code() & 0xff;
        const bool mayBeARefusedLock = error.kind() == SQLiteError::Kind::sqlite
                                       && (primary == SQLITE_BUSY || primary == SQLITE_IOERR);
        if (mayBeARefusedLock && DataFolderLock::refusesRecordLocks(folder))
            throw SQLiteError::message(DataFolderLock::noFileLocksMessage(folder));
        throw;
    }
}

} // namespace

SQLiteIndexStore::SQLiteIndexStore(QString databasePath, bool readOnly)
    : m_databaseURL(std::move(databasePath))
    , m_readOnly(readOnly)
{
    if (m_readOnly) {
        m_connection = std::make_unique<SQLiteConnection>(m_databaseURL, true);
        m_openedFile = fileIdentity(m_databaseURL);
    } else {
        m_connection = openWriteConnection(m_databaseURL, m_folderLock);
    }
}

QString SQLiteIndexStore::dataFolderLockNotice() const
{
    return m_folderLock ? m_folderLock->notice() : QString();
}

bool SQLiteIndexStore::reopenIfReplaced()
{
    if (!m_readOnly)
        return false;
    const QMutexLocker locker(&m_mutex);
    const std::pair<dev_t, ino_t> now = fileIdentity(m_databaseURL);
    if (now == m_openedFile && m_connection->handle())
        return false;
    m_connection->close();
    m_cachedSearchMembership.reset();
    m_ocrRetryTableReady = false;
    m_readers.reset();
    m_connection = std::make_unique<SQLiteConnection>(m_databaseURL, true);
    m_openedFile = now;
    return true;
}

SQLiteIndexStore::~SQLiteIndexStore() = default;

std::unique_ptr<SQLiteConnection> SQLiteIndexStore::openWriteConnection(const QString &databasePath,
                                                                        std::unique_ptr<DataFolderLock> &folderLock)
{
    const QString folder = QFileInfo(databasePath).absolutePath();
    std::error_code error;
    std::filesystem::create_directories(nativePath(folder), error);
    if (error)
        throw dataFolderError(folder, error.value());
    // Before anything in the folder changes: a second instance must not even consume the
    // rebuild request or move a database aside.
    folderLock = std::make_unique<DataFolderLock>(folder);

    const QString rebuildRequest = rebuildRequestPath(databasePath);
    if (exists(rebuildRequest)) {
        // Only checked, not used: a request that cannot be read back would leave the new
        // database without the configuration it promised, so nothing is moved.
        const QByteArray text = readWholeFile(rebuildRequest);
        const nlohmann::json json = JsonCoding::parse(text.toStdString(), QStringLiteral("the rebuild request"));
        json.get<IndexRecoverySnapshot>();
        moveCorruptDatabaseAside(databasePath);
        removeFileIfPresent(restoreConfigurationPath(databasePath));
        moveFile(rebuildRequest, restoreConfigurationPath(databasePath));
    }

    try {
        return openWriteConnectionIn(databasePath, folder);
    } catch (const SQLiteError &error) {
        if (!SQLiteConnection::isCorruptionError(error))
            throw;
    }
    moveCorruptDatabaseAside(databasePath);
    return openWriteConnectionIn(databasePath, folder);
}

QSet<QString> SQLiteIndexStore::managedFilePaths() const
{
    return managedFilePaths(m_databaseURL);
}

qint64 SQLiteIndexStore::databaseFootprintBytes() const
{
    return databaseFootprintBytes(m_databaseURL);
}

QSet<QString> SQLiteIndexStore::managedFilePaths(const QString &databasePath)
{
    const QString path = PathCanonicalizer::canonicalize(databasePath);
    return {path, path + QStringLiteral("-wal"), path + QStringLiteral("-shm"), path + QStringLiteral("-journal")};
}

qint64 SQLiteIndexStore::databaseFootprintBytes(const QString &databasePath)
{
    qint64 total = 0;
    for (const QString &path : managedFilePaths(databasePath)) {
        if (exists(path))
            total += sizeOf(nativePath(path));
    }

    const QFileInfo database(databasePath);
    const std::string name = database.fileName().toStdString();
    const std::string backupPrefix = name + ".backup-";
    std::error_code error;
    std::filesystem::directory_iterator entries(nativePath(database.absolutePath()), error);
    if (error)
        return total;
    for (const std::filesystem::directory_entry &entry : entries) {
        const std::string entryName = entry.path().filename().string();
        const bool isBackup = entryName.starts_with(backupPrefix);
        const bool isMovedAside = entryName.starts_with(name) && entryName.find(".corrupt-") != std::string::npos;
        if (isBackup || isMovedAside)
            total += sizeOf(entry.path());
    }
    return total;
}

void SQLiteIndexStore::moveCorruptDatabaseAside(const QString &databasePath)
{
    const QString suffix = QString::number(QDateTime::currentSecsSinceEpoch()) + u'-'
                           + QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
    writeSystemLog(QStringLiteral("Preserving damaged/replaced database at %1.corrupt-%2").arg(databasePath, suffix));
    // The database goes last. SQLite deletes a log or journal it finds beside a missing or
    // empty database file, so if the database went first, a crash before its log followed
    // would let the next opening throw away the last commits. This way every moment leaves
    // the log either beside its database or already under the name it is kept by.
    for (const QString &path : {databasePath + QStringLiteral("-wal"), databasePath + QStringLiteral("-shm"),
                                databasePath + QStringLiteral("-journal"), databasePath}) {
        if (exists(path))
            moveFile(path, path + QStringLiteral(".corrupt-") + suffix);
    }
}

QString SQLiteIndexStore::rebuildRequestPath(const QString &databasePath)
{
    return databasePath + QStringLiteral(".rebuild-request.json");
}

QString SQLiteIndexStore::restoreConfigurationPath(const QString &databasePath)
{
    return databasePath + QStringLiteral(".restore-configuration.json");
}

qint64 SQLiteIndexStore::indexedDocumentCount() const
{
    const QMutexLocker locker(&m_mutex);
    return m_connection->scalarInt(QStringLiteral("SELECT COUNT(*) FROM documents WHERE extraction_status = 'indexed';"));
}

qint64 SQLiteIndexStore::failedDocumentCount() const
{
    const QMutexLocker locker(&m_mutex);
    return m_connection->scalarInt(QStringLiteral("SELECT COUNT(*) FROM documents WHERE extraction_status = 'failed';"));
}

qint64 SQLiteIndexStore::ignoredDocumentCount() const
{
    const QMutexLocker locker(&m_mutex);
    return m_connection->scalarInt(QStringLiteral("SELECT COUNT(*) FROM documents WHERE extraction_status = 'ignored';"));
}

qint64 SQLiteIndexStore::skippedDocumentCount() const
{
    const QMutexLocker locker(&m_mutex);
    return m_connection->scalarInt(QStringLiteral("SELECT COUNT(*) FROM documents WHERE extraction_status = 'skipped';"));
}
