/*
 * Collects, from an open store, the documents that have a stored text and, for each folded word,
 * the number of those documents that hold it. The constructor lists every document, sorts them by
 * path, reads their texts 500 at a time, and splits each text and file name with forEachToken. It
 * keeps each document's set of words, the first typed form of each fold, and finally the words
 * sorted by fold. The store is held by reference for text(), so it must outlive this object.
 */
#include "SearchBenchIndexWords.h"

#include "Model/ResultSortOrder.h"
#include "Model/SearchResult.h"
#include "Model/SearchResultFilters.h"
#include "Query/CaseDiacriticFolding.h"
#include "Store/SQLiteIndexStore.h"

#include <QChar>
#include <QSet>

#include <algorithm>
#include <cstdio>

namespace {

// Ids per contents() call, which bounds how many texts are held at once.
constexpr std::size_t readChunk = 500;
constexpr int shortestWord = 3;
constexpr int longestWord = 20;

}

bool SearchBenchIndexWords::Token::isWord() const
{
    return onlyLetters && letters >= shortestWord && letters <= longestWord;
}

SearchBenchIndexWords::SearchBenchIndexWords(const SQLiteIndexStore &store)
    : m_store(store)
{
    // The count is taken first so that one page from offset 0 lists every document; the order
    // asked for does not matter, since the list is sorted by path below.
    const qint64 indexed = store.countRecentDocuments(SearchResultFilters::empty);
    struct Listed {
        qint64 id;
        QString path;
        QString fileName;
    };
    std::vector<Listed> listed;
    for (const SearchResult &result :
         store.recentDocuments(SearchResultFilters::empty, indexed, 0, ResultSortOrder::relevance()))
        listed.push_back({result.id, result.path, result.fileName});
    // Sorting by path makes documents() and the first typed forms the same for any index built
    // over the same tree, whatever its ids.
    std::sort(listed.begin(), listed.end(), [](const Listed &left, const Listed &right) { return left.path < right.path; });

    for (std::size_t first = 0; first < listed.size(); first += readChunk) {
        // With 1,234 documents, the chunks are 0–500, 500–1000 and 1000–1234.
        const std::size_t end = std::min(listed.size(), first + readChunk);
        QList<qint64> ids;
        for (std::size_t index = first; index < end; ++index)
            ids.append(listed[index].id);
        const QHash<qint64, QString> texts = store.contents(ids);
        for (std::size_t index = first; index < end; ++index) {
            const Listed &document = listed[index];
            const QString text = texts.value(document.id);
            // A document with no stored text, or missing from the reply, is left out of
            // documents() and of every count.
            if (text.isEmpty())
                continue;
            m_documents.push_back({document.id, document.path});
            // A set, so a word written many times, or in both the text and the file name, counts
            // once for this document.
            QSet<QString> held;
            for (const QString &source : {text, document.fileName}) {
                forEachToken(source, [&](const Token &token) {
                    if (!token.isWord())
                        return;
                    held.insert(token.folded);
                    // The first typed form wins: the earliest document by path, and its text
                    // before its file name.
                    if (!m_typed.contains(token.folded))
                        m_typed.insert(token.folded, token.typed);
                });
            }
            for (const QString &word : held)
                ++m_counts[word];
        }
        std::fprintf(stderr, "\rRead the texts of %zu of %zu documents", end, listed.size());
    }
    std::fprintf(stderr, "\n");

    m_words.reserve(size_t(m_counts.size()));
    for (auto it = m_counts.cbegin(); it != m_counts.cend(); ++it)
        m_words.push_back({it.key(), m_typed.value(it.key()), it.value()});
    std::sort(m_words.begin(), m_words.end());
}

// Reads one text back from the store; a document whose content is gone gives an empty string.
QString SearchBenchIndexWords::text(const Document &document) const
{
    return m_store.content(document.id).value_or(QString());
}

std::vector<SearchBenchIndexWords::Token> SearchBenchIndexWords::tokens(const QString &text)
{
    std::vector<Token> found;
    forEachToken(text, [&found](const Token &token) { found.push_back(token); });
    return found;
}

void SearchBenchIndexWords::forEachToken(const QString &text, const std::function<void(const Token &)> &visit)
{
    const qsizetype size = text.size();
    qsizetype index = 0;
    while (index < size) {
        // A run begins empty at the current position and counts as only letters until something
        // else joins it.
        Token token {index, index, {}, {}, 0, true};
        while (index < size) {
            char32_t code = text[index].unicode();
            qsizetype units = 1;
            // A lone surrogate is taken as one unit, with its own category.
            if (QChar::isHighSurrogate(code) && index + 1 < size && text[index + 1].isLowSurrogate()) {
                code = QChar::surrogateToUcs4(text[index], text[index + 1]);
                units = 2;
            }
            const QChar::Category category = QChar::category(code);
            const bool letter = category >= QChar::Letter_Uppercase && category <= QChar::Letter_Other;
            const bool number = category >= QChar::Number_DecimalDigit && category <= QChar::Number_Other;
            // A mark stays with the character before it.
            const bool mark = category >= QChar::Mark_NonSpacing && category <= QChar::Mark_Enclosing
                              && index > token.start;
            // A mark at the start of a run ends it at once, so the loop below skips it.
            // Private-use characters join a run but clear onlyLetters, as numbers do.
            if (!letter && !number && !mark && category != QChar::Other_PrivateUse)
                break;
            // Marks neither count as letters nor clear onlyLetters: "e" followed by a combining
            // acute is one letter.
            if (letter)
                ++token.letters;
            else if (!mark)
                token.onlyLetters = false;
            index += units;
        }
        // A character that cannot start a run is skipped one unit at a time.
        if (index == token.start) {
            ++index;
            continue;
        }
        token.end = index;
        // start and end are UTF-16 offsets into `text`.
        const QString written = text.sliced(token.start, token.end - token.start);
        token.folded = foldCaseAndDiacritics(written);
        token.typed = written.toLower();
        visit(token);
    }
}
