#include "Store/SearchDocumentFacts.h"

#include <gtest/gtest.h>

namespace {

// The pairs only ever rule a part out: whatever their bits say, a name or path holds a
// part exactly where the byte search finds it, capitals and all.
TEST(SearchDocumentFactsTest, NamesAndPathsHoldWhatTheByteSearchFinds)
{
    const QByteArray names[] = {
        "Lease Agreement - Smith 2024.pdf",
        "RENT ROLL.xlsx",
        "Zürich Invoice 17.docx",
        "a",
        "",
        "tenant_tenant.txt",
    };
    const QByteArray parts[] = {"lease", "rent", "tenant", "invoice", "zürich", "ürich", "z", "a", "e ", "2024.pdf",
                                "agreement - smith 2024.pdfx", "sea", "nt_t", "roll.x", "ll", "/home/l", "me/"};
    for (const QByteArray &name : names) {
        SearchDocumentFacts::Fact fact;
        fact.foldedFileName = SearchDocumentFacts::foldedASCII(name);
        fact.fileNameBigrams = SearchDocumentFacts::bigramsOf(name);
        fact.foldedPath = SearchDocumentFacts::foldedASCII("/Home/" + name);
        fact.pathBigrams = SearchDocumentFacts::bigramsOf("/Home/" + name);
        for (const QByteArray &part : parts) {
            SCOPED_TRACE((name + " / " + part).toStdString());
            EXPECT_EQ(SearchDocumentFacts::nameHolds(fact, part, SearchDocumentFacts::bigramsOf(part)),
                      SearchDocumentFacts::contains(fact.foldedFileName, part));
            EXPECT_EQ(SearchDocumentFacts::pathHolds(fact, part, SearchDocumentFacts::bigramsOf(part)),
                      SearchDocumentFacts::contains(fact.foldedPath, part));
        }
    }
}

}
