/*
 * Searches, lists, reads and deletes indexed mail in the same SQLite store that holds documents.
 * Mail results carry the negated message id, so positive ids remain file results, and
 * readMailMessage negates a result id back to a row id. Searches build one MailConditions from the
 * compiled query plan and the mail filters, count matches with it, then list them. When there are
 * at most bm25RankingLimit matches, they are also reordered by bm25 scores. Public methods lock
 * m_mutex and call read, write and delete helpers that assume the lock is held; removeRetiredMail
 * runs those helpers inside one transaction.
 */
#include "Store/SQLiteIndexStore.h"

#include "Model/MailAccount.h"
#include "Model/MailMessage.h"
#include "Model/MailSearchFilters.h"
#include "Model/SQLiteError.h"
#include "Model/SearchResult.h"
#include "Query/SearchQueryCompiler.h"
#include "Store/MailPreviewText.h"
#include "Store/SQLiteConnection.h"
#include "Store/SQLiteLikePattern.h"
#include "Store/SearchStatementValues.h"

#include <QLocale>
#include <QTimeZone>

#include <algorithm>
#include <limits>

// Placeholders across conditions, read in order, must match bindings one for one; joined ANDs
// every condition.
struct SQLiteIndexStore::MailConditions {
    QStringList conditions;
    std::vector<SQLiteBindable> bindings;

    bool isEmpty() const { return conditions.isEmpty(); }
    QString joined() const { return conditions.join(QStringLiteral(" AND ")); }
};

namespace {

using SearchStatementValues::valueAt;

// Up to this many matches are ranked by bm25 as a whole; beyond it the newest are listed
// unranked, as ranking them all would keep the user waiting.
constexpr qint64 bm25RankingLimit = 2000;

// The list statements read these nine columns; a statement appends its condition and order.
const QString mailListSelect = QStringLiteral(
    "SELECT m.id, m.subject, m.sender_name, m.sender_address, m.received_at, m.web_link, m.body_preview,\n"
    "       NULL AS rank, '' AS snip\n"
    "FROM mail_messages m");

QString likeContaining(const QString &term)
{
    // The escaped term is wrapped in % so it matches anywhere in the column; every caller pairs it
    // with ESCAPE '\\'.
    return u'%' + SQLiteLikePattern::escaped(term) + u'%';
}

// A row of the list statements as a mail result; nothing for a row without an integer id
// or a numeric received time. Ids come from AUTOINCREMENT and are positive; a row with any
// other id could not be told from a file result once negated, so it is skipped as well.
std::optional<SearchResult> makeMailSearchResult(const SQLiteRow &row)
{
    const qint64 *id = valueAt<qint64>(row, 0);
    // Received times may be stored as integers or reals; either counts as a number.
    const bool receivedIsNumber = valueAt<qint64>(row, 4) || valueAt<double>(row, 4);
    if (!id || *id <= 0 || !receivedIsNumber)
        return std::nullopt;

    const QString *webLink = valueAt<QString>(row, 5);
    const QString *subject = valueAt<QString>(row, 1);
    const QString title = subject ? subject->trimmed() : QString();
    const QString *snip = valueAt<QString>(row, 8);
    const QString excerpt = snip ? snip->trimmed() : QString();
    const QString *bodyPreview = valueAt<QString>(row, 6);

    SearchResult result;
    // Negated so a message id cannot be mistaken for a document id in a mixed result list.
    result.id = -*id;
    result.path = webLink && !webLink->isEmpty() ? *webLink : QStringLiteral("mail://message/") + QString::number(*id);
    result.fileName = title.isEmpty() ? QStringLiteral("(No subject)") : title;
    result.fileType = QStringLiteral("email");
    result.size = 0;
    result.modifiedAt = row.real(4);
    // A trimmed snippet wins over the body preview. mailListSelect selects '' as snip, so list
    // rows always fall back to the preview.
    result.snippet = !excerpt.isEmpty() ? excerpt : bodyPreview ? *bodyPreview : QString();
    // mailListSelect selects NULL as rank, so list rows carry no rank until searchMail assigns
    // bm25 scores.
    if (const double *rank = valueAt<double>(row, 7))
        result.rank = *rank;
    result.sourceType = SearchSourceType::email;
    return result;
}

QList<SearchResult> makeMailSearchResults(const std::vector<SQLiteRow> &rows)
{
    // Rows that makeMailSearchResult rejects are dropped, so the list can be shorter than the
    // rows.
    QList<SearchResult> results;
    results.reserve(qsizetype(rows.size()));
    for (const SQLiteRow &row : rows) {
        if (std::optional<SearchResult> result = makeMailSearchResult(row))
            results.append(std::move(*result));
    }
    return results;
}

SQLiteError corruptMessageRow()
{
    return SQLiteError::message(QStringLiteral("Corrupt mail message row"));
}

SQLiteError corruptAccountRow()
{
    return SQLiteError::message(QStringLiteral("Corrupt mail account row"));
}

MailAccount makeMailAccount(const SQLiteRow &row)
{
    // Columns follow the select order in readMailAccounts.
    const QString *id = valueAt<QString>(row, 0);
    const QString *emailAddress = valueAt<QString>(row, 1);
    const QString *displayName = valueAt<QString>(row, 2);
    const QString *tenantId = valueAt<QString>(row, 3);
    const QString *syncStatusText = valueAt<QString>(row, 5);
    // A missing required text column throws instead of producing a partial account.
    if (row.values.size() < 6 || !id || !emailAddress || !displayName || !tenantId || !syncStatusText)
        throw corruptAccountRow();
    const std::optional<MailSyncStatus> syncStatus = fromString<MailSyncStatus>(*syncStatusText);
    // A sync status text that fromString does not recognise also counts as a corrupt row.
    if (!syncStatus)
        throw corruptAccountRow();

    const auto optionalText = [&row](size_t column) -> std::optional<QString> {
        if (const QString *text = valueAt<QString>(row, column))
            return *text;
        return std::nullopt;
    };
    std::optional<double> lastSyncAt;
    // A NULL or non-numeric last sync time leaves lastSyncAt empty instead of throwing.
    if (valueAt<qint64>(row, 4) || valueAt<double>(row, 4))
        lastSyncAt = row.real(4);
    return MailAccount{
        .id = *id,
        .emailAddress = *emailAddress,
        .displayName = *displayName,
        .tenantId = *tenantId,
        .lastSyncAt = lastSyncAt,
        .syncStatus = *syncStatus,
        .errorMessage = optionalText(6),
        .deltaToken = optionalText(7),
    };
}

} // namespace

SQLiteIndexStore::MailConditions SQLiteIndexStore::mailFilterClauses(const MailSearchFilters &filters)
{
    // Each term adds its own condition, so every term of every kind must hold.
    MailConditions clauses;
    for (const QString &term : filters.folderTerms) {
        clauses.conditions.append(QStringLiteral("LOWER(m.folder_name) LIKE ? ESCAPE '\\'"));
        // Folder, sender and recipient comparisons lowercase both the column and the term.
        clauses.bindings.emplace_back(likeContaining(term.toLower()));
    }
    for (const QString &term : filters.fromTerms) {
        clauses.conditions.append(
            QStringLiteral("(LOWER(m.sender_address) LIKE ? ESCAPE '\\' OR LOWER(m.sender_name) LIKE ? ESCAPE '\\')"));
        const QString pattern = likeContaining(term.toLower());
        // The same pattern binds twice, once for each placeholder in the OR.
        clauses.bindings.emplace_back(pattern);
        clauses.bindings.emplace_back(pattern);
    }
    for (const QString &term : filters.toTerms) {
        clauses.conditions.append(QStringLiteral("LOWER(m.recipient_addresses) LIKE ? ESCAPE '\\'"));
        clauses.bindings.emplace_back(likeContaining(term.toLower()));
    }
    for (const QString &term : filters.subjectTerms) {
        // Subject terms are not lowercased and rely on LIKE itself, which in SQLite ignores ASCII
        // case by default.
        clauses.conditions.append(QStringLiteral("m.subject LIKE ? ESCAPE '\\'"));
        clauses.bindings.emplace_back(likeContaining(term));
    }
    if (filters.dateFrom) {
        clauses.conditions.append(QStringLiteral("m.received_at >= ?"));
        clauses.bindings.emplace_back(*filters.dateFrom);
    }
    // dateFrom is inclusive and dateTo exclusive.
    if (filters.dateTo) {
        clauses.conditions.append(QStringLiteral("m.received_at < ?"));
        clauses.bindings.emplace_back(*filters.dateTo);
    }
    return clauses;
}

SQLiteIndexStore::MailConditions SQLiteIndexStore::mailSearchConditions(const std::optional<SearchQueryPlan> &plan,
                                                                         const MailSearchFilters &filters)
{
    MailConditions clauses = mailFilterClauses(filters);
    // Without a plan only the filters apply; with neither, the conditions are empty.
    if (!plan)
        return clauses;
    const SearchQueryPlan::SQLSetQuery setQuery = SearchQueryCompiler(true).compile(plan->root);
    // The plan's condition and bindings go to the front together, so its placeholders stay ahead
    // of the filter ones in both the text and the bindings.
    clauses.conditions.prepend(QStringLiteral("m.id IN (") + setQuery.sql + u')');
    clauses.bindings.insert(clauses.bindings.begin(), setQuery.bindings.begin(), setQuery.bindings.end());
    return clauses;
}

QList<SearchResult> SQLiteIndexStore::searchMail(const std::optional<SearchQueryPlan> &plan,
                                                 const MailSearchFilters &mailFilters, qint64 limit) const
{
    const QMutexLocker locker(&m_mutex);
    const MailConditions where = mailSearchConditions(plan, mailFilters);
    // With no plan and no filters there is nothing to search, so nothing is returned rather than
    // all mail.
    if (where.isEmpty())
        return {};

    const std::vector<SQLiteRow> countRows =
        m_connection->query(QStringLiteral("SELECT COUNT(*) FROM mail_messages m WHERE ") + where.joined(),
                            where.bindings);
    const qint64 *count = countRows.empty() ? nullptr : valueAt<qint64>(countRows.front(), 0);
    // A missing count fetches nothing. With up to 2000 matches all are fetched so ranking sees
    // every one; beyond that only the newest limit are fetched, unranked.
    const bool ranked = count && *count <= bm25RankingLimit;
    // Example: 150 matches with limit 20 fetch all 150, rank them and return the best 20; 5000
    // matches fetch just the newest 20.
    const qint64 fetchSize = !count ? 0 : ranked ? *count : std::max<qint64>(limit, 0);

    const QString listSQL = mailListSelect + QStringLiteral(" WHERE ") + where.joined()
                            + QStringLiteral("\nORDER BY m.received_at DESC LIMIT ") + QString::number(fetchSize)
                            + u';';
    QList<SearchResult> results = makeMailSearchResults(m_connection->query(listSQL, where.bindings));

    // Ranking needs a ranking expression; without one, fetched rows keep newest-first order.
    if (ranked && plan && plan->rankingExpression && !results.isEmpty()) {
        QList<qint64> messageIDs;
        messageIDs.reserve(results.size());
        // Negating back gives the rowids of the content table.
        for (const SearchResult &result : results)
            messageIDs.append(-result.id);
        const QHash<qint64, double> ranks = mailBm25Ranks(messageIDs, *plan->rankingExpression);
        // A message the expression does not reach scores 0.0, behind every real match:
        // bm25 is negative, and lower is better.
        for (SearchResult &result : results)
            result.rank = ranks.value(-result.id, 0.0);
        // Every result has a rank by now, so dereferencing is sound. Equal ranks fall back to
        // newest first, and stable_sort keeps fully equal rows in fetch order.
        std::stable_sort(results.begin(), results.end(), [](const SearchResult &a, const SearchResult &b) {
            if (*a.rank != *b.rank)
                return *a.rank < *b.rank;
            return a.modifiedAt > b.modifiedAt;
        });
    }
    // Trims to limit only after ranking; a negative limit gives an empty list.
    return results.first(std::min<qsizetype>(results.size(), std::max<qint64>(limit, 0)));
}

// Caller must hold m_mutex. Ids without a row matching the expression are missing from the hash.
QHash<qint64, double> SQLiteIndexStore::mailBm25Ranks(const QList<qint64> &messageIDs, const QString &expression) const
{
    // At most 2000 ids and the expression: far below SQLite's limit on parameters, so one
    // statement serves them all.
    std::vector<SQLiteBindable> bindings(messageIDs.begin(), messageIDs.end());
    // The expression binds last because its placeholder follows the IN list.
    bindings.emplace_back(expression);
    const QString sql = QStringLiteral("SELECT rowid, bm25(mail_content_fts) FROM mail_content_fts WHERE rowid IN (")
        + QStringList(messageIDs.size(), QStringLiteral("?")).join(u',')
        + QStringLiteral(") AND mail_content_fts MATCH ?;");
    QHash<qint64, double> ranks;
    for (const SQLiteRow &row : m_connection->query(sql, bindings)) {
        const qint64 *id = valueAt<qint64>(row, 0);
        const double *rank = valueAt<double>(row, 1);
        if (id && rank)
            ranks.insert(*id, *rank);
    }
    return ranks;
}

qint64 SQLiteIndexStore::countMailSearchResults(const std::optional<SearchQueryPlan> &plan,
                                                const MailSearchFilters &mailFilters) const
{
    const QMutexLocker locker(&m_mutex);
    // Builds the same conditions as searchMail, so the count matches what a search with no limit
    // would list.
    const MailConditions where = mailSearchConditions(plan, mailFilters);
    if (where.isEmpty())
        return 0;
    const std::vector<SQLiteRow> rows = m_connection->query(
        QStringLiteral("SELECT COUNT(*) FROM mail_messages m WHERE ") + where.joined() + u';', where.bindings);
    const qint64 *count = rows.empty() ? nullptr : valueAt<qint64>(rows.front(), 0);
    return count ? *count : 0;
}

QList<SearchResult> SQLiteIndexStore::recentMailMessages(qint64 limit) const
{
    const QMutexLocker locker(&m_mutex);
    // Newest first, with no filter or ranking; a negative limit gives no rows.
    return makeMailSearchResults(m_connection->query(mailListSelect
                                                     + QStringLiteral("\nORDER BY m.received_at DESC\nLIMIT ")
                                                     + QString::number(std::max<qint64>(limit, 0)) + u';'));
}

std::optional<MailMessage> SQLiteIndexStore::mailMessage(qint64 forResultID) const
{
    const QMutexLocker locker(&m_mutex);
    return readMailMessage(forResultID);
}

std::optional<QString> SQLiteIndexStore::mailContent(qint64 forResultID) const
{
    const QMutexLocker locker(&m_mutex);
    const std::optional<MailMessage> message = readMailMessage(forResultID);
    if (!message)
        return std::nullopt;
    // The rendering uses the current locale and system time zone, so its text varies with the
    // machine's settings.
    return MailPreviewText::render(*message, QLocale(), QTimeZone::systemTimeZone());
}

// Caller must hold m_mutex.
std::optional<MailMessage> SQLiteIndexStore::readMailMessage(qint64 resultID) const
{
    // Only mail results are negative; the most negative id has no positive counterpart.
    if (resultID >= 0 || resultID == std::numeric_limits<qint64>::min())
        return std::nullopt;
    const qint64 messageID = -resultID;
    const std::vector<SQLiteRow> rows = m_connection->query(
        QStringLiteral(
            "SELECT id, account_id, graph_message_id, subject, sender_address, sender_name, recipient_addresses,\n"
            "       body_preview, sent_at, received_at, folder_name, folder_id, has_attachments, attachment_count,\n"
            "       web_link, change_key, last_indexed_at\n"
            "FROM mail_messages\n"
            "WHERE id = ?\n"
            "LIMIT 1;"),
        {messageID});
    if (rows.empty())
        return std::nullopt;
    const SQLiteRow &row = rows.front();
    const QString *accountId = valueAt<QString>(row, 1);
    const QString *graphMessageId = valueAt<QString>(row, 2);
    const auto isNumber = [&row](size_t column) {
        return valueAt<qint64>(row, column) || valueAt<double>(row, column);
    };
    // A row lacking account_id, graph_message_id or numeric sent, received and last-indexed times
    // throws as corrupt, while an absent row returns nothing.
    if (!accountId || !graphMessageId || !isNumber(8) || !isNumber(9) || !isNumber(16))
        throw corruptMessageRow();

    // The body comes from the content table by the same id; a missing body gives empty body
    // content, not a missing message.
    const std::vector<SQLiteRow> bodyRows = m_connection->query(
        QStringLiteral("SELECT body FROM mail_content_fts WHERE rowid = ? LIMIT 1;"), {messageID});
    const QString *body = bodyRows.empty() ? nullptr : valueAt<QString>(bodyRows.front(), 0);
    // A non-integer attachment flag or count reads as false or 0.
    const qint64 *hasAttachments = valueAt<qint64>(row, 12);
    const qint64 *attachmentCount = valueAt<qint64>(row, 13);

    return MailMessage{
        .id = messageID,
        .accountId = *accountId,
        .graphMessageId = *graphMessageId,
        .subject = row.text(3),
        .senderAddress = row.text(4),
        .senderName = row.text(5),
        .recipientAddresses = row.text(6),
        .bodyPreview = row.text(7),
        .bodyContent = body ? *body : QString(),
        .sentAt = row.real(8),
        .receivedAt = row.real(9),
        .folderName = row.text(10),
        .folderId = row.text(11),
        .hasAttachments = hasAttachments && *hasAttachments != 0,
        .attachmentCount = attachmentCount ? *attachmentCount : 0,
        .webLink = row.text(14),
        .changeKey = row.text(15),
        .lastIndexedAt = row.real(16),
    };
}

qint64 SQLiteIndexStore::mailMessageCount() const
{
    const QMutexLocker locker(&m_mutex);
    return m_connection->scalarInt(QStringLiteral("SELECT COUNT(*) FROM mail_messages;"));
}

QList<MailAccount> SQLiteIndexStore::fetchMailAccounts() const
{
    const QMutexLocker locker(&m_mutex);
    return readMailAccounts();
}

// Caller must hold m_mutex. Accounts are ordered by address, ignoring case. One corrupt row throws
// and fails the whole list.
QList<MailAccount> SQLiteIndexStore::readMailAccounts() const
{
    QList<MailAccount> accounts;
    for (const SQLiteRow &row : m_connection->query(
             QStringLiteral("SELECT id, email_address, display_name, tenant_id, last_sync_at, sync_status, "
                            "error_message, delta_token\n"
                            "FROM mail_accounts\n"
                            "ORDER BY email_address COLLATE NOCASE ASC;")))
        accounts.append(makeMailAccount(row));
    return accounts;
}

void SQLiteIndexStore::upsertMailAccount(const MailAccount &account)
{
    const QMutexLocker locker(&m_mutex);
    writeMailAccount(account);
}

// Caller must hold m_mutex. Inserts a new account, or overwrites every column but id of an
// existing one, with optional values bound as given.
void SQLiteIndexStore::writeMailAccount(const MailAccount &account)
{
    m_connection->query(
        QStringLiteral("INSERT INTO mail_accounts (id, email_address, display_name, tenant_id, last_sync_at, "
                       "sync_status, error_message, delta_token)\n"
                       "VALUES (?, ?, ?, ?, ?, ?, ?, ?)\n"
                       "ON CONFLICT(id) DO UPDATE SET\n"
                       "    email_address = excluded.email_address,\n"
                       "    display_name = excluded.display_name,\n"
                       "    tenant_id = excluded.tenant_id,\n"
                       "    last_sync_at = excluded.last_sync_at,\n"
                       "    sync_status = excluded.sync_status,\n"
                       "    error_message = excluded.error_message,\n"
                       "    delta_token = excluded.delta_token;"),
        {account.id, account.emailAddress, account.displayName, account.tenantId, account.lastSyncAt,
         toString(account.syncStatus), account.errorMessage, account.deltaToken});
}

void SQLiteIndexStore::removeRetiredMail()
{
    const QMutexLocker locker(&m_mutex);
    // Every delete below runs inside one withTransaction call.
    m_connection->withTransaction([this] {
        // The per-account deletes run first; the unconditional deletes then clear any rows no
        // account reaches.
        for (const MailAccount &account : readMailAccounts())
            deleteMailMessagesInTransaction(account.id);
        // Foreign keys were not always enforced, so messages can outlive their account and
        // full-text rows their message. No account leads to those; they go all the same.
        m_connection->query(QStringLiteral("DELETE FROM mail_content_fts;"));
        m_connection->query(QStringLiteral("DELETE FROM mail_messages;"));
        m_connection->query(QStringLiteral("DELETE FROM mail_accounts;"));
    });
}

void SQLiteIndexStore::deleteMailMessagesInTransaction(const QString &accountId)
{
    // Content rows go first, while the subquery can still find the account's message ids; deleting
    // messages first would leave their full-text rows behind. Caller must hold m_mutex and an open
    // transaction.
    deleteMailContentRows(QStringLiteral("rowid IN (SELECT id FROM mail_messages WHERE account_id = ?)"), {accountId});
    m_connection->query(QStringLiteral("DELETE FROM mail_messages WHERE account_id = ?;"), {accountId});
}

void SQLiteIndexStore::deleteMailContentRows(const QString &condition, const std::vector<SQLiteBindable> &bindings)
{
    // The condition is placed in the statement text as given; its placeholders take the bindings
    // in order.
    m_connection->query(QStringLiteral("DELETE FROM mail_content_fts WHERE ") + condition + u';', bindings);
}
