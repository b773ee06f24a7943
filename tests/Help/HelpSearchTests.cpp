/*
 * Tests, without widgets, of the help guide's search and of loading its content. Topic matching,
 * excerpts, term splitting, folding of case and diacritics, shortcut rows taken from bindings,
 * topic raw values, and HelpContent::parse are each checked. The checks run against the bundled
 * guide, built with applicationBindings, or against small JSON contents from contentWithText in
 * which the first topic holds the text under test.
 */
#include "App/Help/HelpGuide.h"
#include "Help/HelpTestSupport.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

namespace {

// Raw values make the expectations and failure output readable strings instead of enum values.
QStringList names(const QList<HelpTopic> &topics)
{
    QStringList names;
    for (HelpTopic topic : topics)
        names << rawValue(topic);
    return names;
}

// Builds the expected excerpt form, "title — text", for a section. A missing title records a test
// failure and returns an empty string, so the comparison that follows fails too.
QString sectionExcerpt(const HelpGuide &guide, HelpTopic topic, const QString &title)
{
    for (const HelpSection &section : guide.sections(topic)) {
        if (section.title == title)
            return section.title + QStringLiteral(" — ") + section.text;
    }
    ADD_FAILURE() << "no section " << title.toStdString();
    return {};
}

// A complete content whose every topic has one section, the given text in the first.
QByteArray contentWithText(const QString &title, const QString &text)
{
    // Only Getting Started carries the given title and text; every other topic says "Topic" and
    // "Other", so any match the test expects must come from the first topic.
    QJsonArray topics;
    for (HelpTopic topic : allHelpTopics) {
        const bool first = topic == HelpTopic::gettingStarted;
        topics.append(QJsonObject {
            {"id", rawValue(topic)},
            {"title", first ? title : QStringLiteral("Topic")},
            {"subtitle", QStringLiteral("Subtitle")},
            {"symbol", QStringLiteral("gearshape")},
            {"sections", QJsonArray {QJsonObject {{"title", QStringLiteral("Section")},
                                                  {"text", first ? text : QStringLiteral("Other")}}}},
        });
    }
    // The result can be passed to HelpContent::parse or edited as raw bytes, as the
    // malformed-content test does.
    return QJsonDocument(QJsonObject {{"topics", topics}}).toJson();
}

}

// Every term must be somewhere in a topic, folded for case and diacritics; the excerpt is
// the first section holding any term, else the subtitle (also when only the title matched).
TEST(HelpSearch, QueriesFindTheirTopicsAndExcerpts)
{
    const HelpGuide guide(applicationBindings());
    const QStringList everyTopic {"gettingStarted", "searching", "results",   "previews",
                                  "indexing",       "settings",  "shortcuts", "troubleshooting"};
    const struct {
        QString query;
        QStringList topics;
        // Topic, and the section its excerpt comes from; empty for the subtitle.
        QList<std::pair<HelpTopic, QString>> excerpts;
    } cases[] = {
        {"", everyTopic, {{HelpTopic::gettingStarted, ""}, {HelpTopic::troubleshooting, ""}}},
        {" \n\t ", everyTopic, {{HelpTopic::searching, ""}, {HelpTopic::indexing, ""}}},
        {"ocr",
         {"searching", "previews", "indexing", "troubleshooting"},
         {{HelpTopic::indexing, "What the local index stores"}}},
        {"resume", {"indexing", "troubleshooting"}, {}},
        {"RÉSUMÉ", {"indexing", "troubleshooting"}, {}},
        {"Filters",
         {"results", "troubleshooting"},
         {{HelpTopic::results, ""}, {HelpTopic::troubleshooting, "A file is missing from search"}}},
        {"OCR mail", {"searching", "troubleshooting"}, {{HelpTopic::searching, "Describe what you need in AI mode"}}},
        {"OCR\u2003mail", {"searching", "troubleshooting"}, {}},
        {"OCR backup", {}, {}},
        {"Ctrl+Y", {"previews", "shortcuts"}, {{HelpTopic::shortcuts, "Search and navigation"}}},
        {"F1", {"shortcuts"}, {{HelpTopic::shortcuts, "Search and navigation"}}},
        {"near/15", {"searching"}, {{HelpTopic::searching, "Words near each other"}}},
        {"\"Rule", {"searching"}, {{HelpTopic::searching, "Phrases and Boolean operators"}}},
        {"Finder", {}, {}},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(names(guide.matchingTopics(c.query)), c.topics) << c.query.toStdString();
        for (const auto &[topic, section] : c.excerpts) {
            const QString expected = section.isEmpty() ? guide.subtitle(topic) : sectionExcerpt(guide, topic, section);
            // The query is trimmed before searchExcerpt is called.
            EXPECT_EQ(guide.searchExcerpt(topic, c.query.trimmed()), expected)
                << c.query.toStdString() << " in " << rawValue(topic).toStdString();
        }
    }
}

// The text searched is folded as the query is: a German sharp s and accents in the content
// are found by their plain spellings and the other way round.
TEST(HelpSearch, ContentIsFoldedLikeTheQuery)
{
    // The title holds an accent, and the text holds a sharp s and a diaeresis, so folding is
    // tested in title and section text alike.
    const std::optional<HelpContent> content =
        HelpContent::parse(contentWithText(QStringLiteral("Café"), QStringLiteral("Die Straße, naïve")));
    ASSERT_TRUE(content);
    const HelpGuide guide({}, *content);
    const struct {
        QString query;
        bool matches;
    } cases[] = {
        {"cafe", true}, {"CAFÉ", true}, {"strasse", true}, {"STRASSE naive", true}, {"NAÏVE", true}, {"naivety", false},
    };
    for (const auto &c : cases)
        EXPECT_EQ(guide.matches(HelpTopic::gettingStarted, c.query), c.matches) << c.query.toStdString();
}

// The shortcut rows are the bindings given, so the guide and the search follow the keys the
// application really binds; without bindings the section keeps its text and has no rows.
TEST(HelpSearch, ShortcutRowsAreTheGivenBindings)
{
    const HelpGuide bound(applicationBindings());
    const QList<HelpShortcut> rows = bound.sections(HelpTopic::shortcuts).value(0).shortcuts;
    // One row for each of the eleven bindings from applicationBindings, kept in the same order.
    ASSERT_EQ(rows.size(), 11);
    EXPECT_EQ(rows[0], (HelpShortcut {"Ctrl+L", "Focus the main search field"}));
    EXPECT_EQ(rows[1], (HelpShortcut {"Ctrl+F", "Find in the selected preview"}));
    // A binding with two sequences becomes one row whose keys are joined by " / ".
    EXPECT_EQ(rows[6], (HelpShortcut {"Space / Ctrl+Y", "Quick Preview the selected file"}));
    EXPECT_EQ(rows[8], (HelpShortcut {"F1", "Open Marovi Help"}));

    // With Ctrl+K bound instead, search finds Ctrl+K and no longer Ctrl+L, which shows that the
    // searched text comes from the bindings rather than from fixed content.
    const HelpGuide rebound({{QStringLiteral("Focus the main search field"), QKeySequence(Qt::CTRL | Qt::Key_K)}});
    EXPECT_EQ(names(rebound.matchingTopics(QStringLiteral("Ctrl+K"))), QStringList {"shortcuts"});
    EXPECT_EQ(names(rebound.matchingTopics(QStringLiteral("Ctrl+L"))), QStringList {});

    // A guide built with no bindings still has the shortcuts section and its title, but that
    // section has no rows.
    const HelpGuide unbound;
    EXPECT_TRUE(unbound.sections(HelpTopic::shortcuts).value(0).shortcuts.isEmpty());
    EXPECT_EQ(unbound.sections(HelpTopic::shortcuts).value(0).title, QStringLiteral("Search and navigation"));
}

TEST(HelpSearch, TermsSplitAtAnyWhiteSpaceOnly)
{
    // Tabs, no-break spaces and newlines all split terms. Quotes, slashes and letter case are kept
    // inside a term.
    EXPECT_EQ(HelpGuide::terms(QStringLiteral("  a\tb\u00a0c\n\"d  NEAR/15 ")),
              (QStringList {"a", "b", "c", "\"d", "NEAR/15"}));
    // A line separator counts as white space, so this query yields no terms at all.
    EXPECT_TRUE(HelpGuide::terms(QStringLiteral(" \u2028 ")).isEmpty());
}

// A topic is known only by its exact raw value.
TEST(HelpTopic, RawValuesAreExact)
{
    // Every topic survives a round trip through its raw value.
    for (HelpTopic topic : allHelpTopics)
        EXPECT_EQ(helpTopicFromRawValue(rawValue(topic)), topic);
    // Wrong case, an unknown name, an empty string and a trailing space are all rejected.
    for (const char *raw : {"Searching", "help", "", "searching "})
        EXPECT_EQ(helpTopicFromRawValue(QString::fromUtf8(raw)), std::nullopt) << raw;
}

// The bundled guide: every topic with its sections, titles and example queries unique
// within their lists, and no text naming what only the Mac has.
TEST(HelpContent, BundledGuideIsCompleteAndSpeaksLinux)
{
    const HelpGuide guide;
    // Expected section counts for each topic in the bundled guide.
    const std::pair<HelpTopic, int> counts[] = {
        {HelpTopic::gettingStarted, 4}, {HelpTopic::searching, 5}, {HelpTopic::results, 5},
        {HelpTopic::previews, 6},       {HelpTopic::indexing, 6},  {HelpTopic::settings, 6},
        {HelpTopic::shortcuts, 1},      {HelpTopic::troubleshooting, 8},
    };
    for (const auto &[topic, count] : counts) {
        EXPECT_FALSE(guide.title(topic).isEmpty());
        EXPECT_FALSE(guide.subtitle(topic).isEmpty());
        const QList<HelpSection> sections = guide.sections(topic);
        EXPECT_EQ(sections.size(), count) << rawValue(topic).toStdString();
        QSet<QString> titles;
        for (const HelpSection &section : sections) {
            EXPECT_FALSE(section.text.isEmpty()) << section.title.toStdString();
            EXPECT_FALSE(titles.contains(section.title)) << section.title.toStdString();
            titles.insert(section.title);
            QSet<QString> queries;
            for (const HelpExample &example : section.examples) {
                EXPECT_FALSE(queries.contains(example.query)) << example.query.toStdString();
                queries.insert(example.query);
            }
            // None of these words may appear in any section's searchable text.
            for (const char *word : {"Mac", "Finder", "⌘", "macOS", "Quick Look", "Low Power", "trackpad", "Apple"})
                EXPECT_FALSE(section.searchText().contains(QString::fromUtf8(word)))
                    << word << " in " << section.title.toStdString();
        }
    }
    // The second example of the first searching section keeps its surrounding quotes as part of
    // the query.
    EXPECT_EQ(guide.sections(HelpTopic::searching).value(0).examples.value(1).query, QStringLiteral("\"Class 3\""));
}

TEST(HelpContent, MalformedContentIsRefused)
{
    QByteArray missingTopic = contentWithText(QStringLiteral("A"), QStringLiteral("B"));
    // Renaming the troubleshooting identifier leaves one unknown topic in otherwise complete
    // content.
    missingTopic.replace("\"troubleshooting\"", "\"troubles\"");
    const struct {
        QByteArray json;
        QString problem;
    } cases[] = {
        {"{\"topics\": [", ""},
        {missingTopic, "unknown help topic \"troubles\""},
        {"{\"topics\": []}", "help topic \"gettingStarted\" is missing"},
    };
    for (const auto &c : cases) {
        QString problem;
        EXPECT_FALSE(HelpContent::parse(c.json, &problem));
        EXPECT_FALSE(problem.isEmpty());
        if (!c.problem.isEmpty()) {
            EXPECT_EQ(problem, c.problem);
        }
    }
}
