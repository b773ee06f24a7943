#include "FtsTestDatabase.h"

#include "Query/SearchExcerpt.h"
#include "Query/SearchOperatorParser.h"
#include "Query/SearchQueryCompiler.h"
#include "Query/SearchQueryParseError.h"
#include "Query/SearchQueryPlan.h"
#include "Query/SearchRelevance.h"

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <stdexcept>

// Every query the parser accepts must run on the real full-text tables in every form the
// store runs it: its set query for documents and for mail, its one-match form and that
// form's full-text rows alone, its ranking expression as the MATCH of both tables, and
// the whole-word expression and probes that rank and place its results.
// An SQLite error (an FTS5 syntax error from user text, a parser stack overflow) would
// fail the person's search, so it counts as a crash here.
namespace {

FtsTestDatabase &database()
{
    static const std::unique_ptr<FtsTestDatabase> instance = [] {
        auto created = std::make_unique<FtsTestDatabase>();
        SearchExcerpt::registerOn(created->connection());
        created->addDocument(QStringLiteral("The tenant shall pay rent under this lease; c++ and $100."),
                             QStringLiteral("lease.docx"));
        created->addDocument(QString::fromUtf8("Mr. O\u2019Brien signed the \u00C9COLE r\u00E9sum\u00E9 and notice"),
                             QStringLiteral("letter.pdf"));
        created->addDocument(QStringLiteral("near and or not NEAR AND OR NOT 2023 a b c"), QStringLiteral("words.txt"),
                             QStringLiteral("failed"));
        created->addMail(QStringLiteral("Lease renewal"), QStringLiteral("O\u2019Brien"),
                         QStringLiteral("Please sign the lease by Friday."), QStringLiteral("tenant@example.com"));
        return created;
    }();
    return *instance;
}

void run(const SearchQueryPlan::SQLSetQuery &query)
{
    try {
        database().ids(query);
    } catch (const std::runtime_error &) {
        abort();
    }
}

}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QString text = QString::fromUtf8(reinterpret_cast<const char *>(data), qsizetype(size));
    const QString query = SearchOperatorParser::parse(text).query;
    try {
        const SearchQueryPlan plan = SearchQueryPlan::make(query);
        run(plan.setQuery);
        run(SearchQueryCompiler(true).compile(plan.root));
        for (const bool mail : {false, true}) {
            const SearchQueryCompiler compiler(mail);
            if (const std::optional<SearchQueryCompiler::OneMatch> oneMatch = compiler.compileAsOneMatch(plan.root)) {
                run(oneMatch->setQuery());
                run({oneMatch->fullTextRows, oneMatch->bindings});
            }
        }
        const QString documentMatch
            = QStringLiteral("SELECT rowid AS id FROM document_content_fts WHERE document_content_fts MATCH ?");
        if (const std::optional<QString> wholeWords = SearchRelevance::completeWordExpression(plan.highlightTerms))
            run({documentMatch, {QStringLiteral("content : (") + *wholeWords + u')'}});
        for (const QString &probe : SearchRelevance::candidateExpressions(plan.highlightTerms))
            run({documentMatch, {probe}});
        if (plan.rankingExpression) {
            run({QStringLiteral("SELECT rowid AS id FROM document_content_fts WHERE document_content_fts MATCH ?"),
                 {*plan.rankingExpression}});
            run({QStringLiteral("SELECT rowid AS id FROM mail_content_fts WHERE mail_content_fts MATCH ?"),
                 {*plan.rankingExpression}});
        }
    } catch (const SearchQueryParseError &) {
    }
    return 0;
}
