#include "Query/MessageHeaderSearch.h"

#include "Model/FileTypeGroup.h"
#include "Model/SQLiteError.h"
#include "Query/FullTextCallGuard.h"
#include "Query/MessageFileHeader.h"
#include "Query/MessageHeaderCache.h"
#include "Query/SearchTextFolding.h"
#include "Query/StoredTextReader.h"
#include "Support/CancellationToken.h"

#include <QHash>
#include <QMutex>

#include <sqlite3.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace {

// Where indexing keeps a document's stored text.
constexpr const char *storedTable = "document_content_fts_content";
constexpr const char *storedColumn = "c0";
// Most headers end within this, and it lies within the part of a long text that is kept on
// its row's own page; a longer header is read four times as far each time.
constexpr int firstHeadBytes = 480;

using Statement = std::unique_ptr<sqlite3_stmt, int (*)(sqlite3_stmt *)>;

Statement prepared(sqlite3 *connection, const std::string &sql)
{
    sqlite3_stmt *statement = nullptr;
    const int code = sqlite3_prepare_v2(connection, sql.c_str(), int(sql.size()), &statement, nullptr);
    if (code != SQLITE_OK) {
        sqlite3_finalize(statement);
        throw SQLiteError::sqlite(code, QString::fromUtf8(sqlite3_errmsg(connection)));
    }
    return {statement, &sqlite3_finalize};
}

// The message file types as SQL text literals, in ascending order so that the same
// statements are always made.
QString messageFileTypes()
{
    QStringList types(extensions(FileTypeGroup::email).cbegin(), extensions(FileTypeGroup::email).cend());
    std::sort(types.begin(), types.end());
    return u'\'' + types.join(QStringLiteral("', '")) + u'\'';
}

MessageHeaderCache::Correspondents correspondentsOf(const MessageFileHeader &header)
{
    MessageHeaderCache::Correspondents correspondents;
    QByteArray values;
    if (!header.sender.isNull()) {
        values += foldSearchText(header.sender.toString()).toUtf8();
        correspondents.senderEnd = qint32(values.size());
    }
    // Each in a block of exactly its size, as the cache counts what it keeps: a byte array
    // squeezed in place may keep the larger block it grew in.
    correspondents.recipientEnds.reserve(header.recipients.size());
    for (const QStringView recipient : header.recipients) {
        values += foldSearchText(recipient.toString()).toUtf8();
        correspondents.recipientEnds.append(qint32(values.size()));
    }
    correspondents.values = QByteArray(values.constData(), values.size());
    return correspondents;
}

// The bytes of a head of UTF-8 text that end with a whole character.
qsizetype wholeCharacters(const QByteArray &head)
{
    qsizetype end = head.size();
    while (end > 0 && (uchar(head[end - 1]) & 0xC0) == 0x80)
        --end;
    // The lead byte of the character the continuation bytes belonged to, or a last byte
    // that leads one.
    if (end > 0 && uchar(head[end - 1]) >= 0xC0)
        --end;
    return end;
}

// Reads the headers of stored texts for one call: the incremental reader holds the
// connection's read transaction, so it lives no longer than the call.
class HeaderReading {
public:
    explicit HeaderReading(sqlite3 *connection)
        : m_connection(connection)
        , m_reader(connection, storedTable, storedColumn)
    {
    }

    // The correspondents in the header of the document's stored text, read only as far as
    // the header reaches; none for a document without a stored text.
    MessageHeaderCache::Correspondents read(qint64 document)
    {
        const std::optional<int> size = m_reader.open(document);
        if (!size)
            return readWhole(document);
        QByteArray &bytes = m_bytes;
        int read = 0;
        int wanted = std::min(*size, firstHeadBytes);
        for (;;) {
            bytes.resize(wanted);
            const int code = m_reader.read(bytes.data() + read, wanted - read, read);
            if (code != SQLITE_OK)
                throw SQLiteError::sqlite(code, QStringLiteral("Unable to read a stored text"));
            read = wanted;
            if (read == *size)
                return correspondentsOf(MessageFileHeader::of(QString::fromUtf8(bytes)));
            const QString head = QString::fromUtf8(bytes.constData(), wholeCharacters(bytes));
            if (const std::optional<MessageFileHeader> header = MessageFileHeader::ofHead(head))
                return correspondentsOf(*header);
            wanted = int(std::min<qint64>(qint64(read) * 4, *size));
        }
    }

private:
    // A row without a text the incremental reader can open: none, a NULL, a number.
    MessageHeaderCache::Correspondents readWhole(qint64 document)
    {
        if (!m_whole)
            m_whole = prepared(m_connection, std::string("SELECT ") + storedColumn + " FROM main." + storedTable
                                                 + " WHERE id = ?1");
        // Reset on the way out, so that the statement holds no row between calls.
        const std::unique_ptr<sqlite3_stmt, int (*)(sqlite3_stmt *)> stepping(m_whole.get(), &sqlite3_reset);
        sqlite3_bind_int64(m_whole.get(), 1, document);
        const int code = sqlite3_step(m_whole.get());
        if (code == SQLITE_DONE || (code == SQLITE_ROW && sqlite3_column_type(m_whole.get(), 0) == SQLITE_NULL))
            return {};
        if (code != SQLITE_ROW)
            throw SQLiteError::sqlite(code, QStringLiteral("Unable to read a stored text"));
        const auto *text = reinterpret_cast<const char *>(sqlite3_column_text(m_whole.get(), 0));
        if (!text)
            throw std::bad_alloc();
        return correspondentsOf(
            MessageFileHeader::of(QString::fromUtf8(text, sqlite3_column_bytes(m_whole.get(), 0))));
    }

    sqlite3 *m_connection;
    StoredTextReader m_reader;
    // The bytes read of the current text, in one block for all of them.
    QByteArray m_bytes;
    Statement m_whole {nullptr, &sqlite3_finalize};
};

// The index's content version, which every change of a document row or its text moves;
// none for a database without one.
std::optional<qint64> contentVersion(sqlite3 *connection)
{
    sqlite3_stmt *statement = nullptr;
    const int code = sqlite3_prepare_v2(connection, "SELECT version FROM search_content_version", -1, &statement,
                                        nullptr);
    const Statement owned(statement, &sqlite3_finalize);
    if (code == SQLITE_ERROR)
        return std::nullopt;
    if (code != SQLITE_OK)
        throw SQLiteError::sqlite(code, QString::fromUtf8(sqlite3_errmsg(connection)));
    const int stepped = sqlite3_step(statement);
    if (stepped == SQLITE_ROW)
        return sqlite3_column_int64(statement, 0);
    if (stepped != SQLITE_DONE)
        throw SQLiteError::sqlite(stepped, QString::fromUtf8(sqlite3_errmsg(connection)));
    return std::nullopt;
}

// Calls visit(id, revision) for each indexed message file (whose id lies within `ids` when
// given) in the order of their ids, which their stored texts share: texts read one after
// another then lie side by side.
void forEachMessageFile(sqlite3 *connection, std::optional<std::pair<qint64, qint64>> ids,
                        const std::function<void(qint64, std::optional<double>)> &visit)
{
    // Never destroyed: a search may still run on a thread of its own after main() has returned.
    static const QString *const files
        = new QString(QStringLiteral("SELECT id, last_indexed_at FROM documents NOT INDEXED "
                                     "WHERE extraction_status = 'indexed' AND LOWER(file_type) IN (")
                      + messageFileTypes() + u')');
    const QString within = ids ? QStringLiteral(" AND id >= ?1 AND id <= ?2") : QString();
    const Statement rows = prepared(connection, (*files + within + QStringLiteral(" ORDER BY id")).toStdString());
    if (ids) {
        sqlite3_bind_int64(rows.get(), 1, ids->first);
        sqlite3_bind_int64(rows.get(), 2, ids->second);
    }
    // A search given up stops between texts: reading every header takes a while, and the
    // readers of a first search read theirs outside any statement's progress handler.
    const CancellationToken cancellation = CancellationToken::current();
    int code = SQLITE_ROW;
    for (int row = 0; (code = sqlite3_step(rows.get())) == SQLITE_ROW; ++row) {
        if (row % 256 == 0)
            cancellation.throwIfCancelled();
        const int revisionType = sqlite3_column_type(rows.get(), 1);
        visit(sqlite3_column_int64(rows.get(), 0), revisionType == SQLITE_FLOAT || revisionType == SQLITE_INTEGER
                                                       ? std::optional(sqlite3_column_double(rows.get(), 1))
                                                       : std::nullopt);
    }
    if (code != SQLITE_DONE)
        throw SQLiteError::sqlite(code, QString::fromUtf8(sqlite3_errmsg(connection)));
}

// What a connection's search keeps: the files it knows, and the connection, by which the
// search reading them in parts finds them.
struct ConnectionFiles {
    sqlite3 *connection;
    MessageHeaderCache cache;
};

struct Registry {
    QMutex mutex;
    QHash<sqlite3 *, ConnectionFiles *> files;
};

// Never destroyed: a connection may close on a thread of its own after main() has returned,
// when static objects are gone.
Registry &registry()
{
    static Registry *const registry = new Registry;
    return *registry;
}

void forget(void *files)
{
    auto *connectionFiles = static_cast<ConnectionFiles *>(files);
    {
        // A connection registered again has the new files in the registry already.
        const QMutexLocker locker(&registry().mutex);
        if (registry().files.value(connectionFiles->connection) == connectionFiles)
            registry().files.remove(connectionFiles->connection);
    }
    delete connectionFiles;
}

// Runs work on the files the connection's search keeps, while no statement runs on it.
template<typename Work>
void withFilesOf(sqlite3 *connection, Work &&work)
{
    ConnectionFiles *files = nullptr;
    {
        const QMutexLocker locker(&registry().mutex);
        files = registry().files.value(connection);
    }
    if (!files)
        throw SQLiteError::message(QStringLiteral("The message header search is not registered on the connection"));
    sqlite3_mutex_enter(sqlite3_db_mutex(connection));
    const std::unique_ptr<sqlite3_mutex, void (*)(sqlite3_mutex *)> held(sqlite3_db_mutex(connection),
                                                                         &sqlite3_mutex_leave);
    work(files->cache);
}

struct FoldedTerm {
    bool sender;
    QByteArray folded;
};

void writeFiles(sqlite3_context *context, int argumentCount, sqlite3_value **arguments)
{
    std::vector<FoldedTerm> terms;
    for (int argument = 0; argument + 1 < argumentCount; argument += 2) {
        const auto *field = reinterpret_cast<const char *>(sqlite3_value_text(arguments[argument]));
        const auto *term = reinterpret_cast<const char *>(sqlite3_value_text(arguments[argument + 1]));
        if (!field || !term)
            throw std::bad_alloc();
        terms.push_back({std::string_view(field, std::size_t(sqlite3_value_bytes(arguments[argument]))) == "from",
                         foldSearchText(QString::fromUtf8(term, sqlite3_value_bytes(arguments[argument + 1])))
                             .toUtf8()});
    }
    sqlite3 *connection = sqlite3_context_db_handle(context);
    MessageHeaderCache &cache = static_cast<ConnectionFiles *>(sqlite3_user_data(context))->cache;
    HeaderReading reading(connection);
    QByteArray ids("[");
    const auto compare = [&](qint64 id, const MessageHeaderCache::Correspondents &correspondents) {
        const bool holds = std::all_of(terms.cbegin(), terms.cend(), [&](const FoldedTerm &term) {
            return term.sender ? correspondents.senderHolds(term.folded) : correspondents.aRecipientHolds(term.folded);
        });
        if (!holds)
            return;
        if (ids.size() > 1)
            ids += ',';
        ids += QByteArray::number(id);
    };
    // The correspondents known, compared where they are kept; else those read now.
    const auto compareKnownOrRead = [&](qint64 id, const MessageHeaderCache::Correspondents *known) {
        if (known)
            compare(id, *known);
        else
            compare(id, reading.read(id));
    };
    const std::optional<qint64> version = contentVersion(connection);
    if (const std::vector<MessageHeaderCache::File> *files = cache.filesAt(version)) {
        for (const MessageHeaderCache::File &file : *files)
            compareKnownOrRead(file.id, file.correspondents ? &*file.correspondents : nullptr);
    } else {
        // Compared as the refresh goes, so that a text read for it is compared whether or not
        // it is kept, and a text it could not keep is read once, here.
        MessageHeaderCache::Refresh refresh(cache);
        forEachMessageFile(connection, std::nullopt, [&](qint64 id, std::optional<double> revision) {
            compareKnownOrRead(id, refresh.add(id, revision, [&] { return reading.read(id); }));
        });
        refresh.finish(version);
    }
    ids += ']';
    sqlite3_result_text(context, ids.constData(), int(ids.size()), SQLITE_TRANSIENT);
}

void messageFilesHolding(sqlite3_context *context, int argumentCount, sqlite3_value **arguments)
{
    for (int argument = 0; argument < argumentCount; ++argument) {
        if (sqlite3_value_type(arguments[argument]) == SQLITE_NULL) {
            sqlite3_result_null(context);
            return;
        }
    }
    FullTextCallGuard::function(context, [&] { writeFiles(context, argumentCount, arguments); });
}

}

void MessageHeaderSearch::registerOn(sqlite3 *connection, qsizetype budget)
{
    auto *files = new ConnectionFiles {connection, MessageHeaderCache(budget)};
    {
        const QMutexLocker locker(&registry().mutex);
        registry().files.insert(connection, files);
    }
    // SQLite forgets the files with the connection, or at once when registering fails.
    const int code = sqlite3_create_function_v2(connection, sqlName, -1, SQLITE_UTF8 | SQLITE_DIRECTONLY, files,
                                                messageFilesHolding, nullptr, nullptr, &forget);
    if (code != SQLITE_OK)
        throw SQLiteError::sqlite(code, QStringLiteral("Unable to register the message header search"));
}

bool MessageHeaderSearch::knowsNoFiles(sqlite3 *connection)
{
    bool none = false;
    withFilesOf(connection, [&](const MessageHeaderCache &cache) { none = cache.isNew(); });
    return none;
}

std::vector<MessageHeaderCache::File> MessageHeaderSearch::readFiles(sqlite3 *connection, qint64 first, qint64 last)
{
    std::vector<MessageHeaderCache::File> files;
    HeaderReading reading(connection);
    forEachMessageFile(connection, std::pair(first, last), [&](qint64 id, std::optional<double> revision) {
        files.push_back({id, revision, reading.read(id)});
    });
    return files;
}

void MessageHeaderSearch::offer(sqlite3 *connection, std::vector<MessageHeaderCache::File> files)
{
    withFilesOf(connection, [&](MessageHeaderCache &cache) { cache.take(std::move(files)); });
}

SearchQueryPlan::SQLSetQuery MessageHeaderSearch::setQuery(const std::optional<SearchQueryPlan::SQLSetQuery> &base,
                                                           const QStringList &fromTerms, const QStringList &toTerms)
{
    QStringList arguments;
    SearchQueryPlan::SQLSetQuery query;
    const auto appendTerms = [&](QLatin1StringView field, const QStringList &terms) {
        for (const QString &term : terms) {
            arguments.append(u'\'' + field + QStringLiteral("', ?"));
            query.bindings.append(term);
        }
    };
    appendTerms(QLatin1StringView("from"), fromTerms);
    appendTerms(QLatin1StringView("to"), toTerms);
    query.sql = QStringLiteral("SELECT value AS id FROM json_each(") + QLatin1StringView(sqlName) + u'('
        + arguments.join(QStringLiteral(", ")) + QStringLiteral("))");
    if (base) {
        query.sql += QStringLiteral(" WHERE value IN (") + base->sql + u')';
        query.bindings += base->bindings;
    }
    return query;
}

SearchQueryPlan MessageHeaderSearch::plan(const std::optional<SearchQueryPlan> &plan, const QStringList &fromTerms,
                                          const QStringList &toTerms)
{
    if (plan) {
        SearchQueryPlan narrowed = *plan;
        narrowed.setQuery = setQuery(plan->setQuery, fromTerms, toTerms);
        return narrowed;
    }
    return SearchQueryPlan {QueryNode::andOf({}), setQuery(std::nullopt, fromTerms, toTerms), {}, std::nullopt};
}
