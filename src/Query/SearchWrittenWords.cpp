#include "Query/SearchWrittenWords.h"

#include "Model/SQLiteError.h"
#include "Query/CaseDiacriticFolding.h"
#include "Query/FullTextCallGuard.h"
#include "Query/FullTextTokenWalk.h"
#include "Support/CancellationToken.h"

#include <sqlite3.h>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include <algorithm>
#include <bit>
#include <cstdint>
#include <memory>

namespace SearchWrittenWords {

namespace {

constexpr unsigned char loweredAscii(unsigned char byte)
{
    return byte >= 'A' && byte <= 'Z' ? byte + ('a' - 'A') : byte;
}

constexpr bool isAsciiWordByte(unsigned char byte)
{
    return (byte >= 'a' && byte <= 'z') || (byte >= 'A' && byte <= 'Z') || (byte >= '0' && byte <= '9');
}

bool isWrittenAs(const Query::Word &word, const char *text, int startByte, int endByte)
{
    const auto *bytes = reinterpret_cast<const unsigned char *>(text);
    const bool ascii = std::all_of(bytes + startByte, bytes + endByte, [](unsigned char byte) { return byte < 0x80; });
    if (ascii) {
        // An ASCII token folds to its letters lowered, which no fold other than ASCII equals.
        if (!word.ascii || qsizetype(word.ascii->size()) != endByte - startByte)
            return false;
        for (int index = startByte; index < endByte; ++index) {
            if (char(loweredAscii(bytes[index])) != (*word.ascii)[std::size_t(index - startByte)])
                return false;
        }
        return true;
    }
    return foldCaseAndDiacritics(QString::fromUtf8(text + startByte, endByte - startByte)) == word.folded;
}

constexpr bool isAsciiSeparator(unsigned char byte)
{
    return byte < 0x80 && !isAsciiWordByte(byte);
}

// The first byte at or after `from` that is not ASCII, or `length`.
int nextOtherByte(const unsigned char *bytes, int from, int length)
{
    int at = from;
#if defined(__SSE2__)
    for (; at + 16 <= length; at += 16) {
        const int high = _mm_movemask_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i *>(bytes + at)));
        if (high != 0)
            return at + std::countr_zero(unsigned(high));
    }
#endif
    while (at < length && bytes[at] < 0x80)
        ++at;
    return at;
}

const std::optional<std::string> noWord;

// The tokens of a stretch handed to the tokenizer, compared with the phrases' words.
struct StretchTokens {
    const char *stretch = nullptr;
    const std::vector<char> *asked = nullptr;
    const std::vector<std::optional<Query::Word>> *words = nullptr;
    std::vector<char> *held = nullptr;
    int *missing = nullptr;
};

int compareStretchToken(void *context, int, const char *, int, int startByte, int endByte)
{
    return FullTextCallGuard::callback([&] {
        auto *tokens = static_cast<StretchTokens *>(context);
        for (std::size_t phrase = 0; phrase < tokens->asked->size(); ++phrase) {
            char &held = (*tokens->held)[phrase];
            if ((*tokens->asked)[phrase] && !held
                && isWrittenAs(*(*tokens->words)[phrase], tokens->stretch, startByte, endByte)) {
                held = 1;
                --*tokens->missing;
            }
        }
        return *tokens->missing == 0 ? SQLITE_DONE : SQLITE_OK;
    });
}

// Where the tokenizer splits ASCII as words and the text holds no asked word as a plain
// ASCII token alone: the tokens that hold or touch other characters are the only ones
// left that may fold to a word. Each run between ASCII separators that holds such a
// character goes to the tokenizer; the plain ASCII words of the text are never placed.
int holdsAmongOtherCharacters(const Fts5ExtensionApi *api, Fts5Context *fts, const char *text, int length,
                              StretchTokens &tokens)
{
    const auto *bytes = reinterpret_cast<const unsigned char *>(text);
    const CancellationToken cancellation = CancellationToken::current();
    for (int at = nextOtherByte(bytes, 0, length); at < length; at = nextOtherByte(bytes, at, length)) {
        if (cancellation.isCancelled())
            return SQLITE_INTERRUPT;
        int start = at;
        while (start > 0 && !isAsciiSeparator(bytes[start - 1]))
            --start;
        int end = at;
        while (end < length && !isAsciiSeparator(bytes[end]))
            ++end;
        tokens.stretch = text + start;
        const int code = api->xTokenize(fts, text + start, end - start, &tokens, &compareStretchToken);
        if (code != SQLITE_OK || *tokens.missing == 0)
            return code;
        at = end;
    }
    return SQLITE_OK;
}

// Whether the text holds the ASCII word, in any case, between ASCII separators or the
// text's ends: where the tokenizer splits ASCII as words, that is one token of its own,
// which folds to the word and so is an instance of the word's phrase. Places where the
// word's first and last bytes both match, setting the bit that lowers an ASCII capital,
// are found 16 at a time where the processor can, and only they are compared whole.
bool holdsAsciiWordAlone(const unsigned char *bytes, int length, const std::string &word)
{
    const int size = int(word.size());
    if (size == 0 || size > length)
        return false;
    const auto *wordBytes = reinterpret_cast<const unsigned char *>(word.data());
    const unsigned char first = wordBytes[0];
    const unsigned char last = wordBytes[size - 1];
    const auto standsAt = [&](int at) {
        for (int index = 0; index < size; ++index) {
            if (loweredAscii(bytes[at + index]) != wordBytes[index])
                return false;
        }
        const bool separatedBefore = at == 0 || (bytes[at - 1] < 0x80 && !isAsciiWordByte(bytes[at - 1]));
        const int after = at + size;
        return separatedBefore && (after == length || (bytes[after] < 0x80 && !isAsciiWordByte(bytes[after])));
    };
    const int places = length - size + 1;
    int at = 0;
#if defined(__SSE2__)
    const __m128i lowering = _mm_set1_epi8(0x20);
    const __m128i firsts = _mm_set1_epi8(char(first));
    const __m128i lasts = _mm_set1_epi8(char(last));
    for (; at + 16 <= places; at += 16) {
        const __m128i starts = _mm_or_si128(_mm_loadu_si128(reinterpret_cast<const __m128i *>(bytes + at)), lowering);
        const __m128i ends
            = _mm_or_si128(_mm_loadu_si128(reinterpret_cast<const __m128i *>(bytes + at + size - 1)), lowering);
        auto candidates = std::uint32_t(
            _mm_movemask_epi8(_mm_and_si128(_mm_cmpeq_epi8(starts, firsts), _mm_cmpeq_epi8(ends, lasts))));
        for (; candidates != 0; candidates &= candidates - 1) {
            if (standsAt(at + std::countr_zero(candidates)))
                return true;
        }
    }
#endif
    for (; at < places; ++at) {
        if ((bytes[at] | 0x20) == first && (bytes[at + size - 1] | 0x20) == last && standsAt(at))
            return true;
    }
    return false;
}

// The full-text index keeps no more of a token than this many bytes, of a document's and
// of a query's alike.
constexpr qsizetype longestIndexedToken = 32768;

// An instance of "veltora_written": its parent tokenizer, which places the tokens.
struct WrittenTokenizer {
    fts5_tokenizer parent {};
    Fts5Tokenizer *instance = nullptr;
};

// What the parent's tokens go through on their way to the index.
struct WrittenTokens {
    const char *text = nullptr;
    void *context = nullptr;
    int (*onToken)(void *, int, const char *, int, int, int) = nullptr;
};

int emitWrittenToken(void *context, int flags, const char *token, int tokenLength, int startByte, int endByte)
{
    return FullTextCallGuard::callback([&] {
        const auto *tokens = static_cast<const WrittenTokens *>(context);
        const auto *bytes = reinterpret_cast<const unsigned char *>(tokens->text);
        // A token written in ASCII folds to its letters lowered, which is the parent's own
        // token; others are folded from their text as the check compares them.
        if (std::all_of(bytes + startByte, bytes + endByte, [](unsigned char byte) { return byte < 0x80; }))
            return tokens->onToken(tokens->context, flags, token, tokenLength, startByte, endByte);
        const QByteArray folded
            = foldCaseAndDiacritics(QString::fromUtf8(tokens->text + startByte, endByte - startByte)).toUtf8();
        if (folded.isEmpty())
            return SQLITE_OK;
        return tokens->onToken(tokens->context, flags, folded.constData(), int(folded.size()), startByte, endByte);
    });
}

int createWrittenTokenizer(void *userData, const char **arguments, int argumentCount, Fts5Tokenizer **made)
{
    return FullTextCallGuard::callback([&] {
        *made = nullptr;
        auto *api = static_cast<fts5_api *>(userData);
        const char *parentName = argumentCount > 0 ? arguments[0] : "unicode61";
        void *parentData = nullptr;
        auto tokenizer = std::make_unique<WrittenTokenizer>();
        int code = api->xFindTokenizer(api, parentName, &parentData, &tokenizer->parent);
        if (code != SQLITE_OK)
            return code;
        code = tokenizer->parent.xCreate(parentData, argumentCount > 0 ? arguments + 1 : arguments,
                                         std::max(argumentCount - 1, 0), &tokenizer->instance);
        if (code != SQLITE_OK)
            return code;
        *made = reinterpret_cast<Fts5Tokenizer *>(tokenizer.release());
        return SQLITE_OK;
    });
}

void deleteWrittenTokenizer(Fts5Tokenizer *made)
{
    auto *tokenizer = reinterpret_cast<WrittenTokenizer *>(made);
    if (tokenizer && tokenizer->instance)
        tokenizer->parent.xDelete(tokenizer->instance);
    delete tokenizer;
}

int tokenizeWritten(Fts5Tokenizer *made, void *context, int flags, const char *text, int length,
                    int (*onToken)(void *, int, const char *, int, int, int))
{
    auto *tokenizer = reinterpret_cast<WrittenTokenizer *>(made);
    // A query's text is a term that writtenTerm made, looked up as it stands.
    if ((flags & FTS5_TOKENIZE_QUERY) != 0)
        return length > 0 ? onToken(context, 0, text, length, 0, length) : SQLITE_OK;
    WrittenTokens tokens {text, context, onToken};
    return tokenizer->parent.xTokenize(tokenizer->instance, &tokens, flags, text, length, &emitWrittenToken);
}

}

void Query::read(int argumentCount, sqlite3_value **arguments)
{
    // Each argument is kept with its kind first, so that a text never equals an integer.
    std::vector<std::string> given;
    given.reserve(std::size_t(std::max(argumentCount, 0)));
    m_knownColumns.assign(std::size_t(std::max(argumentCount, 0)), std::nullopt);
    for (int index = 0; index < argumentCount; ++index) {
        const int type = sqlite3_value_type(arguments[index]);
        if (type == SQLITE_INTEGER) {
            m_knownColumns[std::size_t(index)] = sqlite3_value_int64(arguments[index]);
            given.emplace_back("i");
            continue;
        }
        const unsigned char *text = type == SQLITE_TEXT ? sqlite3_value_text(arguments[index]) : nullptr;
        given.emplace_back("t");
        if (text)
            given.back().append(reinterpret_cast<const char *>(text), std::size_t(sqlite3_value_bytes(arguments[index])));
    }
    // The words are the statement's own, the same at every row: they are folded once.
    if (given == m_arguments && m_words.size() == given.size())
        return;
    m_arguments = std::move(given);
    m_words.clear();
    for (const std::string &argument : m_arguments) {
        if (argument.size() < 2 || argument.front() != 't') {
            m_words.emplace_back();
            continue;
        }
        Word word;
        word.folded = foldCaseAndDiacritics(QString::fromUtf8(argument.data() + 1, qsizetype(argument.size() - 1)));
        const QByteArray folded = word.folded.toUtf8();
        if (std::all_of(folded.cbegin(), folded.cend(), [](char byte) { return static_cast<unsigned char>(byte) < 0x80; }))
            word.ascii = folded.toStdString();
        m_words.emplace_back(std::move(word));
    }
}

bool Query::asksAnything() const
{
    return std::any_of(m_words.cbegin(), m_words.cend(), [](const std::optional<Word> &word) { return bool(word); })
        || std::any_of(m_knownColumns.cbegin(), m_knownColumns.cend(),
                       [](const std::optional<std::int64_t> &columns) { return bool(columns); });
}

int Query::holdsEach(const Fts5ExtensionApi *api, Fts5Context *fts, bool &holds)
{
    holds = false;
    const int phraseCount = std::min({api->xPhraseCount(fts), int(m_words.size()), int(m_knownColumns.size())});
    const int columnCount = std::max(api->xColumnCount(fts), 0);
    // Per column, the phrases asked of it: those with an instance there.
    std::vector<std::vector<char>> asked(std::size_t(columnCount), std::vector<char>(std::size_t(phraseCount), 0));
    std::vector<char> held(std::size_t(std::max(phraseCount, 0)), 0);
    int missing = 0;
    for (int phrase = 0; phrase < phraseCount; ++phrase) {
        const std::optional<std::int64_t> &known = m_knownColumns[std::size_t(phrase)];
        if ((!m_words[std::size_t(phrase)] && !known) || api->xPhraseSize(fts, phrase) != 1)
            continue;
        ++missing;
        Fts5PhraseIter iterator {};
        int column = -1;
        int offset = -1;
        const int code = api->xPhraseFirst(fts, phrase, &iterator, &column, &offset);
        if (code != SQLITE_OK)
            return code;
        // FTS5 gives the instances column by column: once one is in the last column, the
        // rest are too.
        for (; column >= 0 && column < columnCount; api->xPhraseNext(fts, &iterator, &column, &offset)) {
            asked[std::size_t(column)][std::size_t(phrase)] = 1;
            if (column == columnCount - 1)
                break;
        }
        if (!known)
            continue;
        // The index has answered for the phrase: it holds where a column with an instance
        // of it holds the word, and no column is read for it.
        bool found = false;
        for (int column = 0; column < columnCount; ++column) {
            char &columnAsked = asked[std::size_t(column)][std::size_t(phrase)];
            found = found || (columnAsked && column < 63 && ((*known >> column) & 1) != 0);
            columnAsked = 0;
        }
        if (!found)
            return SQLITE_OK;
        held[std::size_t(phrase)] = 1;
        --missing;
    }

    // The shorter texts first (a file name before the document's text): a word found
    // there spares reading the longer one for it.
    std::vector<int> columns;
    std::vector<int> sizes(std::size_t(columnCount), 0);
    for (int column = 0; column < columnCount; ++column) {
        const std::vector<char> &phrases = asked[std::size_t(column)];
        if (std::find(phrases.cbegin(), phrases.cend(), 1) == phrases.cend())
            continue;
        if (const int code = api->xColumnSize(fts, column, &sizes[std::size_t(column)]); code != SQLITE_OK)
            return code;
        columns.push_back(column);
    }
    std::stable_sort(columns.begin(), columns.end(),
                     [&](int a, int b) { return sizes[std::size_t(a)] < sizes[std::size_t(b)]; });

    const bool asciiAsWords = FullTextTokenWalk::splitsAsciiAsWords(api, fts, m_asciiVerdict);
    for (int column : columns) {
        std::vector<char> &phrases = asked[std::size_t(column)];
        for (std::size_t phrase = 0; phrase < phrases.size(); ++phrase)
            phrases[phrase] = phrases[phrase] && !held[phrase];
        if (std::find(phrases.cbegin(), phrases.cend(), 1) == phrases.cend())
            continue;
        const char *text = nullptr;
        int length = 0;
        if (const int code = api->xColumnText(fts, column, &text, &length); code != SQLITE_OK)
            return code;
        if (!text || length < 1)
            continue;
        StretchTokens tokens {text, &phrases, &m_words, &held, &missing};
        int code = SQLITE_OK;
        if (asciiAsWords) {
            // Most texts are plain ASCII and most words too: such a word is looked for as
            // a string, and then only the tokens with other characters.
            const auto *bytes = reinterpret_cast<const unsigned char *>(text);
            for (std::size_t phrase = 0; phrase < phrases.size(); ++phrase) {
                const std::optional<std::string> &ascii = phrases[phrase] ? m_words[phrase]->ascii : noWord;
                if (ascii && holdsAsciiWordAlone(bytes, length, *ascii)) {
                    phrases[phrase] = 0;
                    held[phrase] = 1;
                    --missing;
                }
            }
            if (std::find(phrases.cbegin(), phrases.cend(), 1) != phrases.cend())
                code = holdsAmongOtherCharacters(api, fts, text, length, tokens);
        } else {
            code = api->xTokenize(fts, text, length, &tokens, &compareStretchToken);
        }
        if (code != SQLITE_OK && code != SQLITE_DONE)
            return code;
        if (missing == 0)
            break;
    }
    holds = missing == 0;
    return SQLITE_OK;
}

void registerTokenizerOn(fts5_api *api)
{
    fts5_tokenizer tokenizer {&createWrittenTokenizer, &deleteWrittenTokenizer, &tokenizeWritten};
    if (api->xCreateTokenizer(api, "veltora_written", api, &tokenizer, nullptr) != SQLITE_OK)
        throw SQLiteError::message(QStringLiteral("Unable to register the written-word tokenizer"));
}

std::optional<QByteArray> writtenTerm(const QString &word)
{
    const QByteArray term = foldCaseAndDiacritics(word).toUtf8();
    if (term.isEmpty() || term.size() >= longestIndexedToken)
        return std::nullopt;
    return term;
}

}
