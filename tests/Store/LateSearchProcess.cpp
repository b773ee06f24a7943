// A search left running on a thread of its own when the application quits, for the tests of
// what a search reads: searches the index at DATABASE for messages from a sender with words
// and their excerpts, and cuts a long text into passages, once while main() runs and once
// more after main() has returned, on a thread started from an exit handler that runs after
// every static the first search made has been destroyed. Prints what each found, one line
// each; a search that reads a destroyed static ends it with AddressSanitizer's report.
//
//   late-search-process DATABASE

#include "Model/ResultSortOrder.h"
#include "Query/MessageHeaderSearch.h"
#include "Query/SearchQueryPlan.h"
#include "Query/SemanticChunker.h"
#include "Store/BooleanSearchBundle.h"
#include "Store/SQLiteIndexStore.h"

#include <QStringList>

#include <cstdio>
#include <cstdlib>
#include <exception>
#include <thread>

namespace {

// Kept for the exit handler, which runs after main's own objects are gone.
const char *databasePath = nullptr;

void searchAndPrint(const char *when)
{
    try {
        // A store of its own: a store that searched before keeps what it found and would
        // read no static again.
        SQLiteIndexStore store(QString::fromLocal8Bit(databasePath), true);
        const BooleanSearchBundle bundle = store.booleanSearchBundle(
            MessageHeaderSearch::plan(SearchQueryPlan::make(QStringLiteral("owl")), {QStringLiteral("dawson")}, {}),
            {}, {}, 10, true, ResultSortOrder::relevance());
        QStringList found;
        for (const SearchResult &result : bundle.page)
            found.append(result.fileName + u'|' + result.snippet);
        const QString sentence = QStringLiteral("The owl watched the barn all night. ");
        const qsizetype passages = SemanticChunker::chunks(sentence.repeated(200)).size();
        std::printf("%s: %s; %lld passages\n", when, qPrintable(found.join(u',')), static_cast<long long>(passages));
        std::fflush(stdout);
    } catch (const std::exception &error) {
        std::printf("%s: %s\n", when, error.what());
        std::fflush(stdout);
        std::_Exit(1);
    }
}

void searchAfterMain()
{
    std::thread late([] { searchAndPrint("after"); });
    late.join();
}

}

int main(int argc, char *argv[])
{
    if (argc != 2) {
        std::fputs("usage: late-search-process DATABASE\n", stderr);
        return 2;
    }
    databasePath = argv[1];
    // Registered before any search makes its statics, so it runs after they are destroyed.
    std::atexit(searchAfterMain);
    searchAndPrint("before");
    return 0;
}
