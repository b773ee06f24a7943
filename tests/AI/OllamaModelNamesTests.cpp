/*
 * Tests model-name handling: a canonical name is trimmed, lower-cased and given ":latest" when it
 * has no tag, and a blank or null name becomes empty. contains compares canonical forms, so an
 * untagged name matches only its ":latest" entry.
 */
#include "App/AI/OllamaModelNames.h"

#include <gtest/gtest.h>

TEST(OllamaModelNamesTest, CanonicalNamesAreTrimmedLowerCaseAndTagged)
{
    const std::pair<QString, QString> cases[] = {
        {QStringLiteral("  Nomic-Embed-TEXT \n"), QStringLiteral("nomic-embed-text:latest")},
        {QStringLiteral("nomic-embed-text:v1.5"), QStringLiteral("nomic-embed-text:v1.5")},
        {QStringLiteral("Library/Model:Q4"), QStringLiteral("library/model:q4")},
        {QStringLiteral(" \t "), QString()},
        {QString(), QString()},
    };
    for (const auto &[name, canonical] : cases)
        EXPECT_EQ(OllamaModelNames::canonical(name), canonical) << name.toStdString();
}

TEST(OllamaModelNamesTest, AnUntaggedNameMatchesOnlyItsLatestTag)
{
    const QStringList latest = {QStringLiteral("llama3.2:3b"), QStringLiteral("nomic-embed-text:latest")};
    const QStringList otherTag = {QStringLiteral("nomic-embed-text:v1.5")};
    EXPECT_TRUE(OllamaModelNames::contains(latest, QStringLiteral("nomic-embed-text")));
    EXPECT_TRUE(OllamaModelNames::contains(latest, QStringLiteral(" NOMIC-embed-text:latest")));
    // The untagged name means ":latest", so the v1.5 tag alone does not match it.
    EXPECT_FALSE(OllamaModelNames::contains(otherTag, QStringLiteral("nomic-embed-text")));
    EXPECT_TRUE(OllamaModelNames::contains(otherTag, QStringLiteral("nomic-embed-text:V1.5")));
    EXPECT_FALSE(OllamaModelNames::contains({}, QStringLiteral("nomic-embed-text")));
}
