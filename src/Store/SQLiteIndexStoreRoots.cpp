/*
 * Stores the indexed roots in the index_roots table and keeps the documents table consistent when
 * a root is moved or removed. The public methods take m_mutex and then call the private helpers
 * fetchRoot, fetchAllRoots, writeRoot and makeIndexRoot, which take no lock themselves and are
 * only called here with it held. Each root row is keyed by its id written as uppercase unbraced
 * UUID text, and event ids are kept as decimal text that is parsed back strictly. relocateRoot and
 * deleteRoot do their reads and writes inside one connection transaction, so documents and roots
 * change together.
 */
#include "Store/SQLiteIndexStore.h"

#include "Model/IndexRoot.h"
#include "Model/PathCanonicalizer.h"
#include "Store/SQLiteConnection.h"
#include "Store/SQLitePathPattern.h"

#include <algorithm>
#include <charconv>

namespace {

// makeIndexRoot reads values by position in this list: 0 id, 1 path, 2 mode, 3 last_scan_at, 4
// last_event_id. The trailing space lets a WHERE or ORDER BY clause be appended directly.
const QString rootColumns = QStringLiteral("SELECT id, path, mode, last_scan_at, last_event_id FROM index_roots ");

QString uuidText(const QUuid &id)
{
    // Every lookup and write goes through this form, so ids match as plain text. It is also the
    // 36-character form that makeIndexRoot accepts when it reads a row back.
    return id.toString(QUuid::WithoutBraces).toUpper();
}

// Event ids are unsigned 64-bit, beyond SQLite's signed INTEGER, so they are stored as
// decimal text.
QString eventIDText(quint64 eventID)
{
    // The largest quint64 has 20 decimal digits, so 24 characters always fit. to_chars writes no
    // terminator, so the length comes from result.ptr.
    char digits[24];
    const std::to_chars_result result = std::to_chars(std::begin(digits), std::end(digits), eventID);
    return QString::fromLatin1(digits, result.ptr - digits);
}

std::optional<quint64> parseEventID(const QString &text)
{
    // A character beyond Latin-1 becomes "?", which is no digit.
    const QByteArray digits = text.toLatin1();
    quint64 eventID = 0;
    const char *end = digits.constData() + digits.size();
    const std::from_chars_result result = std::from_chars(digits.constData(), end, eventID);
    // Refuses empty text, a value too large for 64 bits and any trailing character. For example,
    // "12a" stops parsing at 'a', so ptr is not end and the result is nullopt. from_chars also
    // takes no sign or leading space for an unsigned type.
    if (digits.isEmpty() || result.ec != std::errc() || result.ptr != end)
        return std::nullopt;
    return eventID;
}

SQLiteError corruptRootRow()
{
    return SQLiteError::message(QStringLiteral("Corrupt index root row"));
}

}

QList<IndexRoot> SQLiteIndexStore::fetchRoots() const
{
    const QMutexLocker locker(&m_mutex);
    return fetchAllRoots();
}

void SQLiteIndexStore::upsertRoot(const IndexRoot &root)
{
    const QMutexLocker locker(&m_mutex);
    writeRoot(root);
}

IndexRoot SQLiteIndexStore::relocateRoot(const QUuid &id, const QString &to)
{
    const QMutexLocker locker(&m_mutex);
    // The path is checked before any transaction opens, so a bad target writes nothing.
    if (!to.startsWith(u'/') || to.contains(QChar(u'\0')))
        throw SQLiteError::message(QStringLiteral("The new indexed location must be an absolute filesystem path"));
    const QString newPath = PathCanonicalizer::canonicalize(to);
    return m_connection->withTransaction([&] {
        std::optional<IndexRoot> root = fetchRoot(id);
        if (!root)
            throw SQLiteError::message(QStringLiteral("The indexed location no longer exists"));
        // Moving a root to its current canonical path returns the stored root unchanged, keeping
        // its last scan time and event id.
        if (root->path == newPath)
            return *root;
        const QString oldPath = root->path;
        const QString oldPrefix = SQLitePathPattern::folderPrefix(oldPath);
        const QString newPrefix = SQLitePathPattern::folderPrefix(newPath);

        // Paths are rewritten by cutting off the old prefix; a document that does not
        // start with it would come out as a wrong path, so nothing moves at all.
        const std::vector<SQLiteRow> strays = m_connection->query(QStringLiteral("SELECT id FROM documents\n"
                                                                                 "WHERE root_path = ? AND path != ?\n"
                                                                                 "  AND substr(path, 1, length(?)) != ?\n"
                                                                                 "LIMIT 1;"),
                                                                  {oldPath, oldPath, oldPrefix, oldPrefix});
        // One stray row is enough to cancel, and the check runs before any write. The root's own
        // path row is exempt because the CASE below rewrites it as a whole.
        if (!strays.empty()) {
            throw SQLiteError::message(
                QStringLiteral("An indexed file is outside its saved root; relocation was cancelled"));
        }

        root->path = newPath;
        // The stored scan time and event id belong to the old location, so they are cleared before
        // the root is written back.
        root->lastScanAt.reset();
        root->lastEventID.reset();
        writeRoot(*root);
        // SQLite substr is 1-based, so substr(path, length(oldPrefix) + 1) keeps everything after
        // the old prefix. A document at oldPrefix + "x/y" becomes newPrefix + "x/y", and a row
        // whose path equals the old root becomes newPath.
        m_connection->query(QStringLiteral("UPDATE documents\n"
                                           "SET root_path = ?,\n"
                                           "    path = CASE WHEN path = ? THEN ?\n"
                                           "                ELSE ? || substr(path, length(?) + 1) END\n"
                                           "WHERE root_path = ?;"),
                            {newPath, oldPath, newPath, newPrefix, oldPrefix, oldPath});
        return *root;
    });
}

void SQLiteIndexStore::deleteRoot(const QUuid &id)
{
    const QMutexLocker locker(&m_mutex);
    // An unknown id returns without opening a transaction or writing anything.
    const std::optional<IndexRoot> removed = fetchRoot(id);
    if (!removed)
        return;
    m_connection->withTransaction([&] {
        QList<IndexRoot> remaining = fetchAllRoots();
        // The root being deleted is dropped from the list so it cannot reclaim its own documents.
        remaining.removeIf([&](const IndexRoot &root) { return root.id == id; });
        // Longest paths first, so that each document goes to the most specific root that
        // still contains it before a wider one can claim it.
        std::stable_sort(remaining.begin(), remaining.end(), [](const IndexRoot &left, const IndexRoot &right) {
            // stable_sort keeps fetchAllRoots' order among paths of equal length. Example: with
            // "/Users" and "/Users/me/Docs" remaining, Docs runs first and takes
            // "/Users/me/Docs/a.pdf". That row no longer has the removed root_path, so "/Users"
            // can no longer match it.
            return left.path.size() > right.path.size();
        });
        for (const IndexRoot &root : remaining) {
            // A root claims the document at its own path or any path matching its below() GLOB
            // pattern, but only rows still under the removed root.
            m_connection->query(QStringLiteral("UPDATE documents SET root_path = ? WHERE root_path = ? AND (path = ? "
                                               "OR path GLOB ?);"),
                                {root.path, removed->path, root.path, SQLitePathPattern::below(root.path)});
        }
        // Content rows must go first, because their ids are selected from documents; deleting the
        // documents first would leave this subquery empty.
        deleteContentRows(QStringLiteral("rowid IN (SELECT id FROM documents WHERE root_path = ?)"), {removed->path});
        m_connection->query(QStringLiteral("DELETE FROM documents WHERE root_path = ?;"), {removed->path});
        m_connection->query(QStringLiteral("DELETE FROM index_roots WHERE id = ?;"), {uuidText(id)});
    });
}

void SQLiteIndexStore::setLastScan(double date, const QUuid &forRoot)
{
    const QMutexLocker locker(&m_mutex);
    // This only updates an existing row; an unknown root id changes nothing and creates no row.
    m_connection->query(QStringLiteral("UPDATE index_roots SET last_scan_at = ? WHERE id = ?;"),
                        {date, uuidText(forRoot)});
}

void SQLiteIndexStore::setLastEventID(quint64 eventID, const QUuid &forRoot)
{
    const QMutexLocker locker(&m_mutex);
    // The event id is bound as decimal text, the same form writeRoot stores and parseEventID
    // reads.
    m_connection->query(QStringLiteral("UPDATE index_roots SET last_event_id = ? WHERE id = ?;"),
                        {eventIDText(eventID), uuidText(forRoot)});
}

QStringList SQLiteIndexStore::checkpointSourcePaths() const
{
    const QMutexLocker locker(&m_mutex);
    // IN compares the stored text with SQLite's default case-sensitive collation, so only these
    // exact spellings match.
    const std::vector<SQLiteRow> rows = m_connection->query(QStringLiteral(
        "SELECT path FROM documents WHERE file_type IN ('PDF','JPG','JPEG','PNG','TIF','TIFF','HEIC');"));
    QStringList paths;
    paths.reserve(static_cast<qsizetype>(rows.size()));
    for (const SQLiteRow &row : rows) {
        // A row whose path is not text is skipped.
        if (const auto *path = std::get_if<QString>(&row.values[0]))
            paths.append(*path);
    }
    return paths;
}

std::optional<IndexRoot> SQLiteIndexStore::fetchRoot(const QUuid &id) const
{
    const std::vector<SQLiteRow> rows =
        m_connection->query(rootColumns + QStringLiteral("WHERE id = ? LIMIT 1;"), {uuidText(id)});
    if (rows.empty())
        return std::nullopt;
    return makeIndexRoot(rows.front());
}

QList<IndexRoot> SQLiteIndexStore::fetchAllRoots() const
{
    const std::vector<SQLiteRow> rows = m_connection->query(
        rootColumns + QStringLiteral("ORDER BY CASE mode WHEN 'entireMac' THEN 0 ELSE 1 END, path ASC;"));
    QList<IndexRoot> roots;
    roots.reserve(static_cast<qsizetype>(rows.size()));
    for (const SQLiteRow &row : rows)
        roots.append(makeIndexRoot(row));
    return roots;
}

void SQLiteIndexStore::writeRoot(const IndexRoot &root)
{
    // An unset event id stays nullopt, so the upsert clears the stored column instead of keeping
    // an old value.
    const std::optional<QString> eventID =
        root.lastEventID ? std::optional<QString>(eventIDText(*root.lastEventID)) : std::nullopt;
    // A conflict on id updates the existing row in place, and every column, including the cleared
    // ones, takes the new value.
    m_connection->query(QStringLiteral("INSERT INTO index_roots (id, path, mode, last_scan_at, last_event_id)\n"
                                       "VALUES (?, ?, ?, ?, ?)\n"
                                       "ON CONFLICT(id) DO UPDATE SET\n"
                                       "    path = excluded.path,\n"
                                       "    mode = excluded.mode,\n"
                                       "    last_scan_at = excluded.last_scan_at,\n"
                                       "    last_event_id = excluded.last_event_id;"),
                        {uuidText(root.id), root.path, toString(root.mode), root.lastScanAt, eventID});
}

IndexRoot SQLiteIndexStore::makeIndexRoot(const SQLiteRow &row)
{
    // The first three columns are required and must be text. The scan time and event id columns
    // are optional.
    if (row.values.size() < 3)
        throw corruptRootRow();
    const auto *id = std::get_if<QString>(&row.values[0]);
    const auto *path = std::get_if<QString>(&row.values[1]);
    const auto *mode = std::get_if<QString>(&row.values[2]);
    if (!id || !path || !mode)
        throw corruptRootRow();
    // Only the 36-character form is accepted; QUuid would also read braced texts.
    const QUuid uuid = QUuid::fromString(*id);
    // Requiring a length of 36 rules out braced and other longer spellings, and an id that fails
    // to parse is refused.
    if (id->size() != 36 || (uuid.isNull() && *id != u"00000000-0000-0000-0000-000000000000"))
        throw corruptRootRow();
    const std::optional<IndexingMode> indexingMode = fromString<IndexingMode>(*mode);
    if (!indexingMode)
        throw corruptRootRow();

    IndexRoot root;
    root.id = uuid;
    root.path = *path;
    root.mode = *indexingMode;
    // The scan time may be stored as REAL or as INTEGER; any other type leaves it unset rather
    // than failing the row.
    if (row.values.size() > 3) {
        if (const auto *real = std::get_if<double>(&row.values[3]))
            root.lastScanAt = *real;
        else if (const auto *integer = std::get_if<qint64>(&row.values[3]))
            root.lastScanAt = static_cast<double>(*integer);
    }
    if (row.values.size() > 4) {
        // An event id that is not text or does not parse as a whole unsigned number is left unset,
        // and the row is still returned.
        if (const auto *eventID = std::get_if<QString>(&row.values[4]))
            root.lastEventID = parseEventID(*eventID);
    }
    return root;
}
