/*
 * Checks `SearchResultFilters`: when it counts as empty, and how merged() combines two filter sets
 * field by field. Term lists are joined with duplicates removed. Type lists are intersected. Dates
 * only narrow. Root prefixes nest by whole path component. The two sentinel values take over when
 * the sides leave nothing that could match.
 */
#include "Model/SearchResultFilters.h"

#include "QtPrinters.h"

#include <gtest/gtest.h>

namespace {

// The value the type list becomes when the two sides allow no common type.
const QString marker = SearchResultFilters::noMatchingFileType();

// Merges two filter sets that differ only in typeFilters and returns the merged type list.
QStringList mergedTypes(const QStringList &receiver, const QStringList &argument)
{
    SearchResultFilters a;
    a.typeFilters = receiver;
    SearchResultFilters b;
    b.typeFilters = argument;
    return a.merged(b).typeFilters;
}

// Merges two filter sets that differ only in rootPathPrefix and returns the merged prefix.
std::optional<QString> mergedPrefix(std::optional<QString> receiver, std::optional<QString> argument)
{
    SearchResultFilters a;
    a.rootPathPrefix = std::move(receiver);
    SearchResultFilters b;
    b.rootPathPrefix = std::move(argument);
    return a.merged(b).rootPathPrefix;
}

} // namespace

// A root prefix that is set but empty leaves the filters empty. A list holding one blank entry, or
// a date of 0, makes them non-empty, because such a value is present even though it holds nothing
// useful.
TEST(SearchResultFilters, IsEmptyCountsElementsNotContent)
{
    EXPECT_TRUE(SearchResultFilters::empty.isEmpty());
    EXPECT_EQ(SearchResultFilters::empty, SearchResultFilters {});

    SearchResultFilters filters;
    filters.rootPathPrefix = QString();
    EXPECT_TRUE(filters.isEmpty());
    filters.rootPathPrefix = QStringLiteral("/x");
    EXPECT_FALSE(filters.isEmpty());

    filters = {};
    filters.fileNameTerms = {QString()};
    EXPECT_FALSE(filters.isEmpty());
    filters = {};
    filters.excludedFileTypes = {QStringLiteral(" ")};
    EXPECT_FALSE(filters.isEmpty());
    filters = {};
    filters.dateTo = 0;
    EXPECT_FALSE(filters.isEmpty());
}

// Merging trims terms and drops blank ones. It keeps the receiver's terms before the argument's. A
// term matching an earlier one by case or Unicode normalization is dropped, so the first spelling
// wins: "lease" stays and "LEASE" and "Lease" go, while "  deed " becomes "deed".
TEST(SearchResultFilters, TermListsKeepFirstSpellingOnceAndDropBlanks)
{
    SearchResultFilters a;
    a.fileNameTerms = {QStringLiteral("  "), QStringLiteral("lease"), QStringLiteral("LEASE")};
    a.pathTerms = {QStringLiteral("Clients")};
    SearchResultFilters b;
    b.fileNameTerms = {QStringLiteral("  deed "), QStringLiteral("Lease"), QString()};
    b.pathTerms = {QStringLiteral("clients"), QStringLiteral("2024")};
    // A composed and a decomposed é are one term.
    b.excludedFileTypes = {QStringLiteral("caf\u00e9"), QStringLiteral("cafe\u0301")};

    const SearchResultFilters merged = a.merged(b);
    EXPECT_EQ(merged.fileNameTerms, (QStringList {QStringLiteral("lease"), QStringLiteral("deed")}));
    EXPECT_EQ(merged.pathTerms, (QStringList {QStringLiteral("Clients"), QStringLiteral("2024")}));
    EXPECT_EQ(merged.excludedFileTypes, QStringList {QStringLiteral("caf\u00e9")});
    // merged() returns a new value and leaves the receiver's own lists untouched, blank entry
    // included.
    EXPECT_EQ(a.fileNameTerms.size(), 3) << "the receiver itself stays as it was";
}

// An empty side puts no limit on types, so the result is the other side lower-cased, deduplicated
// and sorted. Two non-empty sides give their intersection. An empty intersection, or the marker on
// either side, gives just the marker. For example, {pdf, TXT, doc} with {txt, PDF, rtf} gives
// {pdf, txt}.
TEST(SearchResultFilters, TypeRestrictionsIntersectOrMatchNothing)
{
    struct Case {
        QStringList receiver;
        QStringList argument;
        QStringList expected;
    };
    const Case cases[] = {
        {{}, {}, {}},
        {{"PDF", "pdf"}, {}, {"pdf"}},
        {{}, {"Txt", "DOCX", "pdf"}, {"docx", "pdf", "txt"}},
        {{"pdf", "TXT", "doc"}, {"txt", "PDF", "rtf"}, {"pdf", "txt"}},
        {{"pdf"}, {"txt"}, {marker}},
        {{marker}, {"pdf"}, {marker}},
        {{"pdf"}, {marker}, {marker}},
        // Code-point order: "z" (U+007A) before "é" (U+00E9), composed.
        {{"\u00e9", "z"}, {"e\u0301", "Z"}, {"z", "\u00e9"}},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(mergedTypes(c.receiver, c.argument), c.expected)
            << c.receiver.join(u',').toStdString() << " with " << c.argument.join(u',').toStdString();
    }

    // allowedFileTypes is merged under the same intersection rule as typeFilters.
    SearchResultFilters a;
    a.allowedFileTypes = {QStringLiteral("pdf")};
    SearchResultFilters b;
    b.allowedFileTypes = {QStringLiteral("txt")};
    EXPECT_EQ(a.merged(b).allowedFileTypes, QStringList {marker});
    EXPECT_TRUE(SearchResultFilters {}.merged({}).allowedFileTypes.isEmpty());
}

// The merged range starts at the later of the two starts and ends at the earlier of the two ends,
// whichever side is the receiver. Here the start is 1,701,987,200 and the end is 1,700,000,000, a
// range left inverted rather than swapped. A bound absent on one side takes the other side's
// value.
TEST(SearchResultFilters, DatesOnlyNarrow)
{
    const double monthAgo = 1'700'000'000;
    const double weekAgo = monthAgo + 23 * 86'400;
    SearchResultFilters a;
    a.dateFrom = monthAgo;
    a.dateTo = weekAgo;
    SearchResultFilters b;
    b.dateFrom = weekAgo;
    b.dateTo = monthAgo;
    for (const auto &[receiver, argument] : {std::pair {a, b}, std::pair {b, a}}) {
        const SearchResultFilters merged = receiver.merged(argument);
        EXPECT_EQ(merged.dateFrom, weekAgo);
        EXPECT_EQ(merged.dateTo, monthAgo);
    }
    EXPECT_EQ(a.merged({}).dateFrom, monthAgo);
    EXPECT_EQ(SearchResultFilters {}.merged(a).dateTo, weekAgo);
    EXPECT_EQ(SearchResultFilters {}.merged({}).dateFrom, std::nullopt);
}

// When one prefix lies within the other by whole components, the deeper one wins. "/" and a
// trailing "/" behave as plain folders. Prefixes that do not nest give the no-match marker, which
// also absorbs anything merged with it. An empty prefix gives way to a set one, but stays when the
// other side is absent.
TEST(SearchResultFilters, RootPrefixesCombineByPathComponent)
{
    const QString none = SearchResultFilters::noMatchingPath();
    struct Case {
        std::optional<QString> receiver;
        std::optional<QString> argument;
        std::optional<QString> expected;
    };
    const Case cases[] = {
        {std::nullopt, std::nullopt, std::nullopt},
        {"/x/foo", std::nullopt, "/x/foo"},
        {std::nullopt, "/x/foo", "/x/foo"},
        {"/x/foo", "/x/foo/sub", "/x/foo/sub"},
        {"/x/foo/sub", "/x/foo", "/x/foo/sub"},
        {"/x/foo", "/x/foo", "/x/foo"},
        {"/", "/x", "/x"},
        {"/x/", "/x/y", "/x/y"},
        // Side-by-side folders share no document. A text prefix test would take
        // "/x/foobar" as lying under "/x/foo".
        {"/x/foo", "/x/foobar", none},
        {"/x/foobar", "/x/foo", none},
        {"/a", "/b", none},
        {none, "/a", none},
        // An empty prefix restricts nothing and gives way to the other side.
        {"/x", "", "/x"},
        {"", "/x", "/x"},
        {"", std::nullopt, ""},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(mergedPrefix(c.receiver, c.argument), c.expected)
            << c.receiver.value_or("<absent>").toStdString() << " with "
            << c.argument.value_or("<absent>").toStdString();
    }
}
