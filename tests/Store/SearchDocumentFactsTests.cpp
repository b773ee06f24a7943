#include "Store/SearchDocumentFacts.h"

#include <gtest/gtest.h>

namespace {

// A name's pairs only ever rule a part out: whatever the pairs' bits say, a name holds a
// part exactly where the byte search finds it, capitals and all.
TEST(SearchDocumentFactsTest, NameHoldsWhatTheByteSearchFinds)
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
                                "agreement - smith 2024.pdfx", "sea", "nt_t", "roll.x", "ll"};
    for (const QByteArray &name : names) {
        SearchDocumentFacts::Fact fact;
        fact.foldedFileName = SearchDocumentFacts::foldedASCII(name);
        fact.fileNameBigrams = SearchDocumentFacts::bigramsOf(name);
        for (const QByteArray &part : parts) {
            SCOPED_TRACE((name + " / " + part).toStdString());
            EXPECT_EQ(SearchDocumentFacts::nameHolds(fact, part, SearchDocumentFacts::bigramsOf(part)),
                      SearchDocumentFacts::contains(fact.foldedFileName, part));
        }
    }
}

}
