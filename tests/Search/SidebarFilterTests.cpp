/*
 * Table-driven checks of SidebarFilter covering five behaviours. They test which rows a type group
 * or a location matches and how facet counts add up for a filter. They also test each filter's id,
 * titles and icon, the order of the ten plain cases, and equality and hashing of locations. The
 * last test reconciles a location against the indexed roots. The helpers file and message build
 * minimal SearchResult rows for the match cases.
 */
#include "App/Search/SidebarFilter.h"
#include "Model/IndexRoot.h"
#include "Model/SearchResult.h"

#include <QSet>

#include <gtest/gtest.h>

namespace {

using Kind = SidebarFilter::Kind;

// Fills only path, file name (the last '/'-separated section) and type; every other field keeps
// its default.
SearchResult file(const QString &path, const QString &fileType)
{
    SearchResult result;
    result.path = path;
    result.fileName = path.section(u'/', -1);
    result.fileType = fileType;
    return result;
}

// An .eml file row with a negative id and the email source type; these two fields are all that set
// it apart from a plain .eml file.
SearchResult message(const QString &path)
{
    SearchResult result = file(path, QStringLiteral("eml"));
    result.id = -4;
    result.sourceType = SearchSourceType::email;
    return result;
}

TEST(SidebarFilter, MatchesTheRowsOfItsSlice)
{
    // docs and slashed differ only by a trailing slash; computer is the root "/".
    const SidebarFilter docs = SidebarFilter::root(QStringLiteral("/home/user/Docs"));
    const SidebarFilter slashed = SidebarFilter::root(QStringLiteral("/home/user/Docs/"));
    const SidebarFilter computer = SidebarFilter::root(QStringLiteral("/"));
    struct Case {
        const char *name;
        SidebarFilter filter;
        SearchResult result;
        bool matches;
    };
    // Messages match All and Email but no location, even one holding their path. Type groups
    // ignore case but need the whole type, so "pdfx" is no PDF. A location matches its own path
    // and paths below it only across a '/', so "Docs2" and "docs" stay out and a trailing slash
    // changes nothing. "/" holds every absolute path but no relative one.
    const std::vector<Case> cases {
        {"a message under all", Kind::all, message(QStringLiteral("/home/user/Docs/m.eml")), true},
        {"a message under email", Kind::email, message(QStringLiteral("/home/user/Docs/m.eml")), true},
        {"a message under pdf", Kind::pdf, message(QStringLiteral("/home/user/Docs/m.eml")), false},
        {"a message under a location holding its path", docs, message(QStringLiteral("/home/user/Docs/m.eml")),
         false},
        {"a message under the whole computer", computer, message(QStringLiteral("/m.eml")), false},
        {"an EML file in capitals is e-mail", Kind::email, file(QStringLiteral("/a/b.EML"), QStringLiteral("EML")),
         true},
        {"an eml file in mixed case is e-mail", Kind::email, file(QStringLiteral("/a/b.eMl"), QStringLiteral("eMl")),
         true},
        {"an olk15message file is e-mail", Kind::email,
         file(QStringLiteral("/a/b.olk15Message"), QStringLiteral("olk15Message")), true},
        {"an eml file is no Word file", Kind::word, file(QStringLiteral("/a/b.eml"), QStringLiteral("eml")), false},
        {"a pages file is a Word file", Kind::word, file(QStringLiteral("/a/b.pages"), QStringLiteral("PAGES")),
         true},
        {"a type equal only in part", Kind::pdf, file(QStringLiteral("/a/b.pdfx"), QStringLiteral("pdfx")), false},
        {"a yml file is source code", Kind::sourceCode, file(QStringLiteral("/a/b.yml"), QStringLiteral("yml")),
         true},
        {"a numbers file is a spreadsheet", Kind::spreadsheet,
         file(QStringLiteral("/a/b.numbers"), QStringLiteral("numbers")), true},
        {"a key file is a presentation", Kind::presentation, file(QStringLiteral("/a/b.key"), QStringLiteral("KEY")),
         true},
        {"an htm file is RTF & HTML", Kind::rtfHtml, file(QStringLiteral("/a/b.htm"), QStringLiteral("htm")), true},
        {"a wpd file is WordPerfect", Kind::wordPerfect, file(QStringLiteral("/a/b.wpd"), QStringLiteral("wpd")),
         true},
        {"a log file is plain text", Kind::plainText, file(QStringLiteral("/a/b.log"), QStringLiteral("log")), true},
        {"any file under all", Kind::all, file(QStringLiteral("/a/b.xyz"), QStringLiteral("xyz")), true},
        {"the location itself", docs, file(QStringLiteral("/home/user/Docs"), QStringLiteral("pdf")), true},
        {"a file in the location", docs, file(QStringLiteral("/home/user/Docs/a.pdf"), QStringLiteral("pdf")), true},
        {"a file of any type in the location", docs,
         file(QStringLiteral("/home/user/Docs/deep/a.xyz"), QStringLiteral("xyz")), true},
        {"a sibling sharing the location's prefix", docs,
         file(QStringLiteral("/home/user/Docs2/a.pdf"), QStringLiteral("pdf")), false},
        {"letter case tells locations apart", docs,
         file(QStringLiteral("/home/user/docs/a.pdf"), QStringLiteral("pdf")), false},
        {"a location with a trailing slash", slashed,
         file(QStringLiteral("/home/user/Docs/a.pdf"), QStringLiteral("pdf")), true},
        {"the whole computer holds every absolute path", computer,
         file(QStringLiteral("/srv/x.pdf"), QStringLiteral("pdf")), true},
        {"the whole computer and a relative path", computer, file(QStringLiteral("srv/x.pdf"), QStringLiteral("pdf")),
         false},
    };
    for (const Case &test : cases)
        EXPECT_EQ(test.filter.matches(test.result), test.matches) << test.name;
}

TEST(SidebarFilter, CountsTheUpperCaseTypesOfItsRow)
{
    // With an email count of 4, the sums are as follows. All gives 3+2+1+2+4 = 12, and Word gives
    // DOCX 2 + PAGES 1 = 3. Email gives EML 2 + the 4 messages = 6, and a location counts 0.
    const QHash<QString, qint64> counts {{QStringLiteral("PDF"), 3},
                                         {QStringLiteral("DOCX"), 2},
                                         {QStringLiteral("PAGES"), 1},
                                         {QStringLiteral("EML"), 2}};
    // Under All both keys add up, 5+1 = 6. PDF counts only the upper-case key, giving 1.
    const QHash<QString, qint64> withLowerCase {{QStringLiteral("pdf"), 5}, {QStringLiteral("PDF"), 1}};
    struct Case {
        const char *name;
        SidebarFilter filter;
        QHash<QString, qint64> counts;
        qint64 emailCount;
        qint64 expected;
    };
    const std::vector<Case> cases {
        {"all: every type and the messages", Kind::all, counts, 4, 12},
        {"word", Kind::word, counts, 4, 3},
        {"pdf", Kind::pdf, counts, 4, 3},
        {"email: e-mail files and the messages", Kind::email, counts, 4, 6},
        {"a group without matches", Kind::spreadsheet, counts, 4, 0},
        {"a location", SidebarFilter::root(QStringLiteral("/home/user/Docs")), counts, 4, 0},
        {"nothing at all", Kind::all, {}, 0, 0},
        {"a lower-case key counts under all", Kind::all, withLowerCase, 0, 6},
        {"a lower-case key counts nowhere else", Kind::pdf, withLowerCase, 0, 1},
    };
    for (const Case &test : cases)
        EXPECT_EQ(test.filter.facetCount(test.counts, test.emailCount), test.expected) << test.name;
}

TEST(SidebarFilter, NamesEachCaseForTheSidebarAndThePanel)
{
    struct Case {
        SidebarFilter filter;
        QString id;
        QString title;
        QString panelTitle;
        QString systemImage;
    };
    // A location's id is its path as given, trailing slash included. Its title is the last path
    // component with the slash dropped, and "/" is its own title. A "%1" in the path is kept as
    // written in the title and panel title.
    const std::vector<Case> cases {
        {Kind::all, "all", "All Items", "All indexed items", "tray.full"},
        {Kind::email, "email", "Email", "Email messages", "envelope"},
        {Kind::sourceCode, "sourceCode", "Source Code", "Source code files", "chevron.left.forwardslash.chevron.right"},
        {Kind::rtfHtml, "rtfHtml", "RTF & HTML", "RTF & HTML files", "doc.text.image"},
        {SidebarFilter::root(QStringLiteral("/home/user/Case Files")), "/home/user/Case Files", "Case Files",
         "Files in Case Files", "folder"},
        {SidebarFilter::root(QStringLiteral("/home/user/Case Files/")), "/home/user/Case Files/", "Case Files",
         "Files in Case Files", "folder"},
        {SidebarFilter::root(QStringLiteral("/")), "/", "/", "Files in /", "folder"},
        {SidebarFilter::root(QStringLiteral("/home/user/100%1 done")), "/home/user/100%1 done", "100%1 done",
         "Files in 100%1 done", "folder"},
    };
    for (const Case &test : cases) {
        EXPECT_EQ(test.filter.id(), test.id);
        EXPECT_EQ(test.filter.title(), test.title) << test.id.toStdString();
        EXPECT_EQ(test.filter.panelTitle(), test.panelTitle) << test.id.toStdString();
        EXPECT_EQ(test.filter.systemImage(), test.systemImage) << test.id.toStdString();
    }
}

TEST(SidebarFilter, ListsTheTenPlainCasesInTheSidebarsOrder)
{
    QStringList ids;
    // Each plain case has no root path, and the ids follow the sidebar's order.
    for (const SidebarFilter &filter : SidebarFilter::allCases()) {
        EXPECT_FALSE(filter.rootPath().has_value());
        ids.append(filter.id());
    }
    EXPECT_EQ(ids, QStringList({"all", "email", "pdf", "word", "wordPerfect", "plainText", "sourceCode", "spreadsheet",
                                "presentation", "rtfHtml"}));
}

TEST(SidebarFilter, TellsLocationsApartByPathInEqualityAndHashing)
{
    QSet<SidebarFilter> filters;
    for (const SidebarFilter &filter : SidebarFilter::allCases())
        filters.insert(filter);
    filters.insert(SidebarFilter::root(QStringLiteral("/home/user/Docs")));
    filters.insert(SidebarFilter::root(QStringLiteral("/home/user/Docs")));
    filters.insert(SidebarFilter::root(QStringLiteral("/home/user/Docs/")));
    // Twelve entries: the ten plain cases, one for the repeated "/home/user/Docs", and one for the
    // slashed form. The slashed form matches the same rows but is a distinct value.
    EXPECT_EQ(filters.size(), 12);
    EXPECT_EQ(SidebarFilter::root(QStringLiteral("/a")), SidebarFilter::root(QStringLiteral("/a")));
    EXPECT_NE(SidebarFilter::root(QStringLiteral("/a")), SidebarFilter::root(QStringLiteral("/A")));
    EXPECT_NE(SidebarFilter(Kind::pdf), SidebarFilter(Kind::word));
    // Equal locations hash alike under the same seed.
    EXPECT_EQ(qHash(SidebarFilter::root(QStringLiteral("/a")), 7), qHash(SidebarFilter::root(QStringLiteral("/a")), 7));
}

TEST(SidebarFilter, ReturnsToAllWhenItsLocationIsNoLongerIndexed)
{
    IndexRoot docs;
    docs.path = QStringLiteral("/home/user/Docs");
    IndexRoot mail;
    mail.path = QStringLiteral("/home/user/Mail");
    struct Case {
        const char *name;
        SidebarFilter filter;
        QList<IndexRoot> roots;
        SidebarFilter expected;
    };
    // A location survives only if some root has exactly its path; a prefix-only match or no roots
    // at all falls back to All. A type group stays as it is, even with no roots.
    const std::vector<Case> cases {
        {"its location is still there", SidebarFilter::root(docs.path), {mail, docs}, SidebarFilter::root(docs.path)},
        {"its location was removed", SidebarFilter::root(docs.path), {mail}, Kind::all},
        {"no location is left", SidebarFilter::root(docs.path), {}, Kind::all},
        {"a location that only shares a prefix", SidebarFilter::root(QStringLiteral("/home/user/Doc")), {docs},
         Kind::all},
        {"a type group stays", Kind::pdf, {}, Kind::pdf},
    };
    for (const Case &test : cases)
        EXPECT_EQ(test.filter.reconciled(test.roots), test.expected) << test.name;
}

}
