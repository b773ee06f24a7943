/*
 * Builds a few short context lines from the local index for the AI planner to read alongside a
 * request. The request is turned into an intent, and its filters are merged over the user's. A
 * mail-only request lists matching messages directly. Any other request searches documents by its
 * positive required clauses and then reads a bounded prefix of each hit's stored text. Each hit
 * becomes one "title — excerpt" line cut to user-perceived characters, so no grapheme is split.
 */
#include "App/Search/SearchViewModel.h"

#include "App/AI/AISearchIntent.h"
#include "Query/UserCharacters.h"
#include "Store/SQLiteIndexStore.h"
#include "Support/CancellationError.h"
#include "Support/WithUserInitiatedWork.h"

namespace {

// Caps both the mail listing and the document search, so the planner never sees more than eight
// lines.
constexpr qint64 contextRowLimit = 8;
// The number of characters of stored text requested per document; the excerpt is then cut again to
// excerptCharacters.
constexpr qint64 storedTextLimit = 200;
constexpr qsizetype titleCharacters = 80;
constexpr qsizetype excerptCharacters = 150;

// The first `count` user-perceived characters of `text`.
QString leadingCharacters(const QString &text, qsizetype count)
{
    // Splits into grapheme clusters, so a base letter with combining marks or a surrogate pair
    // counts as one character.
    const std::vector<QStringView> characters = UserCharacters::split(text);
    if (qsizetype(characters.size()) <= count)
        return text;
    const QStringView last = characters[std::size_t(count - 1)];
    // The end of the last kept cluster, measured from the start of text, gives the UTF-16 length
    // to keep. For "abc" with count 2, the last cluster is "b", so the length is 2 and the result
    // is "ab".
    return text.left(last.data() + last.size() - text.data());
}

QString contextLine(const QString &title, const QString &excerpt)
{
    // For example, a 100-character title keeps its first 80 characters, followed by a spaced em
    // dash and at most 150 characters of excerpt.
    return leadingCharacters(title, titleCharacters) + QStringLiteral(" \u2014 ")
        + leadingCharacters(excerpt, excerptCharacters);
}

}

QCoro::Task<QStringList> SearchViewModel::aiPlanningContext(QString request, double now, CancellationToken token)
{
    QPointer<SearchViewModel> self(this);
    // The lambdas capture this shared pointer rather than the view model, so the store stays alive
    // for the background work.
    const std::shared_ptr<SQLiteIndexStore> store = m_store;
    const AISearchIntent intent = aiIntent(request, now);
    // The user's filters and the request's own; what a plan may infer plays no part.
    const SearchResultFilters filters = effectiveResultFilters().merged(intent.filters);

    if (intent.mailOnly) {
        const std::optional<MailSearchFilters> mailFilters = aiMailFilters(intent, filters);
        // An absent or empty set of mail filters gives no mail context at all, not an arbitrary
        // listing of messages.
        if (mailFilters && !mailFilters->isEmpty()) {
            auto mail = withUserInitiatedWork(
                [store, mailFilters = *mailFilters] {
                    return store->searchMail(std::nullopt, mailFilters, contextRowLimit);
                },
                token);
            const QList<SearchResult> messages = co_await mail;
            QStringList lines;
            for (const SearchResult &message : messages)
                lines.append(contextLine(message.fileName, message.snippet));
            co_return lines;
        }
        co_return QStringList();
    }

    // Only what must appear selects the documents; exclusions select nothing.
    QStringList clauses;
    for (const QString &clause : intent.requiredClauses) {
        // Clauses beginning with "NOT " are dropped, so clauses "budget" and "NOT draft" select by
        // "budget" alone.
        if (!clause.startsWith(QStringLiteral("NOT ")))
            clauses.append(clause);
    }
    // A request with only exclusions, or no clauses, yields no context.
    if (clauses.isEmpty())
        co_return QStringList();
    // The positive clauses are joined into one conjunction: "budget" and "invoice" become "budget
    // AND invoice".
    const SearchQueryPlan plan = SearchQueryPlan::make(clauses.join(QStringLiteral(" AND ")));

    auto search = withUserInitiatedWork(
        [store, plan, filters] {
            return store->search(plan, filters, contextRowLimit, 0, false, ResultSortOrder::relevance());
        },
        token);
    const QList<SearchResult> documents = co_await search;
    // The document search is the last point where the view model's loss ends the work; the
    // contents read that follows uses only captured values.
    if (!self)
        throw CancellationError();
    QList<qint64> ids;
    for (const SearchResult &document : documents)
        ids.append(document.id);
    auto reading = withUserInitiatedWork([store, ids] { return store->contents(ids, storedTextLimit); }, token);
    const QHash<qint64, QString> texts = co_await reading;

    QStringList lines;
    for (const SearchResult &document : documents)
        lines.append(contextLine(document.fileName, texts.value(document.id)));
    co_return lines;
}
