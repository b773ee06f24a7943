#include "Query/PrefixStems.h"

#include <sqlite3.h>

#include <QSet>

#include <memory>
#include <mutex>
#include <optional>
#include <string_view>

namespace {

// The endings the porter stemmer takes off or rewrites, as they are written in words:
// derivational endings, alone and in the pairs the stemmer takes off in turn, each
// followed by nothing or by an inflection. Any ending the stemmer would leave on makes
// a word whose stem still begins with the prefix's own, which the prefix already finds.
constexpr std::string_view derivations[] = {
    "", "al", "ally", "alism", "ality", "alities", "alize", "alization", "ance", "ancy", "ence", "ency", "er",
    "ic", "ical", "ically", "icate", "icity", "able", "ably", "ability", "ibility", "ible", "ibly", "ant", "ement",
    "ment", "ent", "ently", "ion", "ional", "ionally", "ism", "ist", "ate", "ately", "ation", "ational", "ator",
    "ative", "atively", "iti", "ity", "ous", "ously", "ousness", "ive", "ively", "iveness", "ivity", "ize",
    "ization", "izer", "ful", "fully", "fulness", "ness", "li", "ly", "eli", "ely", "logy", "y", "e",
};
constexpr std::string_view inflections[] = {"", "s", "es", "ies", "ed", "ied", "d", "ing", "ings", "er", "ers"};

// Past this many characters FTS5's porter tokenizer passes a word through unstemmed.
constexpr qsizetype longestStemmedWord = 64;
constexpr qsizetype shortestStem = 3;

// The tables' tokenizer, run outside any table on a connection of its own.
class PorterTokenizer {
public:
    PorterTokenizer()
    {
        if (sqlite3_open_v2(":memory:", &m_connection, SQLITE_OPEN_READWRITE | SQLITE_OPEN_MEMORY, nullptr)
            != SQLITE_OK)
            return;
        sqlite3_stmt *statement = nullptr;
        fts5_api *api = nullptr;
        if (sqlite3_prepare_v2(m_connection, "SELECT fts5(?1)", -1, &statement, nullptr) == SQLITE_OK
            && sqlite3_bind_pointer(statement, 1, &api, "fts5_api_ptr", nullptr) == SQLITE_OK)
            sqlite3_step(statement);
        sqlite3_finalize(statement);
        void *userData = nullptr;
        if (!api || api->xFindTokenizer(api, "porter", &userData, &m_methods) != SQLITE_OK)
            return;
        // The arguments of the tables' tokenize option after "porter".
        const char *arguments[] = {"unicode61", "remove_diacritics", "2"};
        if (m_methods.xCreate(userData, arguments, 3, &m_tokenizer) != SQLITE_OK)
            m_tokenizer = nullptr;
    }
    ~PorterTokenizer()
    {
        if (m_tokenizer)
            m_methods.xDelete(m_tokenizer);
        sqlite3_close(m_connection);
    }
    PorterTokenizer(const PorterTokenizer &) = delete;
    PorterTokenizer &operator=(const PorterTokenizer &) = delete;

    // The stem of a text that is one word; empty for any other text.
    QByteArray stem(const QByteArray &word, int flags = FTS5_TOKENIZE_QUERY)
    {
        if (!m_tokenizer)
            return {};
        Tokens tokens;
        const int code = m_methods.xTokenize(m_tokenizer, &tokens, flags, word.constData(), int(word.size()),
                                             &Tokens::append);
        if (code != SQLITE_OK || tokens.count != 1)
            return {};
        return tokens.first;
    }

private:
    struct Tokens {
        int count = 0;
        QByteArray first;

        static int append(void *context, int flags, const char *token, int bytes, int, int)
        {
            auto *tokens = static_cast<Tokens *>(context);
            if (flags & FTS5_TOKEN_COLOCATED)
                return SQLITE_OK;
            if (tokens->count++ == 0)
                tokens->first = QByteArray(token, bytes);
            return SQLITE_OK;
        }
    };

    sqlite3 *m_connection = nullptr;
    fts5_tokenizer m_methods {};
    Fts5Tokenizer *m_tokenizer = nullptr;
};

// The tables' tokenizer, shared by every thread one call at a time.
PorterTokenizer &sharedTokenizer(std::unique_lock<std::mutex> &lock)
{
    static std::mutex mutex;
    static PorterTokenizer tokenizer;
    lock = std::unique_lock(mutex);
    return tokenizer;
}

}

namespace PrefixStems {

std::optional<QByteArray> prefixTerm(const QString &text)
{
    std::unique_lock<std::mutex> lock;
    PorterTokenizer &tokenizer = sharedTokenizer(lock);
    const QByteArray bytes = text.toUtf8();
    const QByteArray prefix = tokenizer.stem(bytes, FTS5_TOKENIZE_QUERY | FTS5_TOKENIZE_PREFIX);
    if (prefix.isEmpty() || tokenizer.stem(bytes) != prefix)
        return std::nullopt;
    return prefix;
}

QStringList missedStems(const QString &prefix)
{
    if (prefix.isEmpty() || prefix.size() > longestStemmedWord)
        return {};
    std::unique_lock<std::mutex> lock;
    PorterTokenizer &tokenizer = sharedTokenizer(lock);

    const QByteArray own = tokenizer.stem(prefix.toUtf8());
    if (own.isEmpty())
        return {};
    // Endings are matched against the lower-case prefix; the tokenizer folds the rest.
    const QByteArray folded = prefix.toLower().toUtf8();

    QStringList stems;
    QSet<QByteArray> seen;
    for (const std::string_view derivation : derivations) {
        for (const std::string_view inflection : inflections) {
            const QByteArray ending = QByteArray(derivation.data(), qsizetype(derivation.size()))
                + QByteArray(inflection.data(), qsizetype(inflection.size()));
            // Every word that begins with the prefix and ends so: the ending starts at
            // any point of the prefix from its second character on whose remainder it
            // continues.
            for (qsizetype start = 1; start <= folded.size(); ++start) {
                const QByteArrayView rest = QByteArrayView(folded).sliced(start);
                if (!ending.startsWith(rest))
                    continue;
                const QByteArray word = folded.first(start) + ending;
                // Only a stem no longer than the prefix is one the prefix reaches past; a
                // longer one not beginning with the prefix's own stem is that of an odd
                // spelling ("happyness"), which would only lengthen the expression.
                const QByteArray stem = tokenizer.stem(word);
                if (stem.size() < shortestStem || stem.size() > folded.size() || stem.startsWith(own)
                    || seen.contains(stem))
                    continue;
                seen.insert(stem);
                // A stem that the tokenizer would stem again cannot be asked for by name.
                if (tokenizer.stem(stem) == stem)
                    stems.append(QString::fromUtf8(stem));
            }
        }
    }
    return stems;
}

}
