#include "Query/MessageHeaderSearch.h"

#include "Model/FileTypeGroup.h"
#include "Model/SQLiteError.h"
#include "Query/FullTextCallGuard.h"
#include "Query/MessageFileHeader.h"
#include "Query/SearchTextFolding.h"

#include <sqlite3.h>

#include <algorithm>
#include <optional>

namespace {

QString textOf(sqlite3_value *value)
{
    const auto *bytes = reinterpret_cast<const char *>(sqlite3_value_text(value));
    if (!bytes)
        throw std::bad_alloc();
    return QString::fromUtf8(bytes, sqlite3_value_bytes(value));
}

void deleteTerm(void *term)
{
    delete static_cast<QString *>(term);
}

// SQLite keeps the folded term with the statement while the term stays the same value.
QString foldedTerm(sqlite3_context *context, sqlite3_value *term)
{
    if (const auto *kept = static_cast<QString *>(sqlite3_get_auxdata(context, 2)))
        return *kept;
    const QString folded = foldSearchText(textOf(term));
    sqlite3_set_auxdata(context, 2, new QString(folded), &deleteTerm);
    return folded;
}

bool holds(QStringView value, const QString &term)
{
    return !value.isNull() && foldSearchText(value.toString()).contains(term);
}

void writeHolds(sqlite3_context *context, sqlite3_value **arguments)
{
    const QString text = textOf(arguments[0]);
    const bool sender = textOf(arguments[1]) == QLatin1StringView("from");
    const QString term = foldedTerm(context, arguments[2]);
    const MessageFileHeader header = MessageFileHeader::of(text);
    const bool found = sender ? holds(header.sender, term)
                              : std::any_of(header.recipients.cbegin(), header.recipients.cend(),
                                            [&](QStringView recipient) { return holds(recipient, term); });
    sqlite3_result_int(context, found ? 1 : 0);
}

void messageHeaderHolds(sqlite3_context *context, int argumentCount, sqlite3_value **arguments)
{
    for (int argument = 0; argument < argumentCount; ++argument) {
        if (sqlite3_value_type(arguments[argument]) == SQLITE_NULL) {
            sqlite3_result_null(context);
            return;
        }
    }
    FullTextCallGuard::function(context, [&] { writeHolds(context, arguments); });
}

// The message file types as SQL text literals, in ascending order so that the same terms
// always give the same set query.
QString messageFileTypes()
{
    QStringList types(extensions(FileTypeGroup::email).cbegin(), extensions(FileTypeGroup::email).cend());
    std::sort(types.begin(), types.end());
    return u'\'' + types.join(QStringLiteral("', '")) + u'\'';
}

}

void MessageHeaderSearch::registerOn(sqlite3 *connection)
{
    const int code = sqlite3_create_function_v2(connection, sqlName, 3,
                                                SQLITE_UTF8 | SQLITE_DETERMINISTIC | SQLITE_INNOCUOUS, nullptr,
                                                messageHeaderHolds, nullptr, nullptr, nullptr);
    if (code != SQLITE_OK)
        throw SQLiteError::sqlite(code, QStringLiteral("Unable to register the message header search"));
}

SearchQueryPlan::SQLSetQuery MessageHeaderSearch::setQuery(const std::optional<SearchQueryPlan::SQLSetQuery> &base,
                                                           const QStringList &fromTerms, const QStringList &toTerms)
{
    // The document rows choose the message files, so that only their texts are read, and
    // each text only once whatever the number of terms.
    SearchQueryPlan::SQLSetQuery query {
        QStringLiteral("SELECT c.id FROM document_content_fts_content AS c WHERE c.id IN (SELECT d.id FROM documents "
                       "AS d WHERE d.extraction_status = 'indexed' AND LOWER(d.file_type) IN (")
            + messageFileTypes() + u')',
        {}};
    if (base) {
        query.sql += QStringLiteral(" AND d.id IN (") + base->sql + u')';
        query.bindings = base->bindings;
    }
    query.sql += u')';
    const auto appendTerms = [&query](QLatin1StringView field, const QStringList &terms) {
        for (const QString &term : terms) {
            query.sql += QStringLiteral(" AND ") + QLatin1StringView(sqlName) + QStringLiteral("(c.c0, '") + field
                + QStringLiteral("', ?)");
            query.bindings.append(term);
        }
    };
    appendTerms(QLatin1StringView("from"), fromTerms);
    appendTerms(QLatin1StringView("to"), toTerms);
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
