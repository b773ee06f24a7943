/*
 * Checks that search queries, parsed and compiled to SQL set queries, select from real FTS5 tables
 * the same document ids that a separate evaluator computes. A fixture adds a small corpus to an
 * FtsTestDatabase and hands the assigned ids to the Evaluator. The Evaluator reads FTS5's own
 * tokens per position and walks the parsed QueryNode tree with set operations. Tests cover fixed
 * tables, odd input, deep nesting, mail rows and seeded generated queries, and check the one-match
 * and match-less-phrases compiled forms against the same evaluator, reporting differences as file
 * names.
 */
#include "FtsTestDatabase.h"

#include "Query/PrefixStems.h"
#include "Query/QueryNode.h"
#include "Query/SearchExcerpt.h"
#include "Query/SearchQueryCompiler.h"
#include "Query/SearchQueryParser.h"

#include <QHash>
#include <QRegularExpression>

#include <gtest/gtest.h>

#include <sqlite3.h>

#include <algorithm>
#include <random>
#include <set>

// Compiled set queries run against real FTS5 tables and must select exactly the ids
// that an independent evaluator of the query's meaning selects. FTS5 stems words and
// strips diacritics, so the evaluator takes every token from FTS5 itself (fts5vocab
// "instance" tables) and evaluates words, prefixes, phrases, NEAR distances and the set
// operators on those tokens.
namespace {

// One corpus row as passed to addDocument; the three strings are UTF-8 literals converted where
// they are used.
struct CorpusDocument {
    const char *content;
    const char *fileName;
    const char *status;
};

// Inserted in this order, so the fixture's names() maps id n to entry n-1. Only rows with status
// indexed are searchable; the failed row holds many of the query words, so a compiled query that
// reaches a non-indexed row shows up as a mismatch.
const CorpusDocument kCorpus[] = {
    {"The tenant shall pay rent on the first day of each month under this lease.", "lease-agreement.docx", "indexed"},
    {"Mr. O\u2019Brien signed the engagement letter on 12 March 2023.", "engagement-letter.pdf", "indexed"},
    {"\u00C9COLE lease renewal: the school renews its lease for five years.", "ecole-renewal.txt", "indexed"},
    {"Attach your r\u00E9sum\u00E9 and a cover letter to the application.", "application.txt", "indexed"},
    {"Final notice: the invoice of $100 remains unpaid after 30 days.", "final-notice.pdf", "indexed"},
    {"The contractor is running late; the contract deadline was missed.", "status-report.txt", "indexed"},
    {"Exhibit A lists every invoice issued under the master services agreement.", "exhibit-a.pdf", "indexed"},
    {"Rule 1.7 requires informed consent, confirmed in writing, for a conflict waiver.", "rule-1-7-memo.docx",
     "indexed"},
    {"We write code in C++ and Java; the e-mail from counsel arrived today.", "notes.txt", "indexed"},
    {"Breach of contract claims require proof of damages and causation.", "breach-memo.docx", "indexed"},
    {"The court granted the motion to dismiss the breach claim without prejudice.", "order.pdf", "indexed"},
    {"Settlement negotiations continued; the parties will resume talks in June.", "settlement.txt", "indexed"},
    {"A final notice was sent; the notice period ends on Friday.", "notice-2.txt", "indexed"},
    {"Indemnity provisions survive termination of the agreement.", "indemnity.docx", "indexed"},
    {"O'Brien's deposition transcript is attached as exhibit B.", "deposition.txt", "indexed"},
    {"The lease in the ecole district ended in 2022.", "old-lease.txt", "indexed"},
    {"contract lease invoice notice consent waiver o'brien resume", "unreadable.pdf", "failed"},
    {"Running the numbers: 2023 revenue exceeded 2022 revenue by 15 percent.", "revenue-2023.xlsx", "indexed"},
    {"caf\u00E9 cr\u00E8me br\u00FBl\u00E9e for the firm retreat", "Caf\u00E9 Menu.pdf", "indexed"},
    {"consent waiver consent waiver draft", "draft.docx", "indexed"},
    {"Invoice 2023-17 for the lease of office space at 50% of the usual rent.", "invoice_2023_17.pdf", "ignored"},
    {"The invoice was paid in full; see exhibit C for the receipt.", "receipt.pdf", "indexed"},
};

// Each entry is parsed and its compiled result compared with the evaluator; the one-match test
// reuses the list.
const char *const kTableQueries[] = {
    "contract", "contract*", "contr*", "CONTRACT", "contracts", "\"breach of contract\"", "breach contract",
    "lease NOT ecole", "lease OR invoice", "(lease OR invoice) NOT notice", "NOT contract", "NOT NOT contract",
    "the lease", "the OR a", "contract NOT the", "2023", "2023*", "20*", "o'brien", "O\u2019Brien*",
    "\"o'brien\"", "\"O\u2019BRIEN\"", "\"\u00E9cole lease\"", "\u00E9cole lease", "\"resume\"", "resume",
    "r\u00E9sum\u00E9", "\"c++\"", "c++", "\"$100\"", "$100", "e-mail", "\"e-mail\"", "\"email\"",
    "invoice NEAR/3 exhibit", "consent NEAR/0 waiver", "consent NEAR/1 waiver", "waiver NEAR/0 consent",
    "\"final notice\" NEAR/5 invoice", "\"informed consent\" NEAR/4 \"conflict waiver\"", "run*", "running",
    "runn*", "cafe", "\"creme brulee\"", "\"Caf\u00E9 Menu\"", "menu", "\"lease-agreement\"",
    "\"50% of\"", "\"2023_17\"", "\"notice\" \"final\"", "notice OR \"final notice\" NOT friday",
    "\"\"", "*", "xyzzy", "xyzzy OR lease", "\"exhibit a\" NEAR/3 invoice", "exhibit NEAR/8 invoice",
    "\"cover letter\" OR \"engagement letter\"", "letter NOT (cover OR engagement)",
};

// NUL is written as "#".
const QString kOddQueries[] = {
    QStringLiteral("a\u0001b"), QStringLiteral("x#y"), QStringLiteral("\"#lease#\""),
    QStringLiteral("\U0001F44D\U0001F3FD NEAR/2 \U0001F468\u200D\U0001F469\u200D\U0001F467"),
    QStringLiteral("\u05E9\u05DC\u05D5\u05DD OR \u202Eevil\u202C"), QStringLiteral("e\u0301cole*"),
    QStringLiteral("\"'); DROP TABLE documents; --\""), QStringLiteral("x' OR '1'='1"),
    QStringLiteral("\"%\" OR \"_\" OR \"\\\\\""), QStringLiteral("NEARx/5"), QStringLiteral("a:b*^c"),
    QStringLiteral("\"lease\" NEAR/0 \"\""), QStringLiteral("lease NEAR/1000 \"++\""),
    QStringLiteral("col:lease OR content:lease OR {content}:x OR -lease OR +lease OR ^lease"),
    QStringLiteral("AND* OR OR* OR NOT* OR NEAR* OR and* OR \"AND\" OR \"NOT\" NEAR/2 OR*"),
};

// One occurrence of a phrase: its column and its first and last token.
struct Instance {
    // Index 0 is the content column and 1 the file name, matching Document::texts.
    int column;
    // Token offsets within the column, both inclusive, so a one-token match has start equal to
    // end.
    int start;
    int end;
};

// The literal comparison of quoted text, written independently of the code under
// test: canonical decomposition, marks dropped, full case folding, and the typographic
// apostrophes and quotation marks as their ASCII forms.
QString evaluatorFold(const QString &text)
{
    // Example: ÉCOLE decomposes to E plus a combining acute, the mark is dropped, and case folding
    // then gives ecole.
    QString folded;
    for (const QChar unit : text.normalized(QString::NormalizationForm_D)) {
        if (unit.category() != QChar::Mark_NonSpacing)
            folded += unit;
    }
    folded = folded.toCaseFolded();
    // Typographic single quotes become ASCII, so O’Brien and o'brien compare equal after folding.
    folded.replace(QChar(u'\u2019'), QLatin1Char('\'')).replace(QChar(u'\u2018'), QLatin1Char('\''));
    folded.replace(QChar(u'\u201C'), QLatin1Char('"')).replace(QChar(u'\u201D'), QLatin1Char('"'));
    return folded;
}

// Set semantics over the indexed ids: words and phrases become token sequences matched against
// FTS5's stored tokens, NOT complements against the indexed ids, and AND and OR intersect and
// unite.
class Evaluator {
public:
    explicit Evaluator(FtsTestDatabase &database)
        : m_database(database)
    {
        // scratch tokenizes any text, its instance vocab exposes the resulting tokens, and
        // document_instances exposes every stored token of the documents' FTS5 table. Token
        // comparisons hold only while this tokenizer string agrees with the one the document table
        // is built with.
        m_database.execute(QStringLiteral(
            "CREATE VIRTUAL TABLE temp.scratch USING fts5(t, tokenize='porter unicode61 remove_diacritics 2');"
            "CREATE VIRTUAL TABLE temp.scratch_instances USING fts5vocab(temp, scratch, instance);"
            "CREATE VIRTUAL TABLE temp.document_instances USING fts5vocab(main, document_content_fts, instance);"));
    }

    // Preconditions: ids[i] belongs to documents[i], and the rows are already in the FTS5 table,
    // because the vocab table is read only here.
    void load(const std::vector<qint64> &ids, const std::vector<CorpusDocument> &documents)
    {
        for (size_t i = 0; i < ids.size(); ++i) {
            Document document;
            document.texts = {QString::fromUtf8(documents[i].content), QString::fromUtf8(documents[i].fileName)};
            m_documents.insert(ids[i], document);
            // Documents not marked indexed still get texts but stay outside m_universe, so no
            // evaluation ever selects them.
            if (QLatin1String(documents[i].status) == QLatin1String("indexed"))
                m_universe.insert(ids[i]);
        }
        // Each row is one token instance, packed into one tab-separated string so that a
        // single-column query is enough.
        const QVariantList rows = m_database.column(QStringLiteral(
            "SELECT doc || char(9) || col || char(9) || offset || char(9) || term FROM temp.document_instances"));
        for (const QVariant &row : rows) {
            const QStringList fields = row.toString().split(QLatin1Char('\t'));
            // QHash::operator[] adds an entry here when an id has tokens but was not loaded above.
            Document &document = m_documents[fields[0].toLongLong()];
            // The content column maps to 0; every other column maps to 1, the file name in texts.
            const int column = fields[1] == QLatin1String("content") ? 0 : 1;
            const int offset = fields[2].toInt();
            QStringList &tokens = document.tokens[column];
            // Offsets may arrive in any order, so the list grows with empty strings until the
            // offset fits, and then that slot is filled.
            while (tokens.size() <= offset)
                tokens.append(QString());
            tokens[offset] = fields[3];
        }
    }

    // Dispatches on node kind: Term, Phrase, Near and Not are tried in turn, and any other node is
    // handled as And or Or.
    std::set<qint64> evaluate(const QueryNode &node)
    {
        if (const auto *word = node.as<QueryNode::Term>()) {
            // A word made only of stars, such as the query *, strips to nothing and selects no
            // document.
            const QString stripped = SearchQueryCompiler::strippingTrailingStars(word->text);
            if (stripped.isEmpty())
                return {};
            const bool prefix = SearchQueryCompiler::usesPrefixMatching(word->text);
            // The word is tokenized like stored text, so contracts becomes the stem contract and
            // e-mail becomes the tokens e and mail, which must then sit at consecutive offsets.
            std::set<qint64> result = documentsWith(tokensOf(stripped), prefix, QString());
            // A prefix also reaches the stems of its words that are shorter than it.
            if (prefix) {
                // The prefix is compared with stored stems. Porter stores running as run, which
                // does not start with runn. So the stems that missedStems returns are matched as
                // whole tokens and added to the result.
                for (const QString &stem : PrefixStems::missedStems(stripped)) {
                    const std::set<qint64> more = documentsWith({stem}, false, QString());
                    result.insert(more.begin(), more.end());
                }
            }
            return result;
        }
        if (const auto *quoted = node.as<QueryNode::Phrase>()) {
            const QString normalized = SearchQueryCompiler::normalizedPhrase(quoted->text);
            // Phrases never use prefix matching and pass their normalized text as the literal,
            // which instances() also requires in the folded column text.
            return documentsWith(tokensOf(normalized), false, normalized);
        }
        if (const auto *proximity = node.as<QueryNode::Near>())
            return near(*proximity->left, *proximity->right, proximity->distance);
        if (const auto *negation = node.as<QueryNode::Not>()) {
            std::set<qint64> result;
            const std::set<qint64> excluded = evaluate(*negation->child);
            // Complement against indexed documents only, so NOT NOT contract selects exactly what
            // contract selects.
            std::set_difference(m_universe.begin(), m_universe.end(), excluded.begin(), excluded.end(),
                                std::inserter(result, result.end()));
            return result;
        }
        const bool isAnd = node.as<QueryNode::And>() != nullptr;
        const std::vector<QueryNode> &children =
            isAnd ? node.as<QueryNode::And>()->children : node.as<QueryNode::Or>()->children;
        // Children that isIntersectNoise flags are dropped from both AND and OR. If that would
        // leave nothing, all children are kept, so kept is never empty for a node with children.
        std::vector<const QueryNode *> kept;
        for (const QueryNode &child : children) {
            if (!SearchQueryCompiler::isIntersectNoise(child))
                kept.push_back(&child);
        }
        if (kept.empty()) {
            for (const QueryNode &child : children)
                kept.push_back(&child);
        }
        // Left fold over the kept children: each step combines the running set with the next
        // child's set and replaces it.
        std::set<qint64> result = evaluate(*kept.front());
        for (size_t i = 1; i < kept.size(); ++i) {
            const std::set<qint64> next = evaluate(*kept[i]);
            std::set<qint64> combined;
            if (isAnd)
                std::set_intersection(result.begin(), result.end(), next.begin(), next.end(),
                                      std::inserter(combined, combined.end()));
            else
                std::set_union(result.begin(), result.end(), next.begin(), next.end(),
                               std::inserter(combined, combined.end()));
            result = combined;
        }
        return result;
    }

private:
    // texts and tokens share the column number: 0 for content, 1 for file name.
    struct Document {
        QStringList texts;
        QStringList tokens[2];
    };

    // Tokenizes text as FTS5 would, by inserting it into scratch and reading its instance vocab by
    // offset. The row is deleted afterwards so the next call sees only its own tokens. Results are
    // cached per text, so each distinct string costs one round trip.
    QStringList tokensOf(const QString &text)
    {
        if (const auto cached = m_tokens.constFind(text); cached != m_tokens.constEnd())
            return *cached;
        m_database.column(QStringLiteral("INSERT INTO temp.scratch (t) VALUES (?)"), {text});
        QStringList tokens;
        for (const QVariant &term : m_database.column(
                 QStringLiteral("SELECT term FROM temp.scratch_instances ORDER BY offset")))
            tokens.append(term.toString());
        m_database.execute(QStringLiteral("DELETE FROM temp.scratch"));
        m_tokens.insert(text, tokens);
        return tokens;
    }

    // Occurrences of the token sequence in one document, the last token compared as a
    // prefix when asked. A non-empty literal must also occur, folded, in the column's
    // text: the exact check that FTS5's token match cannot make.
    std::vector<Instance> instances(const Document &document, const QStringList &tokens, bool prefix,
                                    const QString &literal) const
    {
        std::vector<Instance> found;
        // An empty token list, such as that of an empty phrase, matches nothing rather than
        // everything.
        if (tokens.isEmpty())
            return found;
        for (int column = 0; column < 2; ++column) {
            // The literal test applies per column. Example: the phrase e mail tokenizes like
            // e-mail, yet the folded text contains e-mail, not e mail, so the column is skipped.
            if (!literal.isEmpty() && !evaluatorFold(document.texts[column]).contains(evaluatorFold(literal)))
                continue;
            const QStringList &stored = document.tokens[column];
            // Slides a window as wide as the token list over the column; the last start tried is
            // stored.size() minus tokens.size().
            for (qsizetype start = 0; start + tokens.size() <= stored.size(); ++start) {
                bool matches = true;
                for (qsizetype i = 0; i < tokens.size() && matches; ++i) {
                    const bool last = i == tokens.size() - 1;
                    // Only the last token may be a prefix: for con* against a stored contract,
                    // startsWith holds.
                    matches = (prefix && last) ? stored[start + i].startsWith(tokens[i]) : stored[start + i] == tokens[i];
                }
                if (matches)
                    found.push_back({column, int(start), int(start + tokens.size() - 1)});
            }
        }
        return found;
    }

    // Scans only m_universe, so a non-indexed document never qualifies.
    std::set<qint64> documentsWith(const QStringList &tokens, bool prefix, const QString &literal) const
    {
        std::set<qint64> result;
        for (const qint64 id : m_universe) {
            if (!instances(m_documents[id], tokens, prefix, literal).empty())
                result.insert(id);
        }
        return result;
    }

    // Selects a document when some left and some right occurrence in the same column have at most
    // distance tokens between them.
    std::set<qint64> near(const QueryNode &left, const QueryNode &right, qint64 distance)
    {
        // Each operand is either a phrase, with its literal and exact tokens, or otherwise a word,
        // whose trailing stars turn on prefix matching for its last token.
        auto operand = [this](const QueryNode &node, QStringList &tokens, bool &prefix, QString &literal) {
            if (const auto *quoted = node.as<QueryNode::Phrase>()) {
                literal = SearchQueryCompiler::normalizedPhrase(quoted->text);
                tokens = tokensOf(literal);
                prefix = false;
            } else {
                const QString &word = node.as<QueryNode::Term>()->text;
                tokens = tokensOf(SearchQueryCompiler::strippingTrailingStars(word));
                prefix = SearchQueryCompiler::usesPrefixMatching(word);
            }
        };
        QStringList leftTokens, rightTokens;
        bool leftPrefix = false, rightPrefix = false;
        QString leftLiteral, rightLiteral;
        operand(left, leftTokens, leftPrefix, leftLiteral);
        operand(right, rightTokens, rightPrefix, rightLiteral);
        std::set<qint64> result;
        for (const qint64 id : m_universe) {
            const Document &document = m_documents[id];
            for (const Instance &a : instances(document, leftTokens, leftPrefix, leftLiteral)) {
                for (const Instance &b : instances(document, rightTokens, rightPrefix, rightLiteral)) {
                    // The left side is the number of tokens strictly between the two spans,
                    // whichever comes first. Example: consent at 0 and waiver at 1 give 1 - 0 - 1
                    // = 0, so NEAR/0 accepts adjacent words in either order. Overlapping spans
                    // give a negative gap and always pass.
                    if (a.column == b.column && std::max(a.start, b.start) - std::min(a.end, b.end) - 1 <= distance)
                        result.insert(id);
                }
            }
        }
        return result;
    }

    // The fixture owns the database, which must outlive the evaluator.
    FtsTestDatabase &m_database;
    // Texts and per-column tokens of each loaded id, non-indexed ones included.
    QHash<qint64, Document> m_documents;
    // Indexed ids only; every result is a subset of it, and NOT complements against it.
    std::set<qint64> m_universe;
    // Maps each text to its FTS5 tokens; tokensOf fills it.
    QHash<QString, QStringList> m_tokens;
};

class SearchQueryCorpusTest : public ::testing::Test {
protected:
    // Runs before each test. It registers the excerpt function on the connection and adds each
    // entry in corpus order. Only then does the evaluator read the tokens, which exist only after
    // the inserts.
    SearchQueryCorpusTest()
        : evaluator(database)
    {
        SearchExcerpt::registerOn(database.connection());
        std::vector<qint64> ids;
        std::vector<CorpusDocument> documents(std::begin(kCorpus), std::end(kCorpus));
        for (const CorpusDocument &document : documents) {
            ids.push_back(database.addDocument(QString::fromUtf8(document.content),
                                               QString::fromUtf8(document.fileName),
                                               QString::fromUtf8(document.status)));
        }
        evaluator.load(ids, documents);
    }

    // Runs the default compiler's set query and returns its ids as a set, so order and duplicates
    // do not affect comparisons.
    std::set<qint64> selected(const QueryNode &root)
    {
        const QList<qint64> ids = database.ids(SearchQueryCompiler().compile(root));
        return std::set<qint64>(ids.begin(), ids.end());
    }

    // Ids compared as file names, so a failure says which documents differ.
    std::string names(const std::set<qint64> &ids) const
    {
        QStringList result;
        for (const qint64 id : ids)
            result.append(QString::fromUtf8(kCorpus[id - 1].fileName));
        return result.join(QLatin1Char(' ')).toStdString();
    }

    // Declared before evaluator so it is constructed first; the evaluator's constructor already
    // creates tables on it.
    FtsTestDatabase database;
    Evaluator evaluator;
};

TEST_F(SearchQueryCorpusTest, TableOfQueriesSelectsWhatTheEvaluatorSelects)
{
    // EXPECT continues after a mismatch, so one run reports every failing query, tagged with its
    // text.
    for (const char *query : kTableQueries) {
        const QueryNode root = SearchQueryParser().parse(QString::fromUtf8(query));
        EXPECT_EQ(names(selected(root)), names(evaluator.evaluate(root))) << query;
    }
}

TEST_F(SearchQueryCorpusTest, QuotedPhrasesFindWhatTheSameWordsUnquotedFind)
{
    // The literal check of a phrase folds case, diacritics and typographic apostrophes
    // on both sides, as FTS5 did when it matched the words.
    auto ids = [this](const char *query) {
        return names(selected(SearchQueryParser().parse(QString::fromUtf8(query))));
    };
    EXPECT_EQ(ids("\"o'brien\""), "engagement-letter.pdf deposition.txt");
    EXPECT_EQ(ids("\"\u00E9cole lease\""), "ecole-renewal.txt");
    // settlement.txt matches through resume in its content, and application.txt through résumé
    // with its accents folded away.
    EXPECT_EQ(ids("\"resume\""), "application.txt settlement.txt");
    // Other punctuation stays exact: "c++" is not "c", and "$100" needs its dollar sign.
    EXPECT_EQ(ids("\"c++\""), "notes.txt");
    EXPECT_EQ(ids("\"$100\""), "final-notice.pdf");
    // e mail yields the same tokens as e-mail, but its literal is not in any text, so nothing is
    // selected.
    EXPECT_EQ(ids("\"e mail\""), "");
}

TEST_F(SearchQueryCorpusTest, OddInputRunsAsBoundTextWithoutSqlErrors)
{
    for (QString query : kOddQueries) {
        // Puts the NUL characters back before parsing.
        query.replace(QLatin1Char('#'), QChar(u'\0'));
        // Each query compiles under both flag values and must run without throwing. Only the false
        // form is compared, since the evaluator holds no mail rows.
        for (const bool mail : {false, true}) {
            const QueryNode root = SearchQueryParser().parse(query);
            const SearchQueryPlan::SQLSetQuery set = SearchQueryCompiler(mail).compile(root);
            EXPECT_NO_THROW(database.ids(set)) << query.toStdString();
            if (!mail) {
                EXPECT_EQ(names(selected(root)), names(evaluator.evaluate(root))) << query.toStdString();
            }
        }
    }
    // After every query has run, the documents table still has one row per corpus entry.
    EXPECT_EQ(database.column(QStringLiteral("SELECT COUNT(*) FROM documents")).value(0).toInt(), int(std::size(kCorpus)));
}

TEST_F(SearchQueryCorpusTest, DeeplyNestedQueriesRunAndSelectWhatTheEvaluatorSelects)
{
    // SQLite's parser fails on about nine nested NOTs or fourteen nested groups, while
    // the query language allows nesting up to its token limit.
    QStringList queries;
    // These depths bracket the limits named above and go up to 199 NOTs.
    for (const int depth : {1, 6, 7, 8, 9, 10, 40, 199}) {
        QString negations;
        for (int i = 0; i < depth; ++i)
            negations += QStringLiteral("NOT ");
        queries.append(negations + QStringLiteral("lease"));
    }
    const QString words[] = {QStringLiteral("lease"), QStringLiteral("NOT notice"), QStringLiteral("invoice OR"),
                             QStringLiteral("the"), QStringLiteral("NOT NOT contract OR"), QStringLiteral("consent")};
    // Example for depth 2: lease (NOT notice (agreement)), with one closing parenthesis for each
    // group opened.
    for (const int depth : {5, 6, 7, 14, 30, 45}) {
        QString nested;
        for (int i = 0; i < depth; ++i)
            nested += words[i % std::size(words)] + QStringLiteral(" (");
        nested += QStringLiteral("agreement");
        nested += QString(depth, QLatin1Char(')'));
        queries.append(nested);
    }
    for (const QString &query : queries) {
        const QueryNode root = SearchQueryParser().parse(query);
        // Compiled under both flags; then the default form is compared with the evaluator.
        for (const bool mail : {false, true})
            EXPECT_NO_THROW(database.ids(SearchQueryCompiler(mail).compile(root))) << query.toStdString();
        EXPECT_EQ(names(selected(root)), names(evaluator.evaluate(root))) << query.toStdString();
    }
}

TEST_F(SearchQueryCorpusTest, MailQueriesSelectMessageIds)
{
    // The first mail has O’Brien with a typographic apostrophe and an uppercase accented ÉCOLE.
    // The second has o'brien only inside an address, so quoted o'brien must select both.
    const qint64 first = database.addMail(QStringLiteral("Lease renewal"), QStringLiteral("O\u2019Brien"),
                                          QStringLiteral("Please sign the \u00C9COLE lease by Friday."),
                                          QStringLiteral("tenant@example.com"));
    const qint64 second = database.addMail(QStringLiteral("Invoice"), QStringLiteral("billing@example.com"),
                                           QStringLiteral("The invoice of $100 is attached."),
                                           QStringLiteral("o'brien@example.com"));
    auto ids = [this](const char *query) {
        const QueryNode root = SearchQueryParser().parse(QString::fromUtf8(query));
        const QList<qint64> selected = database.ids(SearchQueryCompiler(true).compile(root));
        // Where a one-match form exists, it must return the same ids in the same order as the set
        // query, since QList equality is order-sensitive.
        if (const auto oneMatch = SearchQueryCompiler(true).compileAsOneMatch(root)) {
            EXPECT_EQ(database.ids(oneMatch->setQuery()), selected) << query;
        }
        return selected;
    };
    EXPECT_EQ(ids("\"o'brien\""), QList<qint64>({first, second}));
    EXPECT_EQ(ids("\"ecole lease\" friday NOT invoice"), QList<qint64>({first}));
    EXPECT_EQ(ids("\"ecole lease\""), QList<qint64>({first}));
    EXPECT_EQ(ids("NOT lease"), QList<qint64>({second}));
    EXPECT_EQ(ids("invoice NEAR/2 \"$100\""), QList<qint64>({second}));
    EXPECT_EQ(ids("renewal NEAR friday"), QList<qint64>());
}

// Generated queries over the corpus' words, phrases and prefixes, with a fixed seed.
class QueryGenerator {
public:
    explicit QueryGenerator(unsigned seed)
        : m_random(seed)
    {
    }

    // At depth 0 only choices 0 to 5 occur, so no group is built and recursion ends. With depth
    // left, 4 in 10 choices build a group of 2 or 3 subqueries one level down.
    QString query(int depth)
    {
        const int choice = pick(depth > 0 ? 10 : 6);
        if (choice < 3)
            return word();
        if (choice < 4)
            return phrase();
        // NEAR distances run from 0 to 5.
        if (choice < 5)
            return word() + QStringLiteral(" NEAR/") + QString::number(pick(6)) + QLatin1Char(' ') + word();
        // With no depth left, the negated operand is a plain word.
        if (choice < 6)
            return QStringLiteral("NOT ") + (depth > 0 ? query(depth - 1) : word());
        QStringList parts;
        const int count = 2 + pick(2);
        for (int i = 0; i < count; ++i)
            parts.append(query(depth - 1));
        static const QString joiners[] = {QStringLiteral(" "), QStringLiteral(" AND "), QStringLiteral(" OR "),
                                          QStringLiteral(" or ")};
        // One of four separators is chosen per group, including the lowercase or as written.
        return QLatin1Char('(') + parts.join(joiners[pick(4)]) + QLatin1Char(')');
    }

private:
    // Uniform over 0 to count-1, so count must be at least 1. A fixed seed repeats the same
    // sequence under the same standard library.
    int pick(int count) { return std::uniform_int_distribution<int>(0, count - 1)(m_random); }

    QString word()
    {
        static const char *words[] = {
            "lease", "contract", "invoice", "notice", "final", "consent", "waiver", "breach", "agreement", "exhibit",
            "tenant", "rent", "2023", "2022", "school", "claim", "court", "running", "run", "resume", "r\u00E9sum\u00E9",
            "ecole", "\u00C9cole", "o'brien", "c++", "e-mail", "$100", "the", "of", "a", "xyzzy", "con*", "le*",
            "inv*", "no*", "ag*", "20*", "LEASE", "Notice*", "deposition", "letter", "draft",
        };
        return QString::fromUtf8(words[pick(int(std::size(words)))]);
    }

    QString phrase()
    {
        // Takes one to three consecutive words of a random corpus sentence. Example: with 10 words
        // and length 3 the start lies in 0 to 6, so the final three words are never taken
        // together. A sentence shorter than the length yields fewer words.
        const QString sentence = QString::fromUtf8(kCorpus[pick(int(std::size(kCorpus)))].content);
        static const QRegularExpression space(QStringLiteral("\\s+"));
        const QStringList words = sentence.split(space, Qt::SkipEmptyParts);
        const int length = 1 + pick(3);
        const int start = pick(int(std::max<qsizetype>(1, words.size() - length)));
        QString text = words.mid(start, length).join(QLatin1Char(' '));
        // Inner double quotes are removed so the result stays one phrase; one time in three the
        // text is uppercased.
        text.remove(QLatin1Char('"'));
        if (pick(3) == 0)
            text = text.toUpper();
        return QLatin1Char('"') + text + QLatin1Char('"');
    }

    std::mt19937 m_random;
};

TEST_F(SearchQueryCorpusTest, GeneratedQueriesSelectWhatTheEvaluatorSelects)
{
    // Fixed seed, so each run checks the same 300 queries.
    QueryGenerator generator(20261212);
    for (int i = 0; i < 300; ++i) {
        const QString query = generator.query(3);
        QueryNode root = QueryNode::term(QString());
        try {
            root = SearchQueryParser().parse(query);
        } catch (const std::exception &error) {
            ADD_FAILURE() << query.toStdString() << ": " << error.what();
            continue;
        }
        // ASSERT stops at the first mismatch, so the output names a single query.
        ASSERT_EQ(names(selected(root)), names(evaluator.evaluate(root))) << query.toStdString();
    }
}

TEST_F(SearchQueryCorpusTest, OneMatchFormsSelectWhatTheEvaluatorSelects)
{
    QStringList queries;
    for (const char *query : kTableQueries)
        queries.append(QString::fromUtf8(query));
    for (QString query : kOddQueries)
        queries.append(query.replace(QLatin1Char('#'), QChar(u'\0')));
    queries << QStringLiteral("\"breach of contract\" claims") << QStringLiteral("lease \"five years\" NOT ecole")
            << QStringLiteral("(lease OR invoice) AND NOT (notice OR paid) AND NOT exhibit")
            << QStringLiteral("NOT (lease OR invoice)") << QStringLiteral("NOT \"final notice\"")
            << QStringLiteral("(lease OR (invoice NOT paid)) \"the\"") << QStringLiteral("the NOT the");
    QueryGenerator generator(20261213);
    for (int i = 0; i < 300; ++i)
        queries.append(generator.query(3));

    int rewritten = 0;
    for (const QString &query : queries) {
        const QueryNode root = SearchQueryParser().parse(query);
        // Queries without a one-match form are skipped; the count of those rewritten must exceed
        // 150 so the comparison covers enough cases.
        const std::optional<SearchQueryCompiler::OneMatch> oneMatch = SearchQueryCompiler().compileAsOneMatch(root);
        if (!oneMatch)
            continue;
        ++rewritten;
        const QList<qint64> ids = database.ids(oneMatch->setQuery());
        EXPECT_EQ(names(std::set<qint64>(ids.begin(), ids.end())), names(evaluator.evaluate(root)))
            << query.toStdString();
    }
    EXPECT_GT(rewritten, 150);
}

TEST_F(SearchQueryCorpusTest, OneMatchFormIsRefusedWhereOneExpressionCannotSayIt)
{
    // Proximities read the phrases of their own expression, so one stands only alone; a
    // phrase's literal test cannot narrow an OR or a NOT; FTS5's NOT needs a positive side.
    const char *queries[] = {
        "(lease NEAR/3 invoice) notice", "lease OR \"final notice\"", "lease NOT \"final notice\"",
        "NOT lease AND NOT invoice", "lease OR NOT invoice",
    };
    for (const char *query : queries) {
        const QueryNode root = SearchQueryParser().parse(QString::fromUtf8(query));
        EXPECT_FALSE(SearchQueryCompiler().compileAsOneMatch(root)) << query;
    }
}

TEST_F(SearchQueryCorpusTest, MatchLessPhrasesFormsSelectWhatTheEvaluatorSelects)
{
    // Every row a candidate, so that the excluded phrases' matches are whole.
    ASSERT_EQ(sqlite3_create_function_v2(
                  database.connection(), "every_row", 1, SQLITE_UTF8, nullptr,
                  [](sqlite3_context *context, int, sqlite3_value **) { sqlite3_result_int(context, 1); }, nullptr,
                  nullptr, nullptr),
              SQLITE_OK);
    // Every generated query below gets a NOT on a quoted depth-0 query, with its own quotes
    // removed, so the match-less form has a phrase to exclude.
    QStringList queries {QStringLiteral("lease NOT \"final notice\""), QStringLiteral("lease invoice NOT \"the\""),
                         QStringLiteral("\"five years\" lease NOT \"ecole\" NOT \"final notice\""),
                         QStringLiteral("(lease OR invoice) NOT \"final notice\""),
                         QStringLiteral("the NOT \"final notice\"")};
    QueryGenerator generator(20261214);
    for (int i = 0; i < 300; ++i)
        queries.append(generator.query(3) + QStringLiteral(" NOT \"") + generator.query(0).remove(u'"') + u'"');

    int split = 0;
    for (const QString &query : queries) {
        const QueryNode root = SearchQueryParser().parse(query);
        const std::optional<SearchQueryCompiler::MatchLessPhrases> lessPhrases
            = SearchQueryCompiler().compileAsMatchLessPhrases(root, QStringLiteral("every_row"));
        if (!lessPhrases)
            continue;
        ++split;
        // Starts from the kept expression's ids, then removes every id that an excluded phrase's
        // full-text rows yield.
        const QList<qint64> kept = database.ids(lessPhrases->kept.setQuery());
        std::set<qint64> ids(kept.begin(), kept.end());
        for (const SearchQueryCompiler::OneMatch &phrase : lessPhrases->excluded) {
            // fullTextRows is wrapped as a subquery so only its id column is read, and it is run
            // with that phrase's own bindings.
            for (const qint64 id : database.ids({QStringLiteral("SELECT id FROM (") + phrase.fullTextRows + u')',
                                                 phrase.bindings}))
                ids.erase(id);
        }
        EXPECT_EQ(names(ids), names(evaluator.evaluate(root))) << query.toStdString();
    }
    // At least 50 queries must have taken the split form.
    EXPECT_GT(split, 50);
    // A NOT that is not a phrase, a phrase under OR, or nothing positive beside the phrases.
    for (const char *query : {"lease NOT invoice", "lease NOT (\"final notice\" OR invoice)", "NOT \"final notice\"",
                              "lease OR NOT \"final notice\""}) {
        EXPECT_FALSE(SearchQueryCompiler().compileAsMatchLessPhrases(SearchQueryParser().parse(QString::fromUtf8(query)),
                                                                     QStringLiteral("every_row")))
            << query;
    }
}

}
