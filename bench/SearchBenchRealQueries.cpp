/*
 * Draws benchmark queries of every kind from the words and documents of a real index. Draw sorts
 * the index's words by how many documents hold them into common, middle and rare bands and counts
 * the documents under each folder name. all() then runs one generator per kind, where each try
 * returns a text or nullopt, and keeps distinct searchable texts until it has perKind of them or
 * runs out of tries. Every random choice goes through below on the one generator the caller
 * passes, so the same index and seed always give the same queries. drawKinds keeps the store and
 * its words only inside an inner block, then groups the queries by kind and prepares them.
 */
#include "SearchBenchRealQueries.h"

#include "SearchBenchIndexWords.h"
#include "Model/IndexRoot.h"
#include "Store/SQLiteIndexStore.h"

#include <QHash>
#include <QSet>

#include <algorithm>
#include <cstdio>
#include <exception>
#include <functional>
#include <optional>

namespace SearchBenchRealQueries {

namespace {

using SearchBenchQueries::BenchQuery;
using Token = SearchBenchIndexWords::Token;

// The most common words are mostly function words ("which", "there") that nobody searches
// for: the common band starts below them.
constexpr std::size_t mostCommonSkipped = 50;
// Caps m_common at 200 entries, so the common band is the 51st to 250th qualifying word.
constexpr std::size_t commonWords = 200;
// Folders that hold more than this share of the documents ("usr", "doc") narrow nothing.
constexpr double widestFolderShare = 0.25;
// Draws of one kind stop after this many tries per query asked for, so a small index
// gives what it has.
constexpr int triesPerQuery = 200;

// Whether a person's search for the text searches files: not only noise words, and a
// query the parser takes.
bool searchable(const QString &text)
{
    // A text the parser rejects with an exception counts as not searchable instead of ending the
    // draw.
    try {
        return SearchBenchQueries::prepareSearch(text).has_value();
    } catch (const std::exception &) {
        return false;
    }
}

// The words in bands of how many documents hold them, and the draws over them.
class Draw {
public:
    Draw(const SearchBenchIndexWords &words, const QStringList &roots, std::mt19937_64 &random)
        : m_words(words)
        , m_roots(roots)
        , m_random(random)
    {
        // Worked bands for D = 50,000: middle is 250 to 5,000 documents and rare is 2 to 50. For D
        // = 100: middle is 3 to 10 and rare is 2 to 5.
        const auto documents = qsizetype(words.documents().size());
        const int middleLow = int(std::max<qsizetype>(3, documents / 200));
        const int middleHigh = int(std::max<qsizetype>(3, documents / 10));
        const int rareHigh = int(std::max<qsizetype>(5, documents / 1000));
        std::vector<SearchBenchIndexWords::Word> byCount = words.words();
        // A stable sort keeps the given order among words held by equally many documents, so the
        // bands depend only on the index.
        std::stable_sort(byCount.begin(), byCount.end(), [](const auto &left, const auto &right) {
            return left.documents > right.documents;
        });
        // Noise words are among the most common: the others are checked when drawn.
        std::size_t skipped = 0;
        for (const SearchBenchIndexWords::Word &word : byCount) {
            const int count = word.documents;
            const qsizetype length = word.folded.size();
            // The common branch is tried first. A word that fails here, as a noise word does,
            // falls through to the middle and rare checks. Once m_common is full, every later word
            // goes to those checks.
            if (m_common.size() < commonWords && length >= 4 && searchable(word.typed)) {
                // Post-increment: the first 50 qualifying words find skipped at 0 to 49 and go
                // into no band at all.
                if (skipped++ >= mostCommonSkipped) {
                    m_common.push_back(word.typed);
                    m_commonOrMiddle.insert(word.folded);
                }
            } else if (count >= middleLow && count <= middleHigh && length >= 4) {
                m_middle.push_back(word.typed);
                m_commonOrMiddle.insert(word.folded);
            } else if (count >= 2 && count <= rareHigh && length >= 6) {
                m_rare.push_back(word.typed);
            }
        }
        QHash<QString, int> holding;
        for (const SearchBenchIndexWords::Document &document : words.documents()) {
            // The set counts a folder name once per document, even when it appears twice in one
            // path.
            const QStringList names = folders(document);
            for (const QString &name : QSet<QString>(names.cbegin(), names.cend()))
                ++holding[name];
        }
        for (auto it = holding.cbegin(); it != holding.cend(); ++it) {
            // With 1,000 documents, any folder name under more than 250 of them counts as wide.
            if (double(it.value()) > widestFolderShare * double(documents))
                m_wideFolders.insert(it.key());
        }
    }

    std::vector<BenchQuery> all(int perKind)
    {
        std::vector<BenchQuery> queries;
        const auto add = [&](const char *kind, const std::function<std::optional<QString>()> &one) {
            QSet<QString> drawn;
            // With perKind 5 this allows up to 1,000 tries. Duplicates and unsearchable texts use
            // up tries without counting toward perKind.
            for (int tries = 0; tries < perKind * triesPerQuery && drawn.size() < perKind; ++tries) {
                const std::optional<QString> text = one();
                // The whole text is checked again, since a combination of words can fail to parse
                // even when each word passes alone.
                if (text && !drawn.contains(*text) && searchable(*text)) {
                    drawn.insert(*text);
                    queries.push_back({QString::fromUtf8(kind), *text});
                }
            }
        };
        add("word-common", [this] { return pick(m_common); });
        add("word-rare", [this] { return pick(m_rare); });
        add("and", [this] { return pairInDocument(false); });
        add("or", [this]() -> std::optional<QString> {
            const std::optional<QString> first = pick(m_middle);
            const std::optional<QString> second = pick(m_middle);
            // Two draws of the same word would give "a OR a", so that try is discarded.
            if (!first || !second || *first == *second)
                return std::nullopt;
            return *first + QStringLiteral(" OR ") + *second;
        });
        add("not", [this]() -> std::optional<QString> {
            const std::optional<QString> first = pick(m_common);
            const std::optional<QString> second = pick(m_middle);
            if (!first || !second)
                return std::nullopt;
            return *first + QStringLiteral(" NOT ") + *second;
        });
        add("phrase", [this] { return phrase(); });
        add("prefix", [this]() -> std::optional<QString> {
            // The word needs 6 letters or more so the prefix always drops at least one letter. For
            // example, "contract" gives "cont*" or "contr*".
            const std::optional<QString> word = pick(below(m_random, 2) == 0 ? m_common : m_middle);
            if (!word || word->size() < 6)
                return std::nullopt;
            return word->left(4 + qsizetype(below(m_random, 2))) + u'*';
        });
        add("near", [this] { return pairInDocument(true); });
        add("in", [this] { return inFolder(); });
        return queries;
    }

private:
    std::optional<QString> pick(const std::vector<QString> &band)
    {
        if (band.empty())
            return std::nullopt;
        const QString &word = band[below(m_random, band.size())];
        if (!searchable(word))
            return std::nullopt;
        return word;
    }

    struct DrawnDocument {
        const SearchBenchIndexWords::Document *document = nullptr;
        QString text;
        std::vector<Token> tokens;
    };

    std::optional<DrawnDocument> document()
    {
        const std::vector<SearchBenchIndexWords::Document> &documents = m_words.documents();
        if (documents.empty())
            return std::nullopt;
        DrawnDocument drawn;
        // The pointer refers into m_words.documents(), so it stays valid only as long as m_words
        // lives.
        drawn.document = &documents[below(m_random, documents.size())];
        drawn.text = m_words.text(*drawn.document);
        drawn.tokens = SearchBenchIndexWords::tokens(drawn.text);
        // An empty token list yields nullopt, so the callers can index tokens without checking.
        if (drawn.tokens.empty())
            return std::nullopt;
        return drawn;
    }

    bool isCommonOrMiddle(const Token &token) const
    {
        return token.isWord() && m_commonOrMiddle.contains(token.folded);
    }

    // Two different common or middle words of one document: anywhere in it, or, for
    // `near`, at most 5 words apart.
    std::optional<QString> pairInDocument(bool near)
    {
        const std::optional<DrawnDocument> drawn = document();
        if (!drawn)
            return std::nullopt;
        const std::vector<Token> &tokens = drawn->tokens;
        const std::size_t first = below(m_random, tokens.size());
        if (!isCommonOrMiddle(tokens[first]))
            return std::nullopt;
        // For near, second is 1 to 5 tokens after first, clamped to the last token. With 10 tokens
        // and first at 8, a draw of 3 gives min(9, 12) = 9. When first is the last token, second
        // equals it and is rejected below by the folded check. Without near, second may fall
        // before first.
        const std::size_t second = near ? std::min(tokens.size() - 1, first + 1 + below(m_random, 5))
                                        : below(m_random, tokens.size());
        if (!isCommonOrMiddle(tokens[second]) || tokens[second].folded == tokens[first].folded
            || !searchable(tokens[first].typed) || !searchable(tokens[second].typed))
            return std::nullopt;
        return tokens[first].typed + (near ? QStringLiteral(" NEAR/5 ") : QStringLiteral(" ")) + tokens[second].typed;
    }

    // Two or three words in a row, apart only by white space, of which the first and the
    // last are words a search finds on their own.
    std::optional<QString> phrase()
    {
        const std::optional<DrawnDocument> drawn = document();
        if (!drawn)
            return std::nullopt;
        const std::vector<Token> &tokens = drawn->tokens;
        // The phrase has 2 or 3 tokens. With 10 tokens and length 3, first is drawn from 0 to 7 so
        // the phrase fits.
        const std::size_t length = 2 + below(m_random, 2);
        if (tokens.size() < length)
            return std::nullopt;
        const std::size_t first = below(m_random, tokens.size() - length + 1);
        QStringList words;
        for (std::size_t index = first; index < first + length; ++index) {
            const Token &token = tokens[index];
            // Every token of the phrase must be letters only and at most 20 letters long.
            if (!token.onlyLetters || token.letters > 20)
                return std::nullopt;
            // The text between neighbouring tokens must be white space only, so punctuation never
            // falls inside the quoted phrase.
            if (index > first
                && !drawn->text.sliced(tokens[index - 1].end, token.start - tokens[index - 1].end).trimmed().isEmpty())
                return std::nullopt;
            words.append(token.typed);
        }
        // Only the first and last tokens must be band-independent words that search alone; the
        // middle token of three is exempt.
        if (!tokens[first].isWord() || !tokens[first + length - 1].isWord() || !searchable(words.first())
            || !searchable(words.last()))
            return std::nullopt;
        return QStringLiteral("\"") + words.join(u' ') + QStringLiteral("\"");
    }

    // The names of the folders between the document's indexed folder and the document
    // that a person can type after in:.
    QStringList folders(const SearchBenchIndexWords::Document &document) const
    {
        QString root;
        for (const QString &candidate : m_roots) {
            // The longest matching root wins when roots are nested. The added slash keeps "/a/b"
            // from matching "/a/bc/x". When no root matches, root stays empty and the whole path
            // is split.
            const QString prefix = candidate.endsWith(u'/') ? candidate : candidate + u'/';
            if (document.path.startsWith(prefix) && prefix.size() > root.size())
                root = prefix;
        }
        QStringList names = document.path.mid(root.size()).split(u'/', Qt::SkipEmptyParts);
        // Drops the last path part, the document's own file name.
        if (!names.isEmpty())
            names.removeLast();
        // Names holding white space, parentheses, a double quote or a colon are dropped, so the
        // in: term stays one bare name.
        names.removeIf([](const QString &name) {
            return std::any_of(name.cbegin(), name.cend(), [](QChar character) {
                return character.isSpace() || character == u'(' || character == u')' || character == u'"'
                       || character == u':';
            });
        });
        return names;
    }

    // A folder of the document that does not hold most documents, with one of the
    // document's common or middle words.
    std::optional<QString> inFolder()
    {
        const std::optional<DrawnDocument> drawn = document();
        if (!drawn)
            return std::nullopt;
        QStringList names = folders(*drawn->document);
        names.removeIf([this](const QString &name) { return m_wideFolders.contains(name); });
        if (names.isEmpty())
            return std::nullopt;
        const QString folder = names[qsizetype(below(m_random, std::size_t(names.size())))];
        // tokens is never empty here, because document() rejects an empty token list.
        const Token &token = drawn->tokens[below(m_random, drawn->tokens.size())];
        if (!isCommonOrMiddle(token) || !searchable(token.typed))
            return std::nullopt;
        return QStringLiteral("in:") + folder + u' ' + token.typed;
    }

    const SearchBenchIndexWords &m_words;
    const QStringList m_roots;
    // The caller's generator is shared by reference, so every draw advances the caller's state.
    std::mt19937_64 &m_random;
    std::vector<QString> m_common;
    std::vector<QString> m_middle;
    std::vector<QString> m_rare;
    // Holds folded forms, matched against token.folded, while the bands hold typed forms.
    QSet<QString> m_commonOrMiddle;
    QSet<QString> m_wideFolders;
};

}

std::size_t below(std::mt19937_64 &random, std::size_t count)
{
    // The remainder of the generator's next output. A count of zero returns 0 without drawing, so
    // the generator advances only for a positive count.
    return count == 0 ? 0 : std::size_t(random() % count);
}

std::vector<BenchQuery> draw(const SearchBenchIndexWords &words, const QStringList &roots, std::mt19937_64 &random,
                             int perKind)
{
    // The bands are built afresh on each call, from the words and roots given.
    return Draw(words, roots, random).all(perKind);
}

std::vector<SearchBenchmarks::QueryKind> drawKinds(const QString &databasePath, quint64 seed, int perKind)
{
    std::vector<BenchQuery> queries;
    {
        // The true argument opens the store read-only; the store closes at the end of this block.
        const SQLiteIndexStore store(databasePath, true);
        const SearchBenchIndexWords words(store);
        QStringList roots;
        for (const IndexRoot &root : store.fetchRoots())
            roots.append(root.path);
        std::mt19937_64 random(seed);
        queries = draw(words, roots, random, perKind);
        // Printed inside the block, while words still exists.
        std::printf("%zu documents with a stored text, %zu words; queries drawn with seed %llu:\n",
                    words.documents().size(), words.words().size(), static_cast<unsigned long long>(seed));
    }
    std::vector<SearchBenchmarks::QueryKind> kinds;
    for (const BenchQuery &query : queries) {
        // all() emits each kind's queries together, so consecutive grouping gives one group per
        // kind. A kind that drew nothing gets no group.
        if (kinds.empty() || kinds.back().name != query.kind)
            kinds.push_back({query.kind, {}, {}});
        // Each text was kept only after prepareSearch gave a value for it, so the dereference
        // finds one.
        kinds.back().searches.push_back(*SearchBenchQueries::prepareSearch(query.text));
        kinds.back().texts.append(query.text);
    }
    for (const SearchBenchmarks::QueryKind &kind : kinds)
        std::printf("  %s: %s\n", qPrintable(kind.name), qPrintable(kind.texts.join(QStringLiteral(" | "))));
    // Flushed so the drawn list is printed before any later output.
    std::fflush(stdout);
    return kinds;
}

}
