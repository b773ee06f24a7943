#include "Query/SearchExcerpt.h"

#include "Model/SQLiteError.h"
#include "Query/FullTextCallGuard.h"
#include "Query/FullTextTokenWalk.h"
#include "Query/SearchFoldFunction.h"
#include "Query/SearchPassage.h"
#include "Query/SearchProximity.h"
#include "Query/SearchWrittenWords.h"
#include "Query/StoredTextReader.h"
#include "Support/CancellationToken.h"

#include <QByteArray>
#include <QString>
#include <QTextBoundaryFinder>

#include <algorithm>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace SearchExcerpt {

namespace {

// Tokens of context shown before the passage, and the least number of tokens an
// excerpt spans from its first token.
constexpr std::int32_t leadingTokens = 4;
constexpr std::int32_t minimumTokens = 13;
constexpr std::int32_t trailingTokens = 5;
constexpr std::int32_t longestPhraseShown = 64;
// When the leading tokens take more bytes than this, they are dropped and the excerpt
// starts at the passage.
constexpr std::int32_t longestLeadingBytes = 120;
constexpr std::int32_t longestExcerptBytes = 4096;
constexpr qsizetype longestExcerptCharacters = 320;
// The least a stored text is read from at first: its first page or so.
constexpr int minimumStoredRead = 3 * 1024;

// The state of one call's token walk over column 0. Token indices are positions as
// FullTextTokenWalk counts them; byte offsets are into the column's UTF-8 text.
struct Window {
    Window(std::int32_t match, std::int32_t phraseLength)
        : firstToken(std::max(0, match - leadingTokens))
        , lastToken(std::max(firstToken + minimumTokens,
                             match + std::min(phraseLength, longestPhraseShown) + trailingTokens))
        , matchToken(match)
    {
    }

    std::int32_t firstToken;
    // The walk stops at this token.
    std::int32_t lastToken;
    std::int32_t matchToken;
    std::int32_t firstByte = 0;
    // Where the most recently visited token ends.
    std::int32_t lastByte = 0;
    std::int32_t matchByte = 0;
    bool foundMatch = false;
    // The statement's task does not change while it steps: reading the current token
    // once keeps the per-token check to one atomic load.
    CancellationToken cancellation = CancellationToken::current();
};

int visitExcerptToken(void *context, std::int32_t token, int startByte, int endByte)
{
    auto *window = static_cast<Window *>(context);
    if (!window)
        return SQLITE_MISUSE;
    if (window->cancellation.isCancelled())
        return SQLITE_INTERRUPT;
    if (token == window->firstToken)
        window->firstByte = startByte;
    if (token == window->matchToken)
        window->matchByte = startByte;
    window->lastByte = endByte;
    return token < window->lastToken ? SQLITE_OK : SQLITE_DONE;
}

int visitMatchToken(void *context, std::int32_t token, int startByte, int)
{
    auto *window = static_cast<Window *>(context);
    if (!window)
        return SQLITE_MISUSE;
    if (window->cancellation.isCancelled())
        return SQLITE_INTERRUPT;
    if (token != window->matchToken)
        return SQLITE_OK;
    window->matchByte = startByte;
    window->foundMatch = true;
    return SQLITE_DONE;
}

bool isContinuationByte(char byte)
{
    return (static_cast<unsigned char>(byte) & 0xC0) == 0x80;
}

QString firstCharacters(const QString &text, qsizetype count)
{
    // A character is at least one UTF-16 unit, so a short text needs no boundary search.
    if (text.size() <= count)
        return text;
    QTextBoundaryFinder boundaries(QTextBoundaryFinder::Grapheme, text);
    qsizetype end = 0;
    for (qsizetype kept = 0; kept < count; ++kept) {
        const qsizetype next = boundaries.toNextBoundary();
        if (next < 0)
            break;
        end = next;
    }
    return text.left(end);
}

// Whether each phrase has an instance in column 0: what "content : (…)" around an AND of
// the phrases would require of the row.
bool everyPhraseInContent(const Fts5ExtensionApi *api, Fts5Context *fts, int &code)
{
    const int phraseCount = api->xPhraseCount(fts);
    for (int phrase = 0; phrase < phraseCount; ++phrase) {
        int column = -1;
        code = SearchPassage::firstInstanceColumn(api, fts, phrase, column);
        if (code != SQLITE_OK || column != 0)
            return false;
    }
    return true;
}

// What an excerpt call keeps for the rest of its query, in the function's data slot: the
// tokenizer's verdict for the token walk, and the reader of the stored text.
struct ExcerptQuery {
    std::optional<bool> asciiVerdict;
    std::unique_ptr<StoredTextReader> stored;
};

void deleteExcerptQuery(void *query)
{
    delete static_cast<ExcerptQuery *>(query);
}

ExcerptQuery &excerptQuery(const Fts5ExtensionApi *api, Fts5Context *fts, std::unique_ptr<ExcerptQuery> &local)
{
    if (auto *query = static_cast<ExcerptQuery *>(api->xGetAuxdata(fts, 0)))
        return *query;
    // On failure FTS5 deletes the object at once, so this call keeps its own.
    if (api->xSetAuxdata(fts, new ExcerptQuery, &deleteExcerptQuery) == SQLITE_OK) {
        if (auto *query = static_cast<ExcerptQuery *>(api->xGetAuxdata(fts, 0)))
            return *query;
    }
    local = std::make_unique<ExcerptQuery>();
    return *local;
}

// Turns the walked window over the text into the excerpt. `length` is the whole text's,
// of which only a prefix may be at hand: the window's bytes, and the one after them, lie
// within it.
void writeWindow(sqlite3_context *result, const char *text, int length, const Window &window, int tokenizeCode)
{
    std::int32_t start = window.matchByte - window.firstByte > longestLeadingBytes ? window.matchByte : window.firstByte;
    start = std::clamp(start, 0, length);

    std::int32_t end = tokenizeCode == SQLITE_DONE ? window.lastByte : length;
    end = std::max(end, start);
    end = std::min(end, start + longestExcerptBytes);
    const bool cutShort = end < length;
    end = std::min(end, length);
    if (cutShort) {
        while (end > start && isContinuationByte(text[end]))
            --end;
    }

    const QString kept = firstCharacters(QString::fromUtf8(text + start, end - start), longestExcerptCharacters);
    QByteArray excerptText;
    excerptText.reserve(kept.size() * 3 + 8);
    if (start > 0)
        excerptText += "\u2026 ";
    excerptText += kept.toUtf8();
    if (end < length)
        excerptText += " \u2026";
    sqlite3_result_text(result, excerptText.constData(), int(excerptText.size()), SQLITE_TRANSIENT);
}

// The excerpt from the text as stored, read only as far as the window reaches; false when
// the row's value cannot be read so, and the column's text is to be asked for instead.
// The window's tokens are those of the whole text when the walk of a prefix ends at the
// window's last token with a full character to spare before the prefix ends: the
// tokenizer splits the text from left to right, so a token that ends there, and every
// token before it, is split as in the whole text.
bool writeStoredExcerpt(const Fts5ExtensionApi *api, Fts5Context *fts, sqlite3_context *result,
                        ExcerptQuery &query, const Window &initial, std::string_view table, std::string_view column)
{
    constexpr int longestCharacterBytes = 4;
    if (!query.stored || !query.stored->names(table, column))
        query.stored = std::make_unique<StoredTextReader>(sqlite3_context_db_handle(result), std::string(table),
                                                          std::string(column));
    const std::optional<int> size = query.stored->open(api->xRowid(fts));
    if (!size)
        return false;
    if (*size < 1) {
        sqlite3_result_text(result, "", 0, SQLITE_STATIC);
        return true;
    }
    // Words and the spaces between them take six bytes or so in most texts; a read that
    // falls short is followed by one four times as long, until the text is read whole.
    QByteArray text;
    int read = 0;
    int wanted = int(std::clamp<qint64>((qint64(initial.lastToken) + 1) * 12, minimumStoredRead, *size));
    Window window = initial;
    int code = SQLITE_OK;
    for (;;) {
        text.resize(wanted);
        const int readCode = query.stored->read(text.data() + read, wanted - read, read);
        if (readCode != SQLITE_OK) {
            sqlite3_result_error_code(result, readCode);
            return true;
        }
        read = wanted;
        window = initial;
        code = FullTextTokenWalk::walk(api, fts, text.constData(), read, window.firstToken, &window,
                                       &visitExcerptToken, &query.asciiVerdict);
        const bool enough = read == *size || (code == SQLITE_DONE && window.lastByte + longestCharacterBytes <= read);
        if (enough || (code != SQLITE_OK && code != SQLITE_DONE))
            break;
        wanted = int(std::min<qint64>(qint64(read) * 4, *size));
    }
    if (code != SQLITE_OK && code != SQLITE_DONE)
        sqlite3_result_error_code(result, code);
    else
        writeWindow(result, text.constData(), *size, window, code);
    return true;
}

void writeExcerpt(const Fts5ExtensionApi *api, Fts5Context *fts, sqlite3_context *result, int argumentCount,
                  sqlite3_value **arguments)
{
    const CancellationToken cancellation = CancellationToken::current();
    if (cancellation.isCancelled()) {
        sqlite3_result_error_code(result, SQLITE_INTERRUPT);
        return;
    }
    const bool contentOnly = argumentCount > 0 && sqlite3_value_int(arguments[0]) != 0;
    if (contentOnly) {
        int code = SQLITE_OK;
        if (!everyPhraseInContent(api, fts, code)) {
            if (code != SQLITE_OK)
                sqlite3_result_error_code(result, code);
            return;
        }
    }
    const SearchPassage::Outcome passage = SearchPassage::best(api, fts);
    if (passage.code != SQLITE_OK) {
        sqlite3_result_error_code(result, passage.code);
        return;
    }
    const Window initial = passage.match ? Window(passage.match->startToken, passage.match->span()) : Window(0, 1);
    std::unique_ptr<ExcerptQuery> local;
    ExcerptQuery &query = excerptQuery(api, fts, local);

    if (argumentCount >= 3) {
        const auto *table = reinterpret_cast<const char *>(sqlite3_value_text(arguments[1]));
        const auto *column = reinterpret_cast<const char *>(sqlite3_value_text(arguments[2]));
        if (table && column && writeStoredExcerpt(api, fts, result, query, initial, table, column))
            return;
    }

    const char *text = nullptr;
    int length = 0;
    const int columnCode = api->xColumnText(fts, 0, &text, &length);
    if (columnCode != SQLITE_OK) {
        sqlite3_result_error_code(result, columnCode);
        return;
    }
    if (!text || length < 1) {
        sqlite3_result_text(result, "", 0, SQLITE_STATIC);
        return;
    }
    Window window = initial;
    const int tokenizeCode = FullTextTokenWalk::walk(api, fts, text, length, window.firstToken, &window,
                                                     &visitExcerptToken, &query.asciiVerdict);
    if (tokenizeCode != SQLITE_OK && tokenizeCode != SQLITE_DONE) {
        sqlite3_result_error_code(result, tokenizeCode);
        return;
    }
    writeWindow(result, text, length, window, tokenizeCode);
}

void writeMatchByte(const Fts5ExtensionApi *api, Fts5Context *fts, sqlite3_context *result)
{
    const SearchPassage::Outcome passage = SearchPassage::best(api, fts);
    if (passage.code != SQLITE_OK || !passage.match)
        return;

    const char *text = nullptr;
    int length = 0;
    if (api->xColumnText(fts, 0, &text, &length) != SQLITE_OK || !text)
        return;

    Window window(passage.match->startToken, 1);
    const int tokenizeCode =
        FullTextTokenWalk::walk(api, fts, text, length, window.matchToken, &window, &visitMatchToken);
    if ((tokenizeCode != SQLITE_OK && tokenizeCode != SQLITE_DONE) || !window.foundMatch)
        return;
    sqlite3_result_int64(result, window.matchByte);
}

// FTS5 hands out its extension interface through a pointer bound to "SELECT fts5(?1)".
// The statement is finalised before anything is registered: SQLite refuses to replace
// a function (veltora_contains_folded, on a connection that registers twice) while a
// statement of the connection is still active.
fts5_api *fullTextApi(sqlite3 *connection)
{
    sqlite3_stmt *rawStatement = nullptr;
    const int prepareCode = sqlite3_prepare_v2(connection, "SELECT fts5(?1)", -1, &rawStatement, nullptr);
    if (prepareCode != SQLITE_OK || !rawStatement) {
        sqlite3_finalize(rawStatement);
        throw SQLiteError::sqlite(prepareCode, QStringLiteral("Unable to prepare search excerpt registration"));
    }
    const std::unique_ptr<sqlite3_stmt, int (*)(sqlite3_stmt *)> statement(rawStatement, &sqlite3_finalize);

    fts5_api *api = nullptr;
    const bool bound = sqlite3_bind_pointer(statement.get(), 1, &api, "fts5_api_ptr", nullptr) == SQLITE_OK;
    if (!bound || sqlite3_step(statement.get()) != SQLITE_ROW || !api || api->iVersion < 2)
        throw SQLiteError::message(QStringLiteral("The SQLite full-text excerpt API is unavailable"));
    return api;
}

}

void excerpt(const Fts5ExtensionApi *api, Fts5Context *fts, sqlite3_context *result, int argumentCount,
             sqlite3_value **arguments)
{
    if (!api || !fts || !result)
        return;
    FullTextCallGuard::function(result, [&] { writeExcerpt(api, fts, result, argumentCount, arguments); });
}

void matchByte(const Fts5ExtensionApi *api, Fts5Context *fts, sqlite3_context *result, int, sqlite3_value **)
{
    if (!api || !fts || !result)
        return;
    // This function never fails the statement: a failure of any kind answers NULL.
    try {
        writeMatchByte(api, fts, result);
    } catch (...) {
        sqlite3_result_null(result);
    }
}

void registerOn(sqlite3 *connection)
{
    fts5_api *const api = fullTextApi(connection);
    SearchProximity::registerOn(api);
    SearchPassage::registerOn(api);
    SearchWrittenWords::registerTokenizerOn(api);
    if (api->xCreateFunction(api, "veltora_match_byte", nullptr, &matchByte, nullptr) != SQLITE_OK)
        throw SQLiteError::message(QStringLiteral("Unable to register page search"));
    const int excerptCode = api->xCreateFunction(api, "veltora_excerpt", nullptr, &excerpt, nullptr);
    if (excerptCode != SQLITE_OK)
        throw SQLiteError::sqlite(excerptCode, QStringLiteral("Unable to register search excerpts"));

    // Compiled set queries compare quoted phrases through veltora_contains_folded and
    // veltora_matched_contains_folded, and this is the one registration every connection
    // of the store makes.
    SearchFoldFunction::registerOn(connection);
    SearchFoldFunction::registerMatchedOn(api);
}

}
