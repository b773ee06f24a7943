/*
 * Table tests for the two query helpers: the seed a search query gives the preview's find, and the
 * highlight terms left after cleaning once the find query is set aside.
 */
#include "App/Preview/PreviewSearchHighlightExtractor.h"
#include "App/Preview/PreviewSearchSeedExtractor.h"

#include <gtest/gtest.h>

TEST(PreviewSearchSeedTest, QueriesSeedTheirFirstPositiveTermOrNothing)
{
    const struct {
        QString query;
        QString expected;
    } cases[] = {
        {"", ""},
        {" \t\n ", ""},
        {"contract NEAR/5 breach", "contract"},
        {"the settlement", "settlement"},
        {"\"motion to dismiss\"", "motion to dismiss"},
        {"  \"motion   to\tdismiss\"  ", "motion to dismiss"},
        {"lease AND renewal", ""},
        {"lease or renewal", ""},
        {"NOT lease", ""},
        {"\"a and b\"", "a and b"},
        {u"\u201Ca and b\u201D"_qs, ""},
        {"(unclosed", ""},
        {"the", "the"},
        {"contract*", "contract"},
        {u"Gr\u00FC\u00DFe"_qs, u"Gr\u00FC\u00DFe"_qs},
    };
    for (const auto &c : cases)
        EXPECT_EQ(PreviewSearchSeedExtractor::seed(c.query), c.expected) << c.query.toStdString();
}

TEST(PreviewSearchHighlightTest, TermsAreCleanedAndTheFindQueryIsLeftOut)
{
    const struct {
        QStringList terms;
        QString findQuery;
        QStringList expected;
    } cases[] = {
        {{"Lease", " lease ", "term"}, "LEASE", {"term"}},
        {{"Lease", " lease ", "term"}, "", {"Lease", "lease", "term"}},
        {{"Lease", " lease ", "term"}, " \n ", {"Lease", "lease", "term"}},
        {{"a  b", "a\tb", QString(u"a\u0000b"_qs), "a b"}, "", {"a b"}},
        {{"", "  ", "x"}, "y", {"x"}},
        {{"motion to dismiss", "breach"}, "motion  to\ndismiss", {"breach"}},
        {{"breach", "contract", "breach"}, "lease", {"breach", "contract"}},
    };
    for (const auto &c : cases)
        EXPECT_EQ(PreviewSearchHighlightExtractor::visibleHighlightTerms(c.terms, c.findQuery), c.expected)
            << c.terms.join('|').toStdString() << " / " << c.findQuery.toStdString();
}
