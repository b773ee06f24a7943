#include "Query/SearchWrittenWords.h"

#include "Query/CaseDiacriticFolding.h"
#include "Query/FullTextCallGuard.h"
#include "Query/FullTextTokenWalk.h"
#include "Support/CancellationToken.h"

#include <sqlite3.h>

#include <algorithm>
#include <functional>
#include <numeric>

namespace SearchWrittenWords {

namespace {

// An instance of a phrase that asks for a word, at its token position in one column.
struct Wanted {
    std::int32_t position = 0;
    int phrase = 0;
};

// One walk over one column's text: the instances it is to look at, in position order,
// and which phrases have been found written as asked, shared by every column's walk.
struct ColumnWalk {
    const char *text = nullptr;
    const std::vector<Wanted> *wanted = nullptr;
    std::size_t next = 0;
    const std::vector<std::optional<Query::Word>> *words = nullptr;
    std::vector<char> *held = nullptr;
    int *missing = nullptr;
    // The statement's task does not change while it steps: reading the current token
    // once keeps the per-token check to one atomic load.
    CancellationToken cancellation = CancellationToken::current();
};

bool isWrittenAs(const Query::Word &word, const char *text, int startByte, int endByte)
{
    const auto *bytes = reinterpret_cast<const unsigned char *>(text);
    const bool ascii = std::all_of(bytes + startByte, bytes + endByte, [](unsigned char byte) { return byte < 0x80; });
    if (ascii) {
        // An ASCII token folds to its letters lowered, which no fold other than ASCII equals.
        if (!word.ascii || qsizetype(word.ascii->size()) != endByte - startByte)
            return false;
        for (int index = startByte; index < endByte; ++index) {
            const unsigned char byte = bytes[index];
            const char lowered = char(byte >= 'A' && byte <= 'Z' ? byte + ('a' - 'A') : byte);
            if (lowered != (*word.ascii)[std::size_t(index - startByte)])
                return false;
        }
        return true;
    }
    return foldCaseAndDiacritics(QString::fromUtf8(text + startByte, endByte - startByte)) == word.folded;
}

constexpr unsigned char loweredAscii(unsigned char byte)
{
    return byte >= 'A' && byte <= 'Z' ? byte + ('a' - 'A') : byte;
}

constexpr bool isAsciiWordByte(unsigned char byte)
{
    return (byte >= 'a' && byte <= 'z') || (byte >= 'A' && byte <= 'Z') || (byte >= '0' && byte <= '9');
}

bool isPlainAscii(const unsigned char *bytes, int length)
{
    unsigned char any = 0;
    for (int index = 0; index < length; ++index)
        any |= bytes[index];
    return any < 0x80;
}

struct LoweredHash {
    std::size_t operator()(unsigned char byte) const { return loweredAscii(byte); }
};
struct LoweredEqual {
    bool operator()(unsigned char a, unsigned char b) const { return loweredAscii(a) == loweredAscii(b); }
};

// Whether the text holds the ASCII word, in any case, between ASCII separators or the
// text's ends: where the tokenizer splits ASCII as words, that is one token of its own,
// which folds to the word and so is an instance of the word's phrase.
bool holdsAsciiWordAlone(const unsigned char *bytes, int length, const std::string &word)
{
    const auto *wordBytes = reinterpret_cast<const unsigned char *>(word.data());
    const std::boyer_moore_horspool_searcher searcher(wordBytes, wordBytes + word.size(), LoweredHash {},
                                                     LoweredEqual {});
    const unsigned char *end = bytes + length;
    for (const unsigned char *from = bytes; from < end;) {
        const unsigned char *found = std::search(from, end, searcher);
        if (found == end)
            return false;
        const unsigned char *after = found + word.size();
        const bool separatedBefore = found == bytes || (found[-1] < 0x80 && !isAsciiWordByte(found[-1]));
        const bool separatedAfter = after == end || (*after < 0x80 && !isAsciiWordByte(*after));
        if (separatedBefore && separatedAfter)
            return true;
        from = found + 1;
    }
    return false;
}

int visitToken(void *context, std::int32_t position, int startByte, int endByte)
{
    return FullTextCallGuard::callback([&] {
        auto *walk = static_cast<ColumnWalk *>(context);
        if (!walk)
            return SQLITE_MISUSE;
        if (walk->cancellation.isCancelled())
            return SQLITE_INTERRUPT;
        const std::vector<Wanted> &wanted = *walk->wanted;
        while (walk->next < wanted.size() && wanted[walk->next].position < position)
            ++walk->next;
        for (; walk->next < wanted.size() && wanted[walk->next].position == position; ++walk->next) {
            const int phrase = wanted[walk->next].phrase;
            char &held = (*walk->held)[std::size_t(phrase)];
            if (!held && isWrittenAs(*(*walk->words)[std::size_t(phrase)], walk->text, startByte, endByte)) {
                held = 1;
                --*walk->missing;
            }
        }
        return *walk->missing == 0 || walk->next >= wanted.size() ? SQLITE_DONE : SQLITE_OK;
    });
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
    const int columnCount = api->xColumnCount(fts);
    std::vector<std::vector<Wanted>> byColumn(std::size_t(std::max(columnCount, 0)));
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
        for (; column >= 0; api->xPhraseNext(fts, &iterator, &column, &offset)) {
            if (column < columnCount && offset >= 0)
                byColumn[std::size_t(column)].push_back({offset, phrase});
        }
    }

    // The shorter texts first (a file name before the document's text): a word found
    // there spares reading the longer one for it.
    std::vector<int> columns(byColumn.size());
    std::iota(columns.begin(), columns.end(), 0);
    std::vector<int> sizes(byColumn.size(), 0);
    for (int column : columns) {
        if (!byColumn[std::size_t(column)].empty()) {
            const int code = api->xColumnSize(fts, column, &sizes[std::size_t(column)]);
            if (code != SQLITE_OK)
                return code;
        }
    }
    std::stable_sort(columns.begin(), columns.end(),
                     [&](int a, int b) { return sizes[std::size_t(a)] < sizes[std::size_t(b)]; });

    for (int column : columns) {
        if (missing == 0)
            break;
        std::vector<Wanted> &wanted = byColumn[std::size_t(column)];
        std::erase_if(wanted, [&](const Wanted &instance) { return held[std::size_t(instance.phrase)] != 0; });
        if (wanted.empty())
            continue;
        const char *text = nullptr;
        int length = 0;
        if (const int code = api->xColumnText(fts, column, &text, &length); code != SQLITE_OK)
            return code;
        if (!text || length < 1)
            continue;
        // Most texts are plain ASCII and most words too: such a word is looked for as a
        // string, without placing tokens, and in a plain ASCII text no other token can
        // fold to any word, so the walk over the text is spared.
        if (FullTextTokenWalk::splitsAsciiAsWords(api, fts, m_asciiVerdict)) {
            const auto *bytes = reinterpret_cast<const unsigned char *>(text);
            std::vector<char> asked(held.size(), 0);
            for (const Wanted &instance : wanted)
                asked[std::size_t(instance.phrase)] = 1;
            for (std::size_t phrase = 0; phrase < asked.size(); ++phrase) {
                if (!asked[phrase])
                    continue;
                const std::optional<std::string> &ascii = m_words[phrase]->ascii;
                if (ascii && holdsAsciiWordAlone(bytes, length, *ascii)) {
                    held[phrase] = 1;
                    --missing;
                }
            }
            std::erase_if(wanted, [&](const Wanted &instance) { return held[std::size_t(instance.phrase)] != 0; });
            if (wanted.empty() || isPlainAscii(bytes, length))
                continue;
        }
        std::stable_sort(wanted.begin(), wanted.end(),
                         [](const Wanted &a, const Wanted &b) { return a.position < b.position; });
        ColumnWalk walk;
        walk.text = text;
        walk.wanted = &wanted;
        walk.words = &m_words;
        walk.held = &held;
        walk.missing = &missing;
        const int code = FullTextTokenWalk::walk(api, fts, text, length, wanted.front().position, &walk, &visitToken,
                                                 &m_asciiVerdict);
        if (code != SQLITE_OK && code != SQLITE_DONE)
            return code;
    }
    holds = missing == 0;
    return SQLITE_OK;
}

}
