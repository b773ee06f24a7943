#include "Query/LoneTermPrefixes.h"

#include <gtest/gtest.h>

#include <set>

// A prefix phrase that only one term of the index begins with is written as that term;
// every other part of the expression stays as it was.
namespace {

struct Case {
    const char *expression;
    const char *rewritten;
};

TEST(LoneTermPrefixes, OnlyPrefixPhrasesOfOneWordThatBeginNoOtherTermLoseTheirStar)
{
    // The index here holds "court" and "courtyard", and "lease", "agreement", "and".
    const std::set<QByteArray> terms {"court", "courtyard", "leas", "agreement", "and"};
    const auto beginsOthers = [&](const QByteArray &term) {
        for (const QByteArray &held : terms) {
            if (held != term && held.startsWith(term))
                return true;
        }
        return false;
    };
    const Case cases[] = {
        {"lease*", "lease "},
        {"\"lease\" *", "\"lease\" "},
        {"\"lease\"*", "\"lease\" "},
        {"lease *", "lease "},
        {"court*", "court*"},
        {"\"Leases\" *", "\"Leases\" "},
        {"(agreement* OR \"agreem\")", "(agreement  OR \"agreem\")"},
        {"NEAR(\"lease\"* \"court\"*, 5)", "NEAR(\"lease\"  \"court\"*, 5)"},
        {"content : (\"agreement\" * AND lease*)", "content : (\"agreement\"  AND lease )"},
        {"\"AND\"*", "\"AND\" "},
        {"\"lease agreement\" *", "\"lease agreement\" *"},
        {"lease", "lease"},
        {"\"say \"\"lease\"\"\" *", "\"say \"\"lease\"\"\" *"},
        {"lease*court", "lease court"},
        {"\"unclosed lease*", "\"unclosed lease*"},
        {"e-mail*", "e-mail "},
    };
    for (const Case &test : cases) {
        SCOPED_TRACE(test.expression);
        EXPECT_EQ(LoneTermPrefixes::rewritten(QString::fromUtf8(test.expression), beginsOthers),
                  QString::fromUtf8(test.rewritten));
    }
}

}
