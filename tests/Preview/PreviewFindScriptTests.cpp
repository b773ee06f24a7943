/*
 * Runs the preview's generated find script in a real web page and checks what it marks, counts and
 * changes. FindPage loads each fixture into one shared, locked-down view and sends
 * PreviewFindScript::script through evaluate. It then reads the marked spans back with further
 * JavaScript. Cases cover where matches may start, how extra terms are coloured, and how the
 * current match moves and wraps. Others check that repeated and changed queries leave the text
 * intact, and that marks stay coloured under a strict content security policy.
 */
#include "WebPreviewTestSupport.h"

#include "App/Preview/PreviewFindScript.h"
#include "App/Preview/WebPreviewPage.h"
#include "App/Preview/WebPreviewProfile.h"

#include <QCoreApplication>
#include <QVariantMap>
#include <QWebEngineView>

#include <gtest/gtest.h>

using namespace WebPreviewTestSupport;

namespace {

// A locked-down page holding a fixture, on which the find script runs as a preview runs it.
// One view serves every case (a new page each time), as starting a view costs seconds.
class FindPage {
public:
    // Loads the fixture into the shared view's page, so each case starts from a fresh document
    // without earlier marks. isLoaded reports whether the load succeeded. The head argument lets a
    // case add elements such as a policy meta tag.
    explicit FindPage(const QString &body, const QString &head = QString())
        : m_view(sharedView())
    {
        auto *page = qobject_cast<WebPreviewPage *>(m_view.page());
        // Called on the page before every load.
        page->expectHtml();
        m_loaded = loadHtml(*page, QStringLiteral("<html><head>") + head + QStringLiteral("</head><body>") + body
                                       + QStringLiteral("</body></html>"));
    }

    bool isLoaded() const { return m_loaded; }

    // The script's result comes back as a map with an integer total and a one-based current match,
    // which is zero when there is none.
    QVariantMap find(const QString &query, PreviewNavigationAction action, const QStringList &terms = {})
    {
        return evaluate(*m_view.page(), PreviewFindScript::script(query, action, terms)).toMap();
    }

    // The texts of the spans matching selector, in document order.
    QStringList marked(const QString &selector)
    {
        // The selector is placed inside a single-quoted JavaScript string, so it must not itself
        // contain single quotes.
        return evaluate(*m_view.page(),
                        QStringLiteral("Array.prototype.map.call(document.querySelectorAll('%1'), s => s.textContent)")
                            .arg(selector))
            .toStringList();
    }

    QString computedBackground(const QString &selector)
    {
        return evaluate(*m_view.page(),
                        QStringLiteral("getComputedStyle(document.querySelector('%1')).backgroundColor").arg(selector))
            .toString();
    }

    QString computedColor(const QString &selector)
    {
        return evaluate(*m_view.page(), QStringLiteral("getComputedStyle(document.querySelector('%1')).color").arg(selector))
            .toString();
    }

    QString text() { return evaluate(*m_view.page(), QStringLiteral("document.body.textContent")).toString(); }

private:
    // Created on first use and kept for the rest of the run. Connecting aboutToQuit to deleteLater
    // removes the view while the application still exists. The page uses the shared preview
    // profile, and its settings are locked down as a real preview's are.
    static QWebEngineView &sharedView()
    {
        static QWebEngineView *view = [] {
            auto *made = new QWebEngineView;
            auto *page = new WebPreviewPage(WebPreviewProfile::shared().profile(), made);
            WebPreviewProfile::lockDown(*page->settings());
            made->setPage(page);
            made->resize(600, 400);
            QObject::connect(qApp, &QCoreApplication::aboutToQuit, made, &QObject::deleteLater);
            return made;
        }();
        return *view;
    }

    // A reference to the shared view; FindPage does not own or delete it.
    QWebEngineView &m_view;
    bool m_loaded = false;
};

// Spans the script wraps around find matches and around extra terms; the two data attributes tell
// them apart.
const QString matchSpans = QStringLiteral("span[data-veltora-match]");
const QString termSpans = QStringLiteral("span[data-veltora-term]");

// One marking case. terms are the extra words to highlight, and total and current are the expected
// counts. matches and termMatches are the expected texts of each kind of span, in document order.
struct MarkCase {
    const char *name;
    const char *body;
    const char *query;
    QStringList terms;
    int total;
    int current;
    QStringList matches;
    QStringList termMatches;
};

class PreviewFindScriptMarks : public ::testing::TestWithParam<MarkCase> {};

TEST_P(PreviewFindScriptMarks, marksAtWordStartsAndCounts)
{
    const MarkCase &c = GetParam();
    FindPage page(QString::fromUtf8(c.body));
    ASSERT_TRUE(page.isLoaded());
    const QVariantMap result = page.find(QString::fromUtf8(c.query), PreviewNavigationAction::restart, c.terms);
    EXPECT_EQ(result.value(QStringLiteral("total")).toInt(), c.total);
    EXPECT_EQ(result.value(QStringLiteral("current")).toInt(), c.current);
    EXPECT_EQ(page.marked(matchSpans), c.matches);
    EXPECT_EQ(page.marked(termSpans), c.termMatches);
}

// A match must start where the previous character is not a letter, digit or underscore, but it may
// end inside a word. Query characters are literal, not patterns. Case is ignored when matching but
// kept in the marks, and text inside script, style and noscript is skipped. A blank query marks
// nothing, while its terms are still marked. A term inside a find match is not marked again, and
// terms keep their spaces.
INSTANTIATE_TEST_SUITE_P(
    Cases, PreviewFindScriptMarks,
    ::testing::Values(
        MarkCase {"whiteSpaceQueryIsEmpty", "alpha beta", " \t ", {"alpha"}, 0, 0, {}, {"alpha"}},
        MarkCase {"dotIsLiteral", "a.b axb", "a.b", {}, 1, 1, {"a.b"}, {}},
        MarkCase {"parenthesesAreLiteral", "(c) c", "(c)", {}, 1, 1, {"(c)"}, {}},
        MarkCase {"starIsLiteral", "x* xx", "x*", {}, 1, 1, {"x*"}, {}},
        MarkCase {"noMatchInsideAWord", "attorney to", "to", {}, 1, 1, {"to"}, {}},
        MarkCase {"aWordStartMayEndInsideAWord", "dismissed", "dismiss", {}, 1, 1, {"dismiss"}, {}},
        MarkCase {"noMatchAfterUnderscoreOrDigit", "_to 1to to", "to", {}, 1, 1, {"to"}, {}},
        MarkCase {"caseIgnoredAndKept", "Dismissed DISMISS", "dismiss", {}, 2, 1, {"Dismiss", "DISMISS"}, {}},
        MarkCase {"termInsideAFindMatchStaysUnmarked", "quick brown fox, brown", "quick brown", {"brown"}, 1, 1,
                  {"quick brown"}, {"brown"}},
        MarkCase {"scriptStyleAndNoscriptAreSkipped",
                  "<style>.target{}</style><script>target</script><noscript>target</noscript><p>target</p>",
                  "target", {}, 1, 1, {"target"}, {}},
        MarkCase {"termsAreNotTrimmed", "one, two", "", {" two"}, 0, 0, {}, {" two"}}),
    [](const ::testing::TestParamInfo<MarkCase> &info) { return std::string(info.param.name); });

// Term colours cycle through six indices. t6 takes index 0 again because 6 mod 6 is 0, and t9
// takes 3 because 9 mod 6 is 3.
TEST(PreviewFindScript, theSeventhTermTakesTheFirstColourAgain)
{
    FindPage page(QStringLiteral("t0 t1 t2 t3 t4 t5 t6 t7 t8 t9"));
    ASSERT_TRUE(page.isLoaded());
    QStringList terms;
    for (int i = 0; i < 10; ++i)
        terms.append(QStringLiteral("t%1").arg(i));
    // An empty query leaves only the terms to be marked.
    page.find(QString(), PreviewNavigationAction::restart, terms);
    const QStringList firstColour = page.marked(QStringLiteral("span[data-veltora-term=\"0\"]"));
    EXPECT_EQ(firstColour, (QStringList {QStringLiteral("t0"), QStringLiteral("t6")}));
    EXPECT_EQ(page.marked(QStringLiteral("span[data-veltora-term=\"3\"]")),
              (QStringList {QStringLiteral("t3"), QStringLiteral("t9")}));
}

struct StepCase {
    const char *name;
    std::vector<PreviewNavigationAction> actions;
    int current;
};

class PreviewFindScriptSteps : public ::testing::TestWithParam<StepCase> {};

TEST_P(PreviewFindScriptSteps, movesAndWrapsTheCurrentMatch)
{
    // Three separate paragraphs, so the total is always 3 and wrapping can be seen at both ends.
    FindPage page(QStringLiteral("<p>fee</p><p>fee</p><p>fee</p>"));
    ASSERT_TRUE(page.isLoaded());
    QVariantMap result;
    for (const PreviewNavigationAction action : GetParam().actions)
        result = page.find(QStringLiteral("fee"), action);
    EXPECT_EQ(result.value(QStringLiteral("total")).toInt(), 3);
    EXPECT_EQ(result.value(QStringLiteral("current")).toInt(), GetParam().current);
    EXPECT_EQ(page.marked(QStringLiteral("span.veltora-active")).size(), 1);
}

using A = PreviewNavigationAction;
// With no current match yet, previous starts at the last match and next at the first. Restart
// returns to the first match, and stepping past either end wraps around. After each sequence
// exactly one span carries the active class.
INSTANTIATE_TEST_SUITE_P(
    Cases, PreviewFindScriptSteps,
    ::testing::Values(StepCase {"previousFirstSelectsTheLast", {A::previous}, 3},
                      StepCase {"nextFirstSelectsTheFirst", {A::next}, 1},
                      StepCase {"restartSelectsTheFirst", {A::next, A::next, A::restart}, 1},
                      StepCase {"nextFromTheLastWraps", {A::restart, A::next, A::next, A::next}, 1},
                      StepCase {"previousFromTheFirstWraps", {A::restart, A::previous}, 3}),
    [](const ::testing::TestParamInfo<StepCase> &info) { return std::string(info.param.name); });

// Marking wraps text in spans and must be undone exactly; comparing textContent before and after
// shows that no characters were added or lost.
TEST(PreviewFindScript, theSameQueryAgainKeepsTheMarksAndTheText)
{
    FindPage page(QStringLiteral("<p>alpha <b>beta</b> alpha</p>"));
    ASSERT_TRUE(page.isLoaded());
    const QString before = page.text();
    page.find(QStringLiteral("alpha"), PreviewNavigationAction::next, {QStringLiteral("beta")});
    // Repeating the query with restart moves back to the first match without doubling the marks,
    // which stay at two.
    const QVariantMap again = page.find(QStringLiteral("alpha"), PreviewNavigationAction::restart, {QStringLiteral("beta")});
    EXPECT_EQ(again.value(QStringLiteral("current")).toInt(), 1);
    EXPECT_EQ(page.marked(matchSpans).size(), 2);
    // A new query takes the old marks away and leaves the text as it was.
    page.find(QStringLiteral("beta"), PreviewNavigationAction::restart, {});
    EXPECT_EQ(page.marked(matchSpans), QStringList {QStringLiteral("beta")});
    EXPECT_TRUE(page.marked(termSpans).isEmpty());
    EXPECT_EQ(page.text(), before);
}

TEST(PreviewFindScript, marksAreColouredUnderAStrictContentSecurityPolicy)
{
    // The page's policy forbids every style, inline ones included.
    FindPage page(QStringLiteral("<p>alpha beta</p><p style=\"color: red\" id=\"inline\">inline</p>"),
                  QStringLiteral("<meta http-equiv=\"Content-Security-Policy\" content=\"default-src 'none'; "
                                 "style-src 'none'\">"));
    // The policy holds for the page's own styles.
    EXPECT_EQ(page.computedColor(QStringLiteral("#inline")), QStringLiteral("rgb(0, 0, 0)"));
    ASSERT_TRUE(page.isLoaded());
    page.find(QStringLiteral("alpha"), PreviewNavigationAction::restart, {QStringLiteral("beta")});
    // These colours show that the script's mark styles still apply under the policy, unlike the
    // page's own inline red.
    EXPECT_EQ(page.computedBackground(QStringLiteral("span[data-veltora-match]")), QStringLiteral("rgba(255, 152, 0, 0.55)"));
    EXPECT_EQ(page.computedBackground(QStringLiteral("span[data-veltora-term]")), QStringLiteral("rgba(255, 204, 0, 0.3)"));
}

TEST(PreviewFindScript, quotesBackslashesAndLineBreaksReachThePageIntact)
{
    // The entity-escaped text puts a literal closing script tag into the page's text.
    FindPage page(QStringLiteral("<p>she said \"hi\" &lt;/script&gt; to C:\\temp</p><p>say</p>"));
    ASSERT_TRUE(page.isLoaded());
    // A query holding quotes and a closing script tag must reach the page as text, without ending
    // or breaking the generated script. Each of the two queries matches once.
    EXPECT_EQ(page.find(QStringLiteral("\"hi\" </script>"), PreviewNavigationAction::restart)
                  .value(QStringLiteral("total"))
                  .toInt(),
              1);
    EXPECT_EQ(page.find(QStringLiteral("C:\\temp\n"), PreviewNavigationAction::restart).value(QStringLiteral("total")).toInt(),
              1);
}

}
