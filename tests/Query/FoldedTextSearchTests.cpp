#include "FtsTestDatabase.h"
#include "Query/FoldedTextSearch.h"
#include "Query/SearchTextFolding.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

namespace {

// What the search must answer: the whole text decoded and folded at once.
bool foundByFoldingEverything(const QString &phrase, const std::string &text)
{
    const QString folded = foldSearchText(QString::fromUtf8(text.data(), qsizetype(text.size())));
    return folded.contains(foldSearchText(phrase));
}

TEST(FoldedTextSearch, FoldsCaseDiacriticsAndQuotationMarksAndNothingElse)
{
    struct Case {
        const char *phrase;
        const char *text;
        bool found;
    };
    const Case cases[] = {
        {"o'brien", "Mr. O\u2019Brien signed.", true},
        {"O\u2019BRIEN", "mr. o'brien signed.", true},
        {"ecole lease", "\u00C9COLE LEASE renewal", true},
        {"\u00E9cole", "the e\u0301cole district", true},
        {"strasse", "Hauptstra\u00DFe 5", true},
        {"file", "the \uFB01le", true},
        {"\"final notice\"", "a \u201CFinal Notice\u201D was sent", true},
        {"c++", "We write C++ code", true},
        {"c++", "We write C code", false},
        {"$100", "the sum of 100 dollars", false},
        // The phrase is text, never a pattern.
        {"50%", "50 percent", false},
        {"a_b", "axb", false},
        {"a\\b", "a\\b", true},
        {"e mail", "e-mail", false},
        {"summary judgment", "summary  judgment", false},
        {"", "anything", true},
        {"", "", true},
        {"x", "", false},
    };
    for (const Case &check : cases) {
        FoldedTextSearch search(QString::fromUtf8(check.phrase));
        EXPECT_EQ(search.isFoundIn(check.text), check.found) << check.phrase << " in " << check.text;
    }
}

TEST(FoldedTextSearch, AnswersAsFoldingTheWholeTextWouldForAnyBytes)
{
    // Pieces of valid and broken UTF-8, NUL included, where the ASCII byte before a mark
    // and the marks after it must fold together.
    const std::string pieces[] = {
        "a", "B", " ", "-", "'", std::string(1, '\0'), "e\xCC\x81", "\xCC\x81", "\xC3\x89", "\xC3\x9F", "ss",
        "\xE2\x80\x99", "\xEF\xAC\x81", "fi", "\xC4\xB0", "i", "\xF0\x9F\x98\x80", "\xE6\xBC\xA2", "\xE1\x84\x80",
        "\xE1\x85\xA1", "\x80", "\xC3", "\xE2\x82", "\xF0\x9F\x98", "\xFF", "\xED\xA0\x80",
    };
    const QString phrases[] = {
        QStringLiteral("e"), QStringLiteral("ab"), QStringLiteral("a'b"), QStringLiteral("\u00E9 b"),
        QStringLiteral("ss"), QStringLiteral("\uFFFD"), QStringLiteral("\uFFFDa"), QStringLiteral("fi"),
        QStringLiteral("i\u0307"), QStringLiteral("\u1100\u1161"), QStringLiteral("\uAC00"), QStringLiteral("- b"),
    };
    std::mt19937 random(7);
    std::vector<FoldedTextSearch> searches;
    for (const QString &phrase : phrases)
        searches.emplace_back(phrase);
    for (int round = 0; round < 3000; ++round) {
        std::string text;
        const int count = std::uniform_int_distribution<int>(0, 16)(random);
        for (int i = 0; i < count; ++i)
            text += pieces[std::uniform_int_distribution<std::size_t>(0, std::size(pieces) - 1)(random)];
        for (std::size_t p = 0; p < std::size(phrases); ++p) {
            ASSERT_EQ(searches[p].isFoundIn(text), foundByFoldingEverything(phrases[p], text))
                << phrases[p].toStdString() << " in " << QByteArray::fromStdString(text).toHex().toStdString();
        }
    }
}

// The text fed in parts cut at the given offsets.
bool foundInParts(FoldedTextSearch &search, const std::string &text, std::vector<std::size_t> cuts)
{
    std::sort(cuts.begin(), cuts.end());
    search.begin();
    std::size_t from = 0;
    for (const std::size_t cut : cuts) {
        if (search.feed(std::string_view(text).substr(from, cut - from)))
            return true;
        from = cut;
    }
    if (search.feed(std::string_view(text).substr(from)))
        return true;
    return search.finish();
}

TEST(FoldedTextSearch, AnswersTheSameWhenTheTextArrivesInParts)
{
    // Cuts anywhere: inside a character, between a letter and its marks, inside the
    // phrase, and parts of no bytes at all.
    const std::string pieces[] = {
        "a", "B", " ", "'", "e\xCC\x81", "\xCC\x81", "\xC3\x89", "\xC3\x9F", "ss", "\xE2\x80\x99",
        "\xEF\xAC\x81", "fi", "\xE6\xBC\xA2", "\xC3", "\xE2\x82", "\xFF",
    };
    const QString phrases[] = {
        QStringLiteral("e"), QStringLiteral("ab"), QStringLiteral("a'b"), QStringLiteral("\u00E9 b"),
        QStringLiteral("ss"), QStringLiteral("\uFFFDa"), QStringLiteral("fi"), QStringLiteral("\u6F22 a"),
    };
    std::mt19937 random(11);
    for (int round = 0; round < 2000; ++round) {
        std::string text;
        const int count = std::uniform_int_distribution<int>(0, 16)(random);
        for (int i = 0; i < count; ++i)
            text += pieces[std::uniform_int_distribution<std::size_t>(0, std::size(pieces) - 1)(random)];
        std::vector<std::size_t> cuts(std::uniform_int_distribution<std::size_t>(0, 5)(random));
        for (std::size_t &cut : cuts)
            cut = std::uniform_int_distribution<std::size_t>(0, text.size())(random);
        for (const QString &phrase : phrases) {
            FoldedTextSearch search(phrase);
            ASSERT_EQ(foundInParts(search, text, cuts), foundByFoldingEverything(phrase, text))
                << phrase.toStdString() << " in " << QByteArray::fromStdString(text).toHex().toStdString();
        }
    }
}

TEST(FoldedTextSearch, FindsThePhraseWhereverItLiesInALongText)
{
    // Long texts are folded and searched in steps of 16 KiB; the phrase and the piece
    // that starts it may straddle any step.
    FoldedTextSearch search(QStringLiteral("Summary Judgment"));
    const std::string before = "Motion for ";
    for (std::size_t offset = 16'350; offset < 16'420; ++offset) {
        for (const std::string &phrase : {std::string("SUMMARY JUDGMENT"), std::string("Summ\xC3\xA1ry judgment")}) {
            std::string text(offset, 'x');
            text += ' ';
            text += phrase;
            text += std::string(40'000, 'y');
            EXPECT_TRUE(search.isFoundIn(text)) << offset;
            EXPECT_TRUE(foundInParts(search, text, {4'096, 8'192, 12'288, 16'384, 20'480})) << offset;
            text[offset + 5] = '!';
            EXPECT_FALSE(search.isFoundIn(text)) << offset;
            EXPECT_FALSE(foundInParts(search, text, {4'096, 8'192, 12'288, 16'384, 20'480})) << offset;
        }
    }
    std::string mixed;
    while (mixed.size() < 3'000'000)
        mixed += "Pl\xC3\xA4intiff M\xC3\xBCller v. O\xE2\x80\x99" "Brien, ";
    EXPECT_FALSE(search.isFoundIn(mixed));
    EXPECT_TRUE(search.isFoundIn(mixed + "summary judgment"));
    EXPECT_TRUE(FoldedTextSearch(QStringLiteral("muller v. o'brien")).isFoundIn(mixed));
}

class FoldedPhraseFunctionTest : public ::testing::Test {
protected:
    QVariantList answers(const QString &sql, const QStringList &bindings = {}) const
    {
        return database.column(sql, bindings);
    }

    FtsTestDatabase database;
};

TEST_F(FoldedPhraseFunctionTest, AnswersOneOrZeroAndNullForNull)
{
    EXPECT_EQ(answers(QStringLiteral("SELECT veltora_contains_folded(?, ?)"),
                      {QStringLiteral("Mr. O\u2019Brien"), QStringLiteral("o'brien")}),
              QVariantList{qint64(1)});
    EXPECT_EQ(answers(QStringLiteral("SELECT veltora_contains_folded(?, ?)"),
                      {QStringLiteral("C code"), QStringLiteral("c++")}),
              QVariantList{qint64(0)});
    EXPECT_EQ(answers(QStringLiteral("SELECT veltora_contains_folded(NULL, 'a')")), QVariantList{QVariant()});
    EXPECT_EQ(answers(QStringLiteral("SELECT veltora_contains_folded('a', NULL)")), QVariantList{QVariant()});
    EXPECT_EQ(answers(QStringLiteral("SELECT veltora_contains_folded(12345, 234)")), QVariantList{qint64(1)});
}

TEST_F(FoldedPhraseFunctionTest, ReadsAStoredTextOnlyAsFarAsItNeedsAndAnswersAsTheColumnWould)
{
    // Texts long enough to spill over many pages, with the phrase at the start, across
    // the 4 KiB reads, at the very end, or nowhere; a short second column stored after
    // the long one; and values that are not texts.
    const std::string filler(50'000, 'x');
    const auto withPhraseAt = [&](std::size_t at) {
        std::string text = filler;
        text.insert(at, " Stra\u00DFe ");
        return QString::fromStdString(text);
    };
    database.execute(QStringLiteral("CREATE TABLE stored (id INTEGER PRIMARY KEY, body, title);"));
    database.column(QStringLiteral("INSERT INTO stored (id, body, title) VALUES (1, ?, 'a')"), {withPhraseAt(0)});
    database.column(QStringLiteral("INSERT INTO stored (id, body, title) VALUES (2, ?, 'a')"), {withPhraseAt(4'090)});
    database.column(QStringLiteral("INSERT INTO stored (id, body, title) VALUES (3, ?, 'a')"),
                    {withPhraseAt(filler.size())});
    database.column(QStringLiteral("INSERT INTO stored (id, body, title) VALUES (4, ?, 'Hauptstrasse 1')"),
                    {QString::fromStdString(filler)});
    database.execute(QStringLiteral("INSERT INTO stored (id, body, title) VALUES (5, NULL, 'strasse'),"
                                    " (6, 12345, NULL), (7, x'53545241535345', 'b');"));

    EXPECT_EQ(answers(QStringLiteral("SELECT veltora_stored_contains_folded('stored', 'body', id, ?) FROM stored"
                                     " ORDER BY id"),
                      {QStringLiteral("STRASSE")}),
              QVariantList({qint64(1), qint64(1), qint64(1), qint64(0), QVariant(), qint64(0), qint64(1)}));
    EXPECT_EQ(answers(QStringLiteral("SELECT veltora_stored_contains_folded('stored', 'body', id, '234') FROM stored"
                                     " WHERE id = 6")),
              QVariantList{qint64(1)});
    EXPECT_EQ(answers(QStringLiteral("SELECT veltora_stored_contains_folded('stored', 'body', 99, 'a')")),
              QVariantList{QVariant()});
    // Two call sites of one statement, each on its own column.
    EXPECT_EQ(answers(QStringLiteral("SELECT veltora_stored_contains_folded('stored', 'body', id, ?1)"
                                     " OR veltora_stored_contains_folded('stored', 'title', id, ?1)"
                                     " FROM stored ORDER BY id"),
                      {QStringLiteral("strasse")}),
              QVariantList({qint64(1), qint64(1), qint64(1), qint64(1), qint64(1), QVariant(), qint64(1)}));
}

TEST_F(FoldedPhraseFunctionTest, APhraseThatChangesFromRowToRowIsFoldedForEachRow)
{
    database.execute(QStringLiteral(
        "CREATE TABLE pairs (id INTEGER PRIMARY KEY, text TEXT, phrase TEXT);"
        "INSERT INTO pairs (text, phrase) VALUES ('\u00C9cole lease', 'ecole'), ('\u00C9cole lease', 'lease x'),"
        " ('C++ code', 'c++'), ('C code', 'c++'), ('Stra\u00DFe', 'STRASSE');"));
    EXPECT_EQ(answers(QStringLiteral("SELECT veltora_contains_folded(text, phrase) FROM pairs ORDER BY id")),
              QVariantList({qint64(1), qint64(0), qint64(1), qint64(0), qint64(1)}));
}

}
