#pragma once

#include <QHash>
#include <QString>

#include <functional>
#include <vector>

class SQLiteIndexStore;

// The words of the texts that a real index stores, for drawing search words from them:
// every indexed document's text and file name split into runs of letters and numbers as
// the full-text index splits them, and folded as it folds them (case and diacritics).
// Words are the runs of 3 to 20 letters; each is counted once per document that holds it.
class SearchBenchIndexWords {
public:
    struct Document {
        qint64 id = 0;
        QString path;
    };

    // A run of letters and numbers in a text: where it stands, its fold, how a person types
    // it (in lower case, as written otherwise: the index keeps the marks of some scripts
    // that the fold takes away, such as the voicing marks of Japanese kana), its letters,
    // and whether it holds nothing else.
    struct Token {
        qsizetype start = 0;
        qsizetype end = 0;
        QString folded;
        QString typed;
        int letters = 0;
        bool onlyLetters = true;

        // A word is counted: a run of 3 to 20 letters.
        bool isWord() const;
    };

    // Reads every indexed document that has a stored text, reporting progress on standard
    // error. The store stays in use for text().
    explicit SearchBenchIndexWords(const SQLiteIndexStore &store);

    // The documents with a stored text, ordered by path, so that a seed picks the same
    // documents in every index of the same tree.
    const std::vector<Document> &documents() const { return m_documents; }
    // A counted word: its fold, how it is typed where it first appears, and the number of
    // documents that hold it.
    struct Word {
        QString folded;
        QString typed;
        int documents = 0;

        friend bool operator<(const Word &left, const Word &right) { return left.folded < right.folded; }
    };

    // Every counted word, in the order of the folds.
    const std::vector<Word> &words() const { return m_words; }
    // The number of documents whose text or file name holds the folded word; 0 for a run
    // that is not a word.
    int documentCount(const QString &folded) const { return m_counts.value(folded); }

    QString text(const Document &document) const;
    static std::vector<Token> tokens(const QString &text);
    static void forEachToken(const QString &text, const std::function<void(const Token &)> &visit);

private:
    const SQLiteIndexStore &m_store;
    std::vector<Document> m_documents;
    QHash<QString, int> m_counts;
    QHash<QString, QString> m_typed;
    std::vector<Word> m_words;
};
