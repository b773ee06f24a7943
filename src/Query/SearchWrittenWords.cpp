#include "Query/SearchWrittenWords.h"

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

}

void Query::read(int argumentCount, sqlite3_value **arguments)
{
    std::vector<std::string> given;
    given.reserve(std::size_t(std::max(argumentCount, 0)));
    for (int index = 0; index < argumentCount; ++index) {
        const unsigned char *text = sqlite3_value_type(arguments[index]) == SQLITE_TEXT
            ? sqlite3_value_text(arguments[index])
            : nullptr;
        given.emplace_back(text ? reinterpret_cast<const char *>(text) : "",
                           text ? std::size_t(sqlite3_value_bytes(arguments[index])) : 0);
    }
    // The words are the statement's own, the same at every row: they are folded once.
    if (given == m_arguments && m_words.size() == given.size())
        return;
    m_arguments = std::move(given);
    m_words.clear();
    for (const std::string &argument : m_arguments) {
        if (argument.empty()) {
            m_words.emplace_back();
            continue;
        }
        Word word;
        word.folded = foldCaseAndDiacritics(QString::fromUtf8(argument.data(), qsizetype(argument.size())));
        const QByteArray folded = word.folded.toUtf8();
        if (std::all_of(folded.cbegin(), folded.cend(), [](char byte) { return static_cast<unsigned char>(byte) < 0x80; }))
            word.ascii = folded.toStdString();
        m_words.emplace_back(std::move(word));
    }
}

bool Query::asksAnything() const
{
    return std::any_of(m_words.cbegin(), m_words.cend(), [](const std::optional<Word> &word) { return bool(word); });
}

int Query::holdsEach(const Fts5ExtensionApi *api, Fts5Context *fts, bool &holds)
{
    holds = false;
    const int phraseCount = std::min(api->xPhraseCount(fts), int(m_words.size()));
    const int columnCount = std::max(api->xColumnCount(fts), 0);
    // Per column, the phrases asked of it: those with an instance there.
    std::vector<std::vector<char>> asked(std::size_t(columnCount), std::vector<char>(std::size_t(phraseCount), 0));
    std::vector<char> held(std::size_t(std::max(phraseCount, 0)), 0);
    int missing = 0;
    for (int phrase = 0; phrase < phraseCount; ++phrase) {
        if (!m_words[std::size_t(phrase)] || api->xPhraseSize(fts, phrase) != 1)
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

}
