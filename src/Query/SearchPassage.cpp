#include "Query/SearchPassage.h"

#include "Model/SQLiteError.h"
#include "Query/FullTextCallGuard.h"
#include "Query/SearchWrittenWords.h"
#include "Support/CancellationToken.h"

#include <algorithm>
#include <limits>
#include <memory>
#include <vector>

namespace SearchPassage {

namespace {

constexpr int maximumPhrases = 256;
constexpr int maximumSteps = 8192;
// How far, in tokens, an earlier instance may start before the one just visited and
// still share its window.
constexpr std::int32_t windowReach = 48;

// One open phrase cursor. FTS5 reports a phrase's instances column by column and sets
// the column to −1 at the end, so a cursor that has left column 0 never returns to it.
struct Cursor {
    int phrase = 0;
    int length = 0;
    Fts5PhraseIter iterator{};
    int column = -1;
    int offset = -1;

    bool isActive() const { return column == 0; }
};

struct Instance {
    std::int32_t start = 0;
    std::int32_t end = 0;
};

Outcome walk(const Fts5ExtensionApi *api, Fts5Context *fts)
{
    const int phraseCount = std::min(api->xPhraseCount(fts), maximumPhrases);
    std::vector<Cursor> cursors;
    for (int phrase = 0; phrase < phraseCount; ++phrase) {
        Cursor cursor;
        cursor.phrase = phrase;
        const int code = api->xPhraseFirst(fts, phrase, &cursor.iterator, &cursor.column, &cursor.offset);
        if (code != SQLITE_OK)
            return {std::nullopt, code};
        if (cursor.column != 0 || cursor.offset < 0)
            continue;
        cursor.length = api->xPhraseSize(fts, phrase);
        cursors.push_back(cursor);
    }

    if (cursors.empty())
        return {};
    if (cursors.size() == 1) {
        const Cursor &only = cursors.front();
        return {Match{only.offset, only.offset + only.length, 1, true}, SQLITE_OK};
    }

    std::int64_t totalLength = 0;
    for (const Cursor &cursor : cursors)
        totalLength += cursor.length;

    // The latest visited instance of each phrase, indexed like `cursors` (which are in
    // phrase order, one per phrase), so the window's instances come out sorted by phrase.
    std::vector<std::optional<Instance>> latest(cursors.size());
    std::optional<Match> bestMatch;
    std::int64_t bestScore = 0;
    const CancellationToken cancellation = CancellationToken::current();

    for (int step = 0; step < maximumSteps; ++step) {
        if (cancellation.isCancelled())
            return {std::nullopt, SQLITE_INTERRUPT};

        // The active cursor with the smallest offset; a tie goes to the lowest phrase.
        std::size_t chosen = cursors.size();
        for (std::size_t i = 0; i < cursors.size(); ++i) {
            if (cursors[i].isActive() && (chosen == cursors.size() || cursors[i].offset < cursors[chosen].offset))
                chosen = i;
        }
        if (chosen == cursors.size())
            break;

        const std::int32_t offset = cursors[chosen].offset;
        latest[chosen] = Instance{offset, offset + cursors[chosen].length};

        Match window;
        window.startToken = std::numeric_limits<std::int32_t>::max();
        window.endToken = std::numeric_limits<std::int32_t>::min();
        window.phraseCount = 0;
        window.inOrder = true;
        const Instance *previous = nullptr;
        for (const std::optional<Instance> &instance : latest) {
            if (!instance || std::int64_t(offset) - instance->start > windowReach)
                continue;
            ++window.phraseCount;
            window.startToken = std::min(window.startToken, instance->start);
            window.endToken = std::max(window.endToken, instance->end);
            if (previous && instance->start < previous->end)
                window.inOrder = false;
            previous = &*instance;
        }

        const std::int64_t windowScore = score(window);
        if (!bestMatch || windowScore > bestScore) {
            bestMatch = window;
            bestScore = windowScore;
        }
        if (window.phraseCount == std::int64_t(cursors.size()) && window.inOrder && window.span() <= totalLength)
            break;

        Cursor &advanced = cursors[chosen];
        api->xPhraseNext(fts, &advanced.iterator, &advanced.column, &advanced.offset);
    }
    return {bestMatch, SQLITE_OK};
}

}

Outcome best(const Fts5ExtensionApi *api, Fts5Context *fts) noexcept
{
    try {
        return walk(api, fts);
    } catch (...) {
        return {std::nullopt, FullTextCallGuard::codeFor(std::current_exception())};
    }
}

int firstInstanceColumn(const Fts5ExtensionApi *api, Fts5Context *fts, int phrase, int &column)
{
    Fts5PhraseIter iterator{};
    int offset = -1;
    column = -1;
    const int code = api->xPhraseFirst(fts, phrase, &iterator, &column, &offset);
    if (code != SQLITE_OK || offset < 0)
        column = -1;
    return code;
}

std::int64_t score(const Match &match)
{
    const std::int64_t base = 100 * match.phraseCount;
    if (match.phraseCount < 2)
        return base;
    const std::int64_t span = match.span();
    return base + (match.inOrder ? 16 : 0) + (span <= 64 ? 64 - span : 0);
}

void quality(const Fts5ExtensionApi *api, Fts5Context *fts, sqlite3_context *result, int argumentCount,
             sqlite3_value **arguments)
{
    if (!api || !fts || !result)
        return;
    if (argumentCount > 0) {
        bool holds = false;
        int code = SQLITE_OK;
        FullTextCallGuard::function(result, [&] {
            // The words, folded, and the token walk's verdict are kept for the statement's
            // later rows; on failure FTS5 deletes the object at once, and this row keeps
            // its own.
            std::unique_ptr<SearchWrittenWords::Query> local;
            auto *written = static_cast<SearchWrittenWords::Query *>(api->xGetAuxdata(fts, 0));
            if (!written) {
                const auto deleteQuery = [](void *query) { delete static_cast<SearchWrittenWords::Query *>(query); };
                if (api->xSetAuxdata(fts, new SearchWrittenWords::Query, deleteQuery) == SQLITE_OK)
                    written = static_cast<SearchWrittenWords::Query *>(api->xGetAuxdata(fts, 0));
                if (!written) {
                    local = std::make_unique<SearchWrittenWords::Query>();
                    written = local.get();
                }
            }
            written->read(argumentCount, arguments);
            if (written->asksAnything())
                code = written->holdsEach(api, fts, holds);
            else
                holds = true;
        });
        // A row that fails the statement, or that does not hold the words, has no quality;
        // an exception has already failed the statement.
        if (code != SQLITE_OK)
            sqlite3_result_error_code(result, code);
        if (code != SQLITE_OK || !holds)
            return;
    }
    const Outcome outcome = best(api, fts);
    if (outcome.code != SQLITE_OK)
        sqlite3_result_error_code(result, outcome.code);
    else
        sqlite3_result_int64(result, outcome.match ? score(*outcome.match) : 0);
}

void registerOn(fts5_api *api)
{
    if (api->xCreateFunction(api, "veltora_match_quality", nullptr, &quality, nullptr) != SQLITE_OK)
        throw SQLiteError::message(QStringLiteral("Unable to register match quality"));
}

}
