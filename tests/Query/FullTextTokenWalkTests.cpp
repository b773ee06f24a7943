/*
 * Checks FullTextTokenWalk::walk against the FTS5 tokenizer itself. A test-only auxiliary
 * function, walk_difference, tokenizes a row's column 0 both ways and returns an empty string when
 * the walk visits exactly the tokenizer's tokens, or both lists when it does not. The test obtains
 * the fts5_api pointer, registers the function, fills several FTS5 tables with different
 * tokenizers with random text and queries every row under several first positions and stop counts.
 */
#include "FtsTestDatabase.h"
#include "Query/FullTextTokenWalk.h"

#include <gtest/gtest.h>

#include <sqlite3.h>

#include <memory>
#include <random>
#include <sstream>
#include <string>
#include <vector>

namespace {

// A token's position with its byte range; the defaulted equality lets whole vectors be compared.
struct Token {
    std::int32_t position;
    int startByte;
    int endByte;

    bool operator==(const Token &) const = default;
};

// The tokenizer's tokens with their positions: a colocated token shares the position
// of the one before it.
struct Tokenized {
    // Starts at -1 so that the first token that is not colocated takes position 0.
    std::int32_t position = -1;
    std::vector<Token> tokens;
};

int recordTokenizerToken(void *context, int flags, const char *, int, int startByte, int endByte)
{
    auto *tokenized = static_cast<Tokenized *>(context);
    if (!(flags & FTS5_TOKEN_COLOCATED))
        ++tokenized->position;
    tokenized->tokens.push_back(Token{tokenized->position, startByte, endByte});
    return SQLITE_OK;
}

struct Walked {
    std::size_t stopAfter;
    std::vector<Token> tokens;
};

int recordWalkedToken(void *context, std::int32_t position, int startByte, int endByte)
{
    auto *walked = static_cast<Walked *>(context);
    walked->tokens.push_back(Token{position, startByte, endByte});
    // SQLITE_DONE on the stopAfter-th token asks the walk to stop; a stopAfter of 0 never matches,
    // since the size is at least 1 after the push.
    return walked->tokens.size() == walked->stopAfter ? SQLITE_DONE : SQLITE_OK;
}

std::string described(const std::vector<Token> &tokens)
{
    std::ostringstream text;
    for (const Token &token : tokens)
        text << token.position << ':' << token.startByte << '-' << token.endByte << ' ';
    return text.str();
}

// SQL walk_difference(<fts table>, first visited, n): "" when the walk over column 0
// visits the tokenizer's own tokens from the first visited position on, ending with
// SQLITE_DONE after the n-th when n is positive; otherwise both token lists.
void walkDifference(const Fts5ExtensionApi *api, Fts5Context *fts, sqlite3_context *result, int,
                    sqlite3_value **arguments)
{
    const char *text = nullptr;
    int length = 0;
    api->xColumnText(fts, 0, &text, &length);
    // FTS5 consumes the table argument, so arguments[0] is the first SQL argument after it.
    const std::int32_t firstVisited = sqlite3_value_int(arguments[0]);
    const auto stopAfter = std::size_t(sqlite3_value_int(arguments[1]));

    Tokenized tokenized;
    const int tokenizerCode = api->xTokenize(fts, text, length, &tokenized, &recordTokenizerToken);
    std::vector<Token> expected;
    for (const Token &token : tokenized.tokens) {
        if (token.position >= firstVisited)
            expected.push_back(token);
    }
    // For example, with stopAfter 17 and 30 expected tokens the walk must end with SQLITE_DONE
    // after exactly 17; with only 10 it must visit all 10 and end with SQLITE_OK.
    const int expectedCode = stopAfter > 0 && expected.size() >= stopAfter ? SQLITE_DONE : SQLITE_OK;
    if (expectedCode == SQLITE_DONE)
        expected.resize(stopAfter);

    Walked walked{stopAfter, {}};
    const int code = FullTextTokenWalk::walk(api, fts, text, length, firstVisited, &walked, &recordWalkedToken);
    std::string difference;
    // Any difference in code, tokens or the tokenizer's own result reports both lists.
    if (tokenizerCode != SQLITE_OK || code != expectedCode || walked.tokens != expected)
        difference = "code " + std::to_string(code) + "\nwalked    " + described(walked.tokens) + "\ntokenizer "
            + described(expected);
    sqlite3_result_text(result, difference.c_str(), int(difference.size()), SQLITE_TRANSIENT);
}

fts5_api *fullTextApi(sqlite3 *connection)
{
    sqlite3_stmt *statement = nullptr;
    fts5_api *api = nullptr;
    // Binding a pointer of type "fts5_api_ptr" to SELECT fts5(?1) is FTS5's way of handing out its
    // API; api stays null if that fails.
    sqlite3_prepare_v2(connection, "SELECT fts5(?1)", -1, &statement, nullptr);
    sqlite3_bind_pointer(statement, 1, &api, "fts5_api_ptr", nullptr);
    sqlite3_step(statement);
    sqlite3_finalize(statement);
    return api;
}

// Text that is mostly plain ASCII words, as most documents are, mixed with every kind
// of stretch the walk hands to the tokenizer: accented words, marks at a stretch's
// start, separators and letters of other scripts, emoji, broken UTF-8; with every ASCII
// character, NUL included, and words longer than the blocks the walk counts at once.
std::string randomText(std::mt19937 &random)
{
    static const std::vector<std::string> plain = {
        "lease", "a", "Tenant", "2023", "x9", "the", "Of", "Counsel", "i", "deposition", std::string(70, 'w'),
    };
    static const std::vector<std::string> other = [] {
        std::vector<std::string> made = {
            "O'Brien", "C++", "$100", "e-mail", "under_score", "2023-17", "M\xC3\xBCller", "e\xCC\x81" "cole",
            "\xCC\x81x", "em\xE2\x80\x94" "dash", "\xE6\xBC\xA2\xE5\xAD\x97", "\xF0\x9F\x98\x80",
            "O\xE2\x80\x99" "Brien", "\xC2\xA0", "\x80", "\xC3", "\xE2\x82", "\xFF", "Stra\xC3\x9F" "e", "x\xC3\xA9x",
        };
        // Every ASCII byte, NUL included, is also a piece of its own.
        for (int byte = 0; byte < 0x80; ++byte)
            made.emplace_back(1, char(byte));
        return made;
    }();
    static const char *const spacing[] = {" ", " ", " ", ", ", ". ", "\n", "\t", "", " - "};
    std::string text;
    const int count = std::uniform_int_distribution<int>(0, 160)(random);
    for (int i = 0; i < count; ++i) {
        // About one piece in ten comes from the unusual pieces, the rest from plain words.
        const std::vector<std::string> &pieces = std::uniform_int_distribution<int>(0, 9)(random) == 0 ? other : plain;
        text += pieces[std::uniform_int_distribution<std::size_t>(0, pieces.size() - 1)(random)];
        text += spacing[std::uniform_int_distribution<std::size_t>(0, std::size(spacing) - 1)(random)];
    }
    return text;
}

TEST(FullTextTokenWalk, VisitsExactlyTheTokenizersTokensWhateverTheTokenizer)
{
    FtsTestDatabase database;
    fts5_api *api = fullTextApi(database.connection());
    ASSERT_NE(api, nullptr);
    ASSERT_EQ(api->xCreateFunction(api, "walk_difference", nullptr, &walkDifference, nullptr), SQLITE_OK);

    // The index's own tokenizer, and tokenizers that split ASCII otherwise, for which
    // the walk must leave all the splitting to them.
    const char *const tables[] = {
        "document_content_fts",
        "CREATE VIRTUAL TABLE word_characters USING fts5(content, tokenize=\"unicode61 tokenchars '-_'\")",
        "CREATE VIRTUAL TABLE letter_separators USING fts5(content, tokenize=\"unicode61 separators 'x'\")",
        "CREATE VIRTUAL TABLE ascii_words USING fts5(content, tokenize='ascii')",
        "CREATE VIRTUAL TABLE trigrams USING fts5(content, tokenize='trigram')",
    };
    std::mt19937 random(11);
    for (const char *table : tables) {
        QString name = QString::fromUtf8(table);
        if (name.startsWith(QLatin1String("CREATE"))) {
            database.execute(name);
            // For the CREATE statements the table name is the fourth space-separated word.
            name = name.section(QLatin1Char(' '), 3, 3);
        }
        const QByteArray insert = QStringLiteral("INSERT INTO %1 (content) VALUES (?)").arg(name).toUtf8();
        sqlite3_stmt *statement = nullptr;
        ASSERT_EQ(sqlite3_prepare_v2(database.connection(), insert.constData(), -1, &statement, nullptr), SQLITE_OK);
        // The owner finalizes the statement even when an ASSERT returns early.
        const std::unique_ptr<sqlite3_stmt, int (*)(sqlite3_stmt *)> owned(statement, &sqlite3_finalize);
        for (int row = 0; row < 60; ++row) {
            const std::string text = randomText(random);
            sqlite3_bind_text(statement, 1, text.data(), int(text.size()), SQLITE_TRANSIENT);
            ASSERT_EQ(sqlite3_step(statement), SQLITE_DONE);
            sqlite3_reset(statement);
        }
        // Position 150 can lie past the last token of a short row, where nothing must be visited.
        for (const int firstVisited : {0, 9, 150}) {
            for (const int stopAfter : {0, 17}) {
                const QString sql = QStringLiteral("SELECT walk_difference(%1, %2, %3) FROM %1");
                const QVariantList differences = database.column(sql.arg(name).arg(firstVisited).arg(stopAfter));
                // Without rows the check would pass while testing nothing.
                ASSERT_FALSE(differences.isEmpty());
                for (const QVariant &difference : differences)
                    ASSERT_EQ(difference.toString(), QString())
                        << name.toStdString() << " from " << firstVisited << " stopping after " << stopAfter;
            }
        }
    }
}

}
