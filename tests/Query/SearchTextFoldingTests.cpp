#include "Query/SearchTextFolding.h"

#include <gtest/gtest.h>

namespace {

TEST(SearchTextFolding, FoldsCaseDiacriticsAndQuotationMarksButNoOtherPunctuation)
{
    const std::vector<std::pair<QString, QString>> cases = {
        {QStringLiteral("O\u2019Brien"), QStringLiteral("o'brien")},
        {QStringLiteral("o\u02BCbrien"), QStringLiteral("o'brien")},
        {QStringLiteral("\u201CFinal Notice\u201D"), QStringLiteral("\"final notice\"")},
        {QStringLiteral("\u201Eja\u201C"), QStringLiteral("\"ja\"")},
        {QStringLiteral("\u00C9COLE"), QStringLiteral("ecole")},
        {QStringLiteral("r\u00e9sum\u00e9"), QStringLiteral("resume")},
        {QStringLiteral("C++"), QStringLiteral("c++")},
        {QStringLiteral("$100"), QStringLiteral("$100")},
        {QStringLiteral("\u00ABoui\u00BB"), QStringLiteral("\u00ABoui\u00BB")},
        {QStringLiteral("new-york"), QStringLiteral("new-york")},
    };
    for (const auto &[text, expected] : cases)
        EXPECT_EQ(foldSearchText(text), expected) << text.toStdString();
}

}
