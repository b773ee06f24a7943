/*
 * Checks the identity key that tells mail messages from files, that result equality covers every
 * field, and that source types and search modes convert to and from text only on an exact,
 * case-sensitive match.
 */
#include "Model/SearchMode.h"
#include "Model/SearchResult.h"

#include "QtPrinters.h"

#include <gtest/gtest.h>

// A message's key is "m:" plus its id and ignores the path. A file's key is "f:" plus its path and
// ignores the id, so a file with no path gets just "f:".
TEST(SearchResult, StableIdentityTellsMessagesFromFiles)
{
    SearchResult message;
    message.id = -42;
    message.path = QStringLiteral("/mail/42");
    message.sourceType = SearchSourceType::email;
    EXPECT_EQ(message.stableIdentity(), QStringLiteral("m:-42"));

    SearchResult file;
    file.id = 7;
    EXPECT_EQ(file.stableIdentity(), QStringLiteral("f:"));
    file.path = QStringLiteral("/docs/lease.pdf");
    EXPECT_EQ(file.stableIdentity(), QStringLiteral("f:/docs/lease.pdf"));
}

// Each change below touches one field that is easy to leave out of a comparison. Even setting rank
// to 0.0 makes the copy differ from the base.
TEST(SearchResult, EqualityCoversEveryField)
{
    SearchResult base;
    base.id = 1;
    base.path = QStringLiteral("/a");
    SearchResult changed = base;
    EXPECT_EQ(base, changed);
    changed.ocrMatchExpression = QStringLiteral("content : (x)");
    EXPECT_NE(base, changed);
    changed = base;
    changed.matchedTerms = {QStringLiteral("x")};
    EXPECT_NE(base, changed);
    changed = base;
    changed.rank = 0.0;
    EXPECT_NE(base, changed);
}

// Parsing accepts only the exact texts toString writes: "File", "AI" and the empty string are all
// rejected. Every search mode must survive the trip to text and back.
TEST(SearchSourceTypeAndMode, TextsMatchExactly)
{
    EXPECT_EQ(toString(SearchSourceType::email), QStringLiteral("email"));
    EXPECT_EQ(fromString<SearchSourceType>(u"file"), SearchSourceType::file);
    EXPECT_EQ(fromString<SearchSourceType>(u"File"), std::nullopt);
    for (const SearchMode mode : allSearchModes)
        EXPECT_EQ(fromString<SearchMode>(toString(mode)), mode);
    EXPECT_EQ(fromString<SearchMode>(u"AI"), std::nullopt);
    EXPECT_EQ(fromString<SearchMode>(u""), std::nullopt);
}
