/*
 * Checks FoldedTextSearch against a reference that decodes the whole byte text as UTF-8, folds it
 * with foldSearchText and looks for the folded phrase by plain substring containment. A table of
 * fixed cases pins which differences folding erases and which it keeps. Seeded random rounds then
 * build texts from pieces of valid and broken UTF-8 and compare both isFoundIn and the
 * begin/feed/finish path, fed in randomly cut parts, with that reference. Long texts place the
 * phrase around the 16 KiB step. The fixture tests exercise the SQL functions registered on an
 * FtsTestDatabase: the two-argument one and the one that reads a matched row's stored column.
 */
#include "FtsTestDatabase.h"
#include "Query/FoldedTextSearch.h"
#include "Query/SearchExcerpt.h"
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
    // QString::fromUtf8 turns each invalid sequence into a replacement character, so phrases below
    // that hold U+FFFD can match broken bytes in the text.
    const QString folded = foldSearchText(QString::fromUtf8(text.data(), qsizetype(text.size())));
    return folded.contains(foldSearchText(phrase));
}

TEST(FoldedTextSearch, FoldsCaseDiacriticsAndQuotationMarksAndNothingElse)
{
    // One fixed check: the phrase and the text as UTF-8 literals, and whether the phrase must be
    // found.
    struct Case {
        const char *phrase;
        const char *text;
        bool found;
    };
    // Matches differ only in case, accents (precomposed or combining), expansions and quotation
    // marks; every non-match differs in a symbol, punctuation or spacing that folding keeps.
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
        // A failure names the phrase and the text so the row at fault is visible.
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
    // The fixed seed makes any failing text reproducible.
    std::mt19937 random(7);
    // One search per phrase is reused over all 3000 texts, so isFoundIn must not carry anything
    // from one text into the next.
    std::vector<FoldedTextSearch> searches;
    for (const QString &phrase : phrases)
        searches.emplace_back(phrase);
    for (int round = 0; round < 3000; ++round) {
        std::string text;
        // Zero pieces is possible, so empty text is covered as well.
        const int count = std::uniform_int_distribution<int>(0, 16)(random);
        for (int i = 0; i < count; ++i)
            text += pieces[std::uniform_int_distribution<std::size_t>(0, std::size(pieces) - 1)(random)];
        for (std::size_t p = 0; p < std::size(phrases); ++p) {
            // The text is printed in hex because it may hold NUL and broken bytes.
            ASSERT_EQ(searches[p].isFoundIn(text), foundByFoldingEverything(phrases[p], text))
                << phrases[p].toStdString() << " in " << QByteArray::fromStdString(text).toHex().toStdString();
        }
    }
}

// The text fed in parts cut at the given offsets.
bool foundInParts(FoldedTextSearch &search, const std::string &text, std::vector<std::size_t> cuts)
{
    // Sorting keeps each part's length cut - from from wrapping below zero; a repeated cut yields
    // an empty part, which feed must accept.
    std::sort(cuts.begin(), cuts.end());
    // begin resets the search so the same object can take a new text.
    search.begin();
    std::size_t from = 0;
    for (const std::size_t cut : cuts) {
        // A true answer from feed means the phrase is already found, so the rest is not fed and
        // finish is not called.
        if (search.feed(std::string_view(text).substr(from, cut - from)))
            return true;
        from = cut;
    }
    if (search.feed(std::string_view(text).substr(from)))
        return true;
    // finish answers for whatever the search still held after the last part, such as a character
    // or marks cut off at its end.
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
        // From zero to five cuts, each anywhere from 0 to text.size() inclusive, so cuts at the
        // ends and duplicates occur.
        std::vector<std::size_t> cuts(std::uniform_int_distribution<std::size_t>(0, 5)(random));
        for (std::size_t &cut : cuts)
            cut = std::uniform_int_distribution<std::size_t>(0, text.size())(random);
        for (const QString &phrase : phrases) {
            // A fresh search per phrase and round; reuse across texts is the previous test's
            // concern.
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
    // The phrase starts at offset + 1, so for offsets 16368 to 16382 its 16 bytes cross byte
    // 16384; for example, at 16370 it spans bytes 16371 to 16386.
    for (std::size_t offset = 16'350; offset < 16'420; ++offset) {
        // The second form holds a multibyte sequence, so the step may also fall inside one
        // character of the phrase.
        for (const std::string &phrase : {std::string("SUMMARY JUDGMENT"), std::string("Summ\xC3\xA1ry judgment")}) {
            std::string text(offset, 'x');
            text += ' ';
            text += phrase;
            text += std::string(40'000, 'y');
            EXPECT_TRUE(search.isFoundIn(text)) << offset;
            // The cuts land every 4 KiB, one of them at 16384, so the fed path is tested at the
            // same step.
            EXPECT_TRUE(foundInParts(search, text, {4'096, 8'192, 12'288, 16'384, 20'480})) << offset;
            // Byte offset + 5 is the phrase's fifth byte; overwriting it must end the match in
            // both paths.
            text[offset + 5] = '!';
            EXPECT_FALSE(search.isFoundIn(text)) << offset;
            EXPECT_FALSE(foundInParts(search, text, {4'096, 8'192, 12'288, 16'384, 20'480})) << offset;
        }
    }
    std::string mixed;
    // About 3 MB of repeats without the phrase take the search through many steps.
    while (mixed.size() < 3'000'000)
        mixed += "Pl\xC3\xA4intiff M\xC3\xBCller v. O\xE2\x80\x99" "Brien, ";
    EXPECT_FALSE(search.isFoundIn(mixed));
    // The phrase appended last is only found if the final step is searched.
    EXPECT_TRUE(search.isFoundIn(mixed + "summary judgment"));
    // The phrase lies inside each repeat, with a curly apostrophe standing for the straight one.
    EXPECT_TRUE(FoldedTextSearch(QStringLiteral("muller v. o'brien")).isFoundIn(mixed));
}

class FoldedPhraseFunctionTest : public ::testing::Test {
protected:
    QVariantList answers(const QString &sql, const QStringList &bindings = {}) const
    {
        // One value per result row, taken from its first column.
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
    // Numbers are compared as their text, so "234" lies inside "12345".
    EXPECT_EQ(answers(QStringLiteral("SELECT veltora_contains_folded(12345, 234)")), QVariantList{qint64(1)});
}

TEST_F(FoldedPhraseFunctionTest, AMatchedRowsStoredTextAnswersAsTheWholeTextWouldWhereverTheReadBegins)
{
    // The matched-row function takes the FTS5 table as its first argument, so it is an auxiliary
    // function, which FtsTestDatabase leaves to each suite to register.
    SearchExcerpt::registerOn(database.connection());
    const auto repeated = [](const std::string &piece, int times) {
        std::string text;
        for (int i = 0; i < times; ++i)
            text += piece;
        return text;
    };
    const std::string filler = repeated("lorem ipsum dolor ", 1'000);
    const std::string accented = repeated("\xC3\xA9", 10'000);
    // Texts long enough for the read to begin far from their start: the phrase where the
    // match first has it; only inside an earlier word, the match's place having a comma
    // in it; nowhere literal; after short tokens followed by long ones, so that the guess
    // of its byte lands past it; after a run of accented letters where the read would
    // begin; and a text that fills the first 4 KiB reads.
    const std::vector<std::string> texts = {
        filler + "Breach of Contract " + filler,
        "abreach of contract " + filler + "breach of, contract " + filler,
        filler + "breach of, contract " + filler,
        repeated("a ", 2'000) + "breach of contract " + repeated(std::string(40, 'x') + " ", 2'000),
        filler + accented + " breach of contract",
        repeated("breach of ", 400) + "breach of contract",
    };
    for (const std::string &text : texts)
        database.addDocument(QString::fromStdString(text), QStringLiteral("Breach of contract.txt"));
    // Arguments: the table, a name string, column 0 (content) and the phrase; MATCH with the
    // quoted phrase picks only rows whose tokens form it.
    const QVariantList found = answers(
        QStringLiteral("SELECT veltora_matched_contains_folded(document_content_fts, 'document_content_fts_content', 0,"
                       " ?1) FROM document_content_fts WHERE document_content_fts MATCH ?2 ORDER BY rowid"),
        {QStringLiteral("breach of contract"), QStringLiteral("\"breach of contract\"")});
    // The third text matches by tokens only; the comma inside it keeps the folded phrase from
    // being found, hence 0.
    EXPECT_EQ(found, QVariantList({qint64(1), qint64(1), qint64(0), qint64(1), qint64(1), qint64(1)}));
    // Each answer must also equal the reference run over that row's whole text.
    for (std::size_t row = 0; row < texts.size(); ++row)
        EXPECT_EQ(found.value(qsizetype(row)).toBool(),
                  foundByFoldingEverything(QStringLiteral("breach of contract"), texts[row]))
            << row;

    // The file name's column, a value that is not a text, and a NULL value.
    database.execute(QStringLiteral("INSERT INTO document_content_fts (rowid, content, file_name) VALUES"
                                    " (100, 12345, 'ledger'), (101, NULL, 'ledger');"));
    // Column 1 is file_name; "CONTRACT.TXT" folds to a part of "Breach of contract.txt", and LIMIT
    // 1 keeps the first matching row.
    EXPECT_EQ(answers(QStringLiteral("SELECT veltora_matched_contains_folded(document_content_fts,"
                                     " 'document_content_fts_content', 1, 'CONTRACT.TXT') FROM document_content_fts"
                                     " WHERE document_content_fts MATCH 'contract' ORDER BY rowid LIMIT 1")),
              QVariantList{qint64(1)});
    // Rows 100 and 101 match on their file names; the integer content 12345 is read as text
    // holding "234", and the NULL content answers NULL.
    EXPECT_EQ(answers(QStringLiteral("SELECT veltora_matched_contains_folded(document_content_fts,"
                                     " 'document_content_fts_content', 0, '234') FROM document_content_fts"
                                     " WHERE document_content_fts MATCH 'ledger' ORDER BY rowid")),
              QVariantList({qint64(1), QVariant()}));
}

TEST_F(FoldedPhraseFunctionTest, APhraseThatChangesFromRowToRowIsFoldedForEachRow)
{
    // The phrase differs per row, so a folded phrase kept from the first row would give wrong
    // answers on later ones.
    database.execute(QStringLiteral(
        "CREATE TABLE pairs (id INTEGER PRIMARY KEY, text TEXT, phrase TEXT);"
        "INSERT INTO pairs (text, phrase) VALUES ('\u00C9cole lease', 'ecole'), ('\u00C9cole lease', 'lease x'),"
        " ('C++ code', 'c++'), ('C code', 'c++'), ('Stra\u00DFe', 'STRASSE');"));
    EXPECT_EQ(answers(QStringLiteral("SELECT veltora_contains_folded(text, phrase) FROM pairs ORDER BY id")),
              QVariantList({qint64(1), qint64(0), qint64(1), qint64(0), qint64(1)}));
}

}
