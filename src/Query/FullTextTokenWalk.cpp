#include "Query/FullTextTokenWalk.h"

#include <sqlite3.h>

#include <array>
#include <bit>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

namespace FullTextTokenWalk {

namespace {

constexpr bool isAsciiWordByte(unsigned char byte)
{
    return (byte >= 'a' && byte <= 'z') || (byte >= 'A' && byte <= 'Z') || (byte >= '0' && byte <= '9');
}

// True for the ASCII bytes that separate tokens; bytes of other characters are not
// separators here, as they are part of the stretch handed to the tokenizer.
constexpr std::array<bool, 256> asciiSeparators = [] {
    std::array<bool, 256> separators{};
    for (int byte = 0; byte < 0x80; ++byte)
        separators[std::size_t(byte)] = !isAsciiWordByte(static_cast<unsigned char>(byte));
    return separators;
}();

constexpr std::uint64_t ones = 0x0101010101010101;
constexpr std::uint64_t highBits = 0x80 * ones;
constexpr int blockBytes = 64;

// The high bit of each of eight ASCII bytes set where the byte is a letter or a digit.
// A byte's high bit is free, so adding to the byte tells whether it reaches a bound
// without a carry into the next byte; setting 0x20 turns capitals into small letters
// and nothing else into a letter.
std::uint64_t asciiWordBytes(std::uint64_t bytes)
{
    const std::uint64_t lowered = bytes | (0x20 * ones);
    const std::uint64_t digits = (bytes + (0x80 - '0') * ones) & ~(bytes + (0x7F - '9') * ones);
    const std::uint64_t letters = (lowered + (0x80 - 'a') * ones) & ~(lowered + (0x7F - 'z') * ones);
    return (digits | letters) & highBits;
}

// The bytes' high bits as one bit per byte, byte 0 in bit 0.
std::uint64_t packedHighBits(std::uint64_t highs)
{
    return ((highs >> 7) * 0x0102040810204080) >> 56;
}

struct Block {
    std::int32_t words;
    int bytes;
};

// The plain ASCII words among the 64 bytes at `bytes`, which follow a separator, up to
// the block's last separator; nothing when the block holds other characters or no
// separator at all.
std::optional<Block> plainAsciiBlock(const unsigned char *bytes)
{
    std::array<std::uint64_t, blockBytes / 8> parts;
    std::memcpy(parts.data(), bytes, blockBytes);
    std::uint64_t anyHighBit = 0;
    for (const std::uint64_t part : parts)
        anyHighBit |= part;
    if (anyHighBit & highBits)
        return std::nullopt;
    std::uint64_t wordBytes = 0;
    for (std::size_t part = 0; part < parts.size(); ++part)
        wordBytes |= packedHighBits(asciiWordBytes(parts[part])) << (8 * part);
    if (wordBytes == ~std::uint64_t(0))
        return std::nullopt;
    // A word that runs on past the block's last separator is left for later.
    const int counted = blockBytes - std::countl_zero(~wordBytes);
    if (counted < blockBytes)
        wordBytes &= (std::uint64_t(1) << counted) - 1;
    const std::uint64_t wordStarts = wordBytes & ~(wordBytes << 1);
    return Block{std::popcount(wordStarts), counted};
}

// One walk over one text: counts positions, visits the tokens from the first wanted
// one, and hands stretches to the tokenizer with offsets into the whole text.
class Walk {
public:
    Walk(const Fts5ExtensionApi *api, Fts5Context *fts, const char *text, std::int32_t firstVisited, void *context,
         Visitor visit)
        : m_api(api)
        , m_fts(fts)
        , m_text(text)
        , m_firstVisited(firstVisited)
        , m_context(context)
        , m_visit(visit)
    {
    }

    int splittingAsciiItself(int length)
    {
        const auto *bytes = reinterpret_cast<const unsigned char *>(m_text);
        int at = 0;
        while (true) {
            while (at < length && asciiSeparators[bytes[at]])
                ++at;
            if (at >= length)
                return SQLITE_OK;
            if (m_position + 1 < m_firstVisited && length - at >= blockBytes) {
                const std::optional<Block> block = plainAsciiBlock(bytes + at);
                if (block && m_position + block->words < m_firstVisited) {
                    m_position += block->words;
                    at += block->bytes;
                    continue;
                }
            }
            const int start = at;
            bool holdsOtherCharacters = false;
            while (at < length && !asciiSeparators[bytes[at]]) {
                holdsOtherCharacters |= bytes[at] >= 0x80;
                ++at;
            }
            const int code = holdsOtherCharacters ? byTokenizer(start, at) : visitToken(0, start, at);
            if (code != SQLITE_OK)
                return code;
        }
    }

    // The tokenizer answers SQLITE_OK when a callback stopped it with SQLITE_DONE, so
    // the walk keeps the visitor's answer itself.
    int byTokenizer(int start, int end)
    {
        m_offset = start;
        m_answer = SQLITE_OK;
        const int code = m_api->xTokenize(m_fts, m_text + start, end - start, this, &Walk::forward);
        return m_answer != SQLITE_OK ? m_answer : code;
    }

private:
    static int forward(void *walk, int flags, const char *, int, int startByte, int endByte)
    {
        auto *self = static_cast<Walk *>(walk);
        self->m_answer = self->visitToken(flags, self->m_offset + startByte, self->m_offset + endByte);
        return self->m_answer;
    }

    int visitToken(int flags, int startByte, int endByte)
    {
        if (!(flags & FTS5_TOKEN_COLOCATED))
            ++m_position;
        if (m_position < m_firstVisited)
            return SQLITE_OK;
        return m_visit(m_context, m_position, startByte, endByte);
    }

    const Fts5ExtensionApi *m_api;
    Fts5Context *m_fts;
    const char *m_text;
    std::int32_t m_firstVisited;
    void *m_context;
    Visitor m_visit;
    std::int32_t m_position = -1;
    int m_offset = 0;
    int m_answer = SQLITE_OK;
};

struct Token {
    int flags;
    int startByte;
    int endByte;

    bool operator==(const Token &) const = default;
};

// Every ASCII letter and digit in one word, every other ASCII character (NUL
// included) alone between two one-letter words, and a word longer than any buffer a
// tokenizer starts with; with the tokens that splitting ASCII as this walk does gives.
struct Sample {
    std::string text;
    std::vector<Token> tokens;
};

// Never destroyed: a search's statement may still run on a thread of its own after main()
// has returned.
const Sample &asciiSample()
{
    static const Sample *const sample = new Sample([] {
        Sample made;
        const auto addWord = [&made](const std::string &word) {
            const int start = int(made.text.size());
            made.text += word;
            made.tokens.push_back(Token{0, start, int(made.text.size())});
        };
        std::string everyWordByte;
        for (int byte = 0; byte < 0x80; ++byte) {
            if (!asciiSeparators[std::size_t(byte)])
                everyWordByte += char(byte);
        }
        addWord(everyWordByte);
        for (int byte = 0; byte < 0x80; ++byte) {
            if (asciiSeparators[std::size_t(byte)]) {
                made.text += char(byte);
                addWord("q");
            }
        }
        made.text += ' ';
        std::string longWord;
        for (int repeat = 0; repeat < 200; ++repeat)
            longWord += "Xy7";
        addWord(longWord);
        return made;
    }());
    return *sample;
}

int recordToken(void *tokens, int flags, const char *, int, int startByte, int endByte)
{
    static_cast<std::vector<Token> *>(tokens)->push_back(Token{flags, startByte, endByte});
    return SQLITE_OK;
}

bool tokenizerSplitsAsciiAsWords(const Fts5ExtensionApi *api, Fts5Context *fts)
{
    const Sample &sample = asciiSample();
    std::vector<Token> tokens;
    const int code = api->xTokenize(fts, sample.text.data(), int(sample.text.size()), &tokens, &recordToken);
    return code == SQLITE_OK && tokens == sample.tokens;
}

// The verdict kept in the function's data slot: the address of one of these two.
char splitsAsciiAsWords;
char splitsAsciiOtherwise;

bool walksAsciiItself(const Fts5ExtensionApi *api, Fts5Context *fts, std::optional<bool> *kept)
{
    if (kept) {
        if (!*kept)
            *kept = tokenizerSplitsAsciiAsWords(api, fts);
        return **kept;
    }
    if (const void *verdict = api->xGetAuxdata(fts, 0))
        return verdict == &splitsAsciiAsWords;
    const bool asWords = tokenizerSplitsAsciiAsWords(api, fts);
    // Should keeping it fail, the next call merely asks the tokenizer again.
    api->xSetAuxdata(fts, asWords ? &splitsAsciiAsWords : &splitsAsciiOtherwise, nullptr);
    return asWords;
}

}

bool splitsAsciiAsWords(const Fts5ExtensionApi *api, Fts5Context *fts, std::optional<bool> &verdict)
{
    return walksAsciiItself(api, fts, &verdict);
}

int walk(const Fts5ExtensionApi *api, Fts5Context *fts, const char *text, int length, std::int32_t firstVisited,
         void *context, Visitor visit, std::optional<bool> *verdict)
{
    Walk walk(api, fts, text, firstVisited, context, visit);
    if (!walksAsciiItself(api, fts, verdict))
        return walk.byTokenizer(0, length);
    return walk.splittingAsciiItself(length);
}

}
