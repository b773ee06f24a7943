/*
 * Checks MailResultNarrowing, which carries the result filters of a file search over to mail. It
 * decides from a SearchResultFilters whether mail rows and the mail facet may appear, and builds
 * MailSearchFilters whose subject terms and dates come from the filters' name terms and dates
 * while folder, sender and recipient terms stay as given. It also filters mail rows by those dates
 * and subjects. aiMailFilters does the same for an AI plan's applied filters but gives no filters
 * when the applied or the person's effective filters would keep mail out. effectiveFilters makes
 * the disabled types the excluded ones.
 */
#include "App/Search/MailResultNarrowing.h"

#include "Model/QtPrinters.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

TEST(MailResultNarrowing, EffectiveFiltersTakeTheDisabledTypesAsExcluded)
{
    SearchResultFilters requested;
    requested.fileNameTerms = {QStringLiteral("lease")};
    requested.excludedFileTypes = {QStringLiteral("pdf")};
    // Everything else of the request is expected to be copied unchanged.
    SearchResultFilters expected = requested;
    expected.excludedFileTypes = {QStringLiteral("DOC"), QStringLiteral("RTF")};
    // The requested "pdf" exclusion is replaced, not merged: the disabled types become the whole
    // excluded list.
    EXPECT_EQ(MailResultNarrowing::effectiveFilters(requested, {QStringLiteral("DOC"), QStringLiteral("RTF")}),
              expected);
}

TEST(MailResultNarrowing, FiltersDecideWhetherMailRowsAndTheMailFacetAppear)
{
    // mailRows is what filtersPermitMailResults should return, mailFacet what mailFacetPermitted
    // should.
    struct Case {
        const char *name;
        SearchResultFilters filters;
        bool mailRows;
        bool mailFacet;
    };
    std::vector<Case> cases;
    cases.push_back({"no filters", {}, true, true});

    SearchResultFilters named;
    named.fileNameTerms = {QStringLiteral("invoice")};
    named.dateFrom = 10;
    named.dateTo = 20;
    named.excludedFileTypes = {QStringLiteral("eml"), QStringLiteral("pdf")};
    // Excluding "eml" still lets mail through; only allowed types, type filters, path terms and
    // roots narrow mail out in this table.
    cases.push_back({"names, dates and excluded types", named, true, true});

    SearchResultFilters mailOnly;
    mailOnly.allowedFileTypes = {QStringLiteral("eml"), QStringLiteral("emlx")};
    // Allowed types hide mail rows only when one of them is not a mail type.
    cases.push_back({"allowed types that are all mail types", mailOnly, true, true});

    SearchResultFilters outlook;
    outlook.allowedFileTypes = {QStringLiteral("olk15message")};
    cases.push_back({"the Outlook message type", outlook, true, true});

    SearchResultFilters mixed;
    mixed.allowedFileTypes = {QStringLiteral("pdf"), QStringLiteral("eml")};
    // A single non-mail type among the allowed hides mail rows but keeps the facet.
    cases.push_back({"a file type among the allowed", mixed, false, true});

    SearchResultFilters upperCase;
    upperCase.allowedFileTypes = {QStringLiteral("EML")};
    // "EML" is not taken as a mail type, so the check is case-sensitive.
    cases.push_back({"mail types compare exactly", upperCase, false, true});

    SearchResultFilters typed;
    typed.typeFilters = {QStringLiteral("eml")};
    // Type filters and path terms hide both the rows and the facet.
    cases.push_back({"a type filter", typed, false, false});

    SearchResultFilters inFolder;
    inFolder.pathTerms = {QStringLiteral("clients")};
    cases.push_back({"a path term", inFolder, false, false});

    SearchResultFilters rooted;
    rooted.rootPathPrefix = QStringLiteral("/home/me/Documents");
    // A set root folder hides mail rows but keeps the facet.
    cases.push_back({"a root folder", rooted, false, true});

    SearchResultFilters emptyRoot;
    emptyRoot.rootPathPrefix = QString();
    // An empty prefix counts as no root folder.
    cases.push_back({"an empty root folder", emptyRoot, true, true});

    for (const Case &test : cases) {
        SCOPED_TRACE(test.name);
        EXPECT_EQ(MailResultNarrowing::filtersPermitMailResults(test.filters), test.mailRows);
        EXPECT_EQ(MailResultNarrowing::mailFacetPermitted(test.filters), test.mailFacet);
    }
}

TEST(MailResultNarrowing, MailFiltersTakeSubjectAndDatesFromTheResultFilters)
{
    MailSearchFilters given;
    given.folderTerms = {QStringLiteral("Inbox")};
    given.fromTerms = {QStringLiteral("anna")};
    given.toTerms = {QStringLiteral("bert")};
    given.subjectTerms = {QStringLiteral("old subject")};
    given.dateFrom = 5;
    given.dateTo = 50;

    // Expected result: subject and dates cleared, folder, from and to terms kept.
    MailSearchFilters keptOperators = given;
    keptOperators.subjectTerms = {};
    keptOperators.dateFrom.reset();
    keptOperators.dateTo.reset();
    // Subject and dates from the given filters are replaced, never merged, so empty result filters
    // clear them.
    EXPECT_EQ(MailResultNarrowing::narrowedMailFilters(given, SearchResultFilters::empty), keptOperators);

    SearchResultFilters filters;
    filters.fileNameTerms = {QStringLiteral("invoice"), QStringLiteral("march")};
    filters.dateTo = 100;
    // The type filter has no part in the mail filters built here.
    filters.typeFilters = {QStringLiteral("pdf")};
    MailSearchFilters narrowed = given;
    // All name terms become subject terms; dateFrom is cleared because the result filters set
    // none.
    narrowed.subjectTerms = filters.fileNameTerms;
    narrowed.dateFrom.reset();
    narrowed.dateTo = 100;
    EXPECT_EQ(MailResultNarrowing::narrowedMailFilters(given, filters), narrowed);
}

TEST(MailResultNarrowing, MailRowsAreNarrowedByDatesAndSubjectTerms)
{
    // A mail row: the subject is held as the file name and the received time as the modified time.
    auto message = [](const char *subject, double receivedAt) {
        SearchResult row;
        row.fileName = QString::fromUtf8(subject);
        row.modifiedAt = receivedAt;
        row.sourceType = SearchSourceType::email;
        return row;
    };
    const QList<SearchResult> rows = {
        message("Invoice for March", 100),
        message("Re: INVOICE", 200),
        message("Lunch", 300),
        message("Résumé attached", 400),
        message("invoice, march, final", 500),
    };
    // Kept subjects in row order, so the comparison also checks that order is preserved.
    auto subjects = [&](const SearchResultFilters &filters) {
        QStringList kept;
        for (const SearchResult &row : MailResultNarrowing::mailResultsApplyingFilters(rows, filters))
            kept.append(row.fileName);
        return kept;
    };

    struct Case {
        const char *name;
        QStringList terms;
        std::optional<double> from;
        std::optional<double> to;
        QStringList expected;
    };
    // Terms are case-insensitive substrings that must all occur, e.g. "voice" matches "Invoice";
    // dates keep rows with from <= time < to.
    const std::vector<Case> cases = {
        {"nothing narrows", {}, std::nullopt, std::nullopt,
         {QStringLiteral("Invoice for March"), QStringLiteral("Re: INVOICE"), QStringLiteral("Lunch"),
          QStringLiteral("Résumé attached"), QStringLiteral("invoice, march, final")}},
        {"the lower bound is inclusive, the upper exclusive", {}, 200, 400,
         {QStringLiteral("Re: INVOICE"), QStringLiteral("Lunch")}},
        {"a lower-case term finds an upper-case subject", {QStringLiteral("invoice")}, std::nullopt, std::nullopt,
         {QStringLiteral("Invoice for March"), QStringLiteral("Re: INVOICE"), QStringLiteral("invoice, march, final")}},
        {"every term must occur", {QStringLiteral("MARCH"), QStringLiteral("voice")}, std::nullopt, std::nullopt,
         {QStringLiteral("Invoice for March"), QStringLiteral("invoice, march, final")}},
        {"case of accented letters", {QStringLiteral("RÉSUMÉ")}, std::nullopt, std::nullopt,
         {QStringLiteral("Résumé attached")}},
        {"terms and dates together", {QStringLiteral("invoice")}, 150, std::nullopt,
         {QStringLiteral("Re: INVOICE"), QStringLiteral("invoice, march, final")}},
    };
    for (const Case &test : cases) {
        SCOPED_TRACE(test.name);
        SearchResultFilters filters;
        filters.fileNameTerms = test.terms;
        filters.dateFrom = test.from;
        filters.dateTo = test.to;
        // Types, folders and path terms are the callers' business.
        filters.typeFilters = {QStringLiteral("pdf")};
        filters.pathTerms = {QStringLiteral("elsewhere")};
        filters.rootPathPrefix = QStringLiteral("/elsewhere");
        // "Résumé attached" is kept for "RÉSUMÉ", so case folding also covers accented letters.
        EXPECT_EQ(subjects(filters), test.expected);
    }
}

// Checks aiMailFilters on applied filters, on filters that keep mail out, and on the person's
// effective filters.
TEST(MailResultNarrowing, AIMailFiltersTakeTheAppliedNamesAndDatesOrKeepMailOut)
{
    MailSearchFilters request;
    request.folderTerms = {QStringLiteral("Inbox")};
    request.fromTerms = {QStringLiteral("smith")};
    request.toTerms = {QStringLiteral("jones")};

    SearchResultFilters applied;
    applied.fileNameTerms = {QStringLiteral("invoice")};
    applied.dateTo = 20;
    applied.excludedFileTypes = {QStringLiteral("pdf")};
    MailSearchFilters expected = request;
    expected.subjectTerms = {QStringLiteral("invoice")};
    expected.dateTo = 20;
    // The excluded "pdf" does not stop mail; name terms become subject terms and dateTo is copied.
    EXPECT_EQ(MailResultNarrowing::aiMailFilters(request, applied, {}), expected);

    MailSearchFilters stale = request;
    stale.subjectTerms = {QStringLiteral("lease")};
    stale.dateFrom = 5;
    // Stale subject and dates are dropped when the applied filters carry none, leaving the plain
    // request.
    EXPECT_EQ(MailResultNarrowing::aiMailFilters(stale, {}, {}), request);

    struct Case {
        const char *name;
        SearchResultFilters applied;
        SearchResultFilters effective;
    };
    std::vector<Case> cases;
    SearchResultFilters typed;
    typed.typeFilters = {QStringLiteral("eml")};
    cases.push_back({"a type filter applied", typed, {}});
    SearchResultFilters inFolder;
    inFolder.pathTerms = {QStringLiteral("Inbox")};
    cases.push_back({"a path term applied", inFolder, {}});
    // Unlike the result filters' own test, an empty prefix counts here.
    SearchResultFilters emptyRoot;
    emptyRoot.rootPathPrefix = QString();
    cases.push_back({"an empty root prefix applied", emptyRoot, {}});
    SearchResultFilters pdfOnly;
    pdfOnly.allowedFileTypes = {QStringLiteral("pdf")};
    // Here the applied filters are empty, and the effective ones alone allow only a non-mail type.
    cases.push_back({"the person's filters allow only PDFs", {}, pdfOnly});
    for (const Case &test : cases) {
        SCOPED_TRACE(test.name);
        // Each case keeps mail out entirely, so no mail filters are built.
        EXPECT_EQ(MailResultNarrowing::aiMailFilters(request, test.applied, test.effective), std::nullopt);
    }
}

}
