#include "Query/IndexTokenizer.h"

#include <sqlite3.h>

#include <mutex>

namespace {

// The tables' tokenizer, created on a connection of its own.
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

    bool visit(QByteArrayView text, int flags, const IndexTokenizer::Visitor &visitor)
    {
        if (!m_tokenizer)
            return false;
        const auto each = [](void *context, int tokenFlags, const char *token, int bytes, int start, int end) {
            if (!(tokenFlags & FTS5_TOKEN_COLOCATED))
                (*static_cast<const IndexTokenizer::Visitor *>(context))(QByteArrayView(token, bytes), start, end);
            return SQLITE_OK;
        };
        return m_methods.xTokenize(m_tokenizer, const_cast<IndexTokenizer::Visitor *>(&visitor), flags,
                                   text.data(), int(text.size()), each)
            == SQLITE_OK;
    }

private:
    sqlite3 *m_connection = nullptr;
    fts5_tokenizer m_methods {};
    Fts5Tokenizer *m_tokenizer = nullptr;
};

// One tokenizer for every thread, one call at a time. It is never destroyed: the process
// ends without waiting for its background threads, and a search still running on one of
// them at exit must not meet a tokenizer whose connection the exit handlers closed.
bool visitWith(QByteArrayView text, int flags, const IndexTokenizer::Visitor &visitor)
{
    static std::mutex &mutex = *new std::mutex;
    static PorterTokenizer &tokenizer = *new PorterTokenizer;
    const std::lock_guard lock(mutex);
    return tokenizer.visit(text, flags, visitor);
}

}

namespace IndexTokenizer {

bool visitTerms(QByteArrayView text, const Visitor &visit)
{
    return visitWith(text, FTS5_TOKENIZE_DOCUMENT, visit);
}

QByteArray stem(const QByteArray &word, bool prefix)
{
    int count = 0;
    QByteArray first;
    const bool tokenized = visitWith(word, prefix ? FTS5_TOKENIZE_QUERY | FTS5_TOKENIZE_PREFIX : FTS5_TOKENIZE_QUERY,
                                     [&](QByteArrayView term, int, int) {
                                         if (count++ == 0)
                                             first = term.toByteArray();
                                     });
    return tokenized && count == 1 ? first : QByteArray();
}

bool makesTerms(const QString &text)
{
    bool any = false;
    // A text that cannot be judged is not taken for one without terms.
    const bool tokenized = visitWith(text.toUtf8(), FTS5_TOKENIZE_QUERY, [&](QByteArrayView, int, int) { any = true; });
    return any || !tokenized;
}

}
