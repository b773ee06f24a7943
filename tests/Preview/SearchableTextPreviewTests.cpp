/*
 * Tests a plain-text preview that finds a query in a shown text, selects and scrolls to the
 * current match, and paints matches and extra terms. A fixture shows text, query and terms through
 * setInput. It records each (count, current) report from the callback given to the preview;
 * current counts from 1. Navigation raises commandVersion so that each action is a new command,
 * and settled() waits for the search to end and its report to arrive. Some tests call the static
 * helpers directly: findMatches for the fallback to a query's first occurring word, shownTextFor
 * for breaking long lines, and PendingNavigation for navigation queued during a search.
 */
#include "App/Views/Controls/ControlFonts.h"
#include "App/Preview/PreviewHighlightPalette.h"
#include "App/Preview/SearchableTextPreview.h"

#include "Support/CancellationSource.h"

#include <QAbstractTextDocumentLayout>
#include <QScrollBar>
#include <QTest>
#include <QTextBlock>

#include <gtest/gtest.h>

#include <functional>

namespace {

using MatchState = std::pair<qsizetype, std::optional<qsizetype>>;
using Pending = SearchableTextPreview::PendingNavigation;

constexpr int generousWaitMs = 60'000;

// Owns the preview and the report list its callback appends to. The list is declared first, so it
// outlives the preview.
struct TextPreviewFixture {
    std::vector<MatchState> states;
    SearchableTextPreview preview {[this](qsizetype total, std::optional<qsizetype> current) {
        states.emplace_back(total, current);
    }};
    // Kept between calls, so the zoom or terms set by a test stay in force for later updates.
    SearchableTextPreviewInput input;

    TextPreviewFixture()
    {
        preview.resize(600, 400);
        preview.show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&preview));
    }

    void show(const QString &text, const QString &query, const QStringList &terms = {})
    {
        input.fallbackText = text;
        input.searchQuery = query;
        input.highlightTerms = terms;
        preview.setInput(input);
    }

    void navigate(PreviewNavigationAction action)
    {
        input.navigationAction = action;
        ++input.commandVersion;
        preview.setInput(input);
    }

    // Waits for the search to end and its report to arrive; answers the last report.
    MatchState settled()
    {
        // Only the searching flag is awaited; the report it posts is then drained by the zero wait
        // and processEvents.
        const bool ended = QTest::qWaitFor([this] { return !preview.isSearching(); }, generousWaitMs);
        EXPECT_TRUE(ended);
        const std::size_t count = states.size();
        QTest::qWait(0);
        QCoreApplication::processEvents();
        // Draining can only add reports, never remove them.
        EXPECT_GE(states.size(), count);
        // {-1, none} stands for "no report at all".
        return states.empty() ? MatchState {-1, std::nullopt} : states.back();
    }

    // The selection is the preview's cursor selection, which covers the current match once it has
    // been selected.
    QString selectedText() const { return preview.textCursor().selectedText(); }
};

// "lease" occurs in five words here in some letter case, and four of them count as matches.
const QString fourLeases = QStringLiteral("Lease one. A lease two. Leasehold three. Release no. LEASE four.");

}

TEST(SearchableTextPreviewTest, AnEmptyDocumentShowsNoPreviewAvailableAndNoMatches)
{
    TextPreviewFixture fixture;
    fixture.show("", "");
    EXPECT_EQ(fixture.settled(), MatchState(0, std::nullopt));
    EXPECT_EQ(fixture.preview.toPlainText(), "No preview available");
    // The placeholder is shown in an 18-point font, converted through ControlFonts.
    EXPECT_DOUBLE_EQ(fixture.preview.document()->defaultFont().pointSizeF(), ControlFonts::qtPointSize(18.0));
}

TEST(SearchableTextPreviewTest, AFindSelectsTheFirstMatchAndNavigationWrapsAround)
{
    using enum PreviewNavigationAction;
    const struct {
        const char *name;
        std::vector<PreviewNavigationAction> actions;
        MatchState expected;
    } cases[] = {
        {"the first match", {}, {4, 1}},
        {"next", {next}, {4, 2}},
        {"next from the last wraps to the first", {next, next, next, next}, {4, 1}},
        {"previous from the first wraps to the last", {previous}, {4, 4}},
        {"restart", {next, next, restart}, {4, 1}},
    };
    for (const auto &c : cases) {
        TextPreviewFixture fixture;
        // Spaces around the query do not change the four matches.
        fixture.show(fourLeases, "  lease ");
        ASSERT_EQ(fixture.settled(), MatchState(4, 1)) << c.name;
        for (const PreviewNavigationAction action : c.actions)
            fixture.navigate(action);
        EXPECT_EQ(fixture.settled(), c.expected) << c.name;
        // The reported current match counts from 1, so one is subtracted to index matches(). That
        // range must be the renderer's active match and the selected text.
        const PreviewTextRange current = fixture.preview.matches().at(*c.expected.second - 1);
        EXPECT_EQ(fixture.preview.highlightRenderer().activeMatch(), current) << c.name;
        EXPECT_EQ(fixture.selectedText().toLower(), "lease") << c.name;
    }
}

// From match 1 of 4, three nexts reach 4 and five wrap to 2. Restart then previous wraps from 1 to
// 4. Next, next, restart ends on 1. The navigation is issued while the new search runs and is
// applied to its result.
TEST(SearchableTextPreviewTest, NavigationDuringASearchIsCarriedOutOnItsResult)
{
    using enum PreviewNavigationAction;
    const struct {
        const char *name;
        std::vector<PreviewNavigationAction> actions;
        MatchState expected;
    } cases[] = {
        {"three nexts", {next, next, next}, {4, 4}},
        {"five nexts", {next, next, next, next, next}, {4, 2}},
        {"restart and previous", {next, restart, previous}, {4, 4}},
        {"restart", {next, next, restart}, {4, 1}},
    };
    for (const auto &c : cases) {
        TextPreviewFixture fixture;
        // A first search is settled so the later "lease" is a new query and not the first input.
        fixture.show(fourLeases, "one");
        ASSERT_EQ(fixture.settled(), MatchState(1, 1)) << c.name;
        // A new query waits for the typing to settle, so its search is certainly still running.
        fixture.show(fourLeases, "lease");
        ASSERT_TRUE(fixture.preview.isSearching()) << c.name;
        for (const PreviewNavigationAction action : c.actions)
            fixture.navigate(action);
        EXPECT_EQ(fixture.settled(), c.expected) << c.name;
    }
}

// Each case gives a pending move, the 0-based start and the match count. {false, 5} from 0 of 4
// wraps to 1. {true, -1} restarts at 0 and steps back to 3. {false, -9} from 1 gives -8, which
// wraps to 0. {true, 0} from 3 restarts to 0. {false, 1} with one match stays at 0.
TEST(SearchableTextPreviewTest, PendingNavigationLeadsToItsMatch)
{
    const struct {
        Pending pending;
        qsizetype start;
        qsizetype count;
        qsizetype expected;
    } cases[] = {
        {{false, 3}, 0, 4, 3}, {{false, 5}, 0, 4, 1},  {{true, -1}, 2, 4, 3},
        {{false, -9}, 1, 4, 0}, {{true, 0}, 3, 4, 0},  {{false, 1}, 0, 1, 0},
    };
    for (const auto &c : cases)
        EXPECT_EQ(c.pending.index(c.start, c.count), c.expected) << c.pending.restarts << " " << c.pending.offset;
}

TEST(SearchableTextPreviewTest, NewTermsKeepTheCurrentMatchAndANewQueryStartsAtItsFirst)
{
    TextPreviewFixture fixture;
    fixture.show(fourLeases, "lease");
    fixture.settled();
    fixture.navigate(PreviewNavigationAction::next);
    fixture.navigate(PreviewNavigationAction::next);
    // Two nexts from the first match make match 3 current.
    ASSERT_EQ(fixture.settled(), MatchState(4, 3));

    fixture.show(fourLeases, "lease", {"three"});
    // Adding a term keeps match 3 current and sends the same report again.
    EXPECT_EQ(fixture.settled(), MatchState(4, 3));
    EXPECT_EQ(fixture.preview.highlightRenderer().highlights().terms.size(), 1);

    fixture.show(fourLeases, "one", {"three"});
    // A new query starts again at its first match.
    EXPECT_EQ(fixture.settled(), MatchState(1, 1));
    EXPECT_EQ(fixture.selectedText(), "one");
}

// With an empty query the terms are painted but not reported. "lease" gives 4 ranges and "two"
// gives 1. "lease " differs only by a trailing space and adds no list of its own. The five ranges
// become five extra selections.
TEST(SearchableTextPreviewTest, AnEmptyQueryPaintsTheTermsAndReportsNoMatches)
{
    TextPreviewFixture fixture;
    fixture.show(fourLeases, "", {"lease", "two", "lease "});
    EXPECT_EQ(fixture.settled(), MatchState(0, std::nullopt));
    const TextPreviewHighlights &highlights = fixture.preview.highlightRenderer().highlights();
    ASSERT_EQ(highlights.terms.size(), 2);
    EXPECT_EQ(highlights.terms.at(0).size(), 4);
    EXPECT_EQ(highlights.terms.at(1).size(), 1);
    EXPECT_TRUE(highlights.matches.isEmpty());
    EXPECT_EQ(fixture.preview.extraSelections().size(), 5);
}

// Each step runs on the same fixture. When the query equals a term, that term's list drops out and
// its places appear as matches instead. For example, in step 3 only "two" at 17 is left among the
// terms, while "lease" matches at 0 and 11. In the last step "then" is absent from the first text,
// so only the terms show.
TEST(SearchableTextPreviewTest, TheTermsStandWhereTheShownDocumentHasThemWhileTheQueryChanges)
{
    const QString first = QStringLiteral("Lease one. Lease two.");
    const QString second = QStringLiteral("Two then a lease.");
    const struct {
        const QString &text;
        const char *query;
        QStringList terms;
        // Where each term's occurrences begin, term by term.
        QList<QList<qsizetype>> termStarts;
        QList<qsizetype> matchStarts;
    } steps[] = {
        {first, "", {"lease", "two"}, {{0, 11}, {17}}, {}},
        {first, "one", {"lease", "two"}, {{0, 11}, {17}}, {6}},
        {first, "lease", {"lease", "two"}, {{17}}, {0, 11}},
        {second, "lease", {"lease", "two"}, {{0}}, {11}},
        {second, "then", {"lease", "two"}, {{11}, {0}}, {4}},
        {first, "then", {"two", "one"}, {{17}, {6}}, {}},
    };
    TextPreviewFixture fixture;
    int step = 0;
    for (const auto &s : steps) {
        ++step;
        fixture.show(s.text, QString::fromLatin1(s.query), s.terms);
        fixture.settled();
        const TextPreviewHighlights &highlights = fixture.preview.highlightRenderer().highlights();
        QList<QList<qsizetype>> termStarts;
        for (const QList<PreviewTextRange> &ranges : highlights.terms) {
            termStarts.emplaceBack();
            for (const PreviewTextRange &range : ranges)
                termStarts.back().append(range.location);
        }
        QList<qsizetype> matchStarts;
        for (const PreviewTextRange &range : highlights.matches)
            matchStarts.append(range.location);
        EXPECT_EQ(termStarts, s.termStarts) << "step " << step;
        EXPECT_EQ(matchStarts, s.matchStarts) << "step " << step;
    }
}

// In "Lease one. A lease two.", "rent lease" falls back to "lease" at 0 and 13, five long each.
// "lease one" is found whole at 0 with length 9. "missing two" falls back to "two" at 19. Queries
// none of whose words occur find nothing.
TEST(SearchableTextPreviewTest, AQueryThatOccursNowhereFallsBackToItsFirstWordThatDoes)
{
    const struct {
        QString query;
        QList<PreviewTextRange> expected;
    } cases[] = {
        {"rent lease", {{0, 5}, {13, 5}}},
        {"rent notice", {}},
        {"rent", {}},
        {"lease one", {{0, 9}}},
        {"missing two", {{19, 3}}},
    };
    const QString text = "Lease one. A lease two.";
    for (const auto &c : cases)
        EXPECT_EQ(SearchableTextPreview::findMatches(text, c.query, {}), c.expected) << c.query.toStdString();
}

TEST(SearchableTextPreviewTest, ASupersededSearchNeverReports)
{
    TextPreviewFixture fixture;
    fixture.show(fourLeases, "one");
    ASSERT_EQ(fixture.settled(), MatchState(1, 1));
    // Cleared so that any report from the two queries replaced below would show.
    fixture.states.clear();
    fixture.show(fourLeases, "lease");
    // The three queries follow one another at once; only the last, "release", may report.
    fixture.show(fourLeases, "leasehold lease");
    fixture.show(fourLeases, "release");
    EXPECT_EQ(fixture.settled(), MatchState(1, 1));
    // Every report left must be the single "Release" match.
    for (const MatchState &state : fixture.states)
        EXPECT_EQ(state, MatchState(1, 1));
    EXPECT_EQ(fixture.selectedText(), "Release");
}

// shownTextFor may only turn spaces into line breaks, so every offset in the stored text is valid
// in the shown one. The cases put the limit at 16,384 characters. Ten-character words break before
// the space at 16,379, giving 1,638 words less the trailing space. A line of exactly 16,384 stays
// whole, and so does a line without spaces. A 70,000-character run ends at the first space after
// it, at 70,009.
TEST(SearchableTextPreviewTest, LongLinesAreBrokenAtASpaceWithoutMovingAnyCharacter)
{
    const QString word = QStringLiteral("abcdefghi ");
    const struct {
        const char *name;
        QString stored;
        qsizetype expectedLongestLine;
    } cases[] = {
        // Broken at the last space within the limit.
        {"a line of 200,000 characters", word.repeated(20'000).trimmed(), 16'379},
        {"a line just at the limit", QString(16'378, u'x') + " yyyyy", 16'384},
        {"a line without a space", QString(140'000, u'x'), 140'000},
        // Without a space in reach, the line ends at the first one after it.
        {"a long run, then words", (QString(70'000, u'x') + word.repeated(10'000)).trimmed(), 70'009},
        {"short lines", word.repeated(10).trimmed() + "\n" + word.repeated(10).trimmed(), 99},
    };
    for (const auto &c : cases) {
        // Any character that differs must be a space that became a newline.
        const QString shown = SearchableTextPreview::shownTextFor(c.stored);
        ASSERT_EQ(shown.size(), c.stored.size()) << c.name;
        for (qsizetype i = 0; i < shown.size(); ++i) {
            if (shown.at(i) != c.stored.at(i)) {
                EXPECT_EQ(c.stored.at(i), u' ') << c.name << " at " << i;
                EXPECT_EQ(shown.at(i), u'\n') << c.name << " at " << i;
            }
        }
        qsizetype longest = 0;
        for (const QStringView line : QStringView(shown).split(u'\n'))
            longest = std::max(longest, line.size());
        EXPECT_EQ(longest, c.expectedLongestLine) << c.name;
    }
}

TEST(SearchableTextPreviewTest, TheShownTextKeepsEveryPositionOfTheView)
{
    // Newline, paragraph separator, line separator and tab sit before a long run of words, with
    // the query only at the end.
    const QString text = QStringLiteral("first\nsecond\u2029third\u2028fourth\tfifth ") + QString("word ").repeated(30'000) +
                         QStringLiteral("target");
    TextPreviewFixture fixture;
    fixture.show(text, "target");
    EXPECT_EQ(fixture.settled(), MatchState(1, 1));
    // characterCount counts one more than the text because of the document's final paragraph
    // separator. The shown text must fill every other position.
    EXPECT_EQ(fixture.preview.document()->characterCount() - 1, fixture.preview.shownText().size());
    // Past the text laid out so far, the match is selected when the layout reaches it.
    EXPECT_TRUE(QTest::qWaitFor([&] { return fixture.selectedText() == "target"; }, generousWaitMs))
        << fixture.selectedText().toStdString();
    // The separators and the long run must leave the document split into several blocks.
    EXPECT_GT(fixture.preview.document()->blockCount(), 4);
}

TEST(SearchableTextPreviewTest, OnlyTheVisibleMatchesArePainted)
{
    TextPreviewFixture fixture;
    // Every line begins with "lease", so there are 3000 matches, one at each line start.
    fixture.show(QString("lease and more words on this line\n").repeated(3000), "lease");
    EXPECT_EQ(fixture.settled(), MatchState(3000, 1));
    QTest::qWait(0);
    QCoreApplication::processEvents();
    const auto paintedPositions = [&fixture] {
        std::vector<int> positions;
        for (const QTextEdit::ExtraSelection &selection : fixture.preview.extraSelections())
            positions.push_back(selection.cursor.selectionStart());
        return positions;
    };
    const std::vector<int> atTop = paintedPositions();
    ASSERT_FALSE(atTop.empty());
    // Only the matches in view are painted: fewer than 200 of the 3000.
    EXPECT_LT(atTop.size(), 200u);
    EXPECT_EQ(atTop.front(), 0);
    // The top match is the current one and is painted in the active colour.
    EXPECT_EQ(fixture.preview.extraSelections().front().format.background().color(),
              PreviewHighlightPalette::activeFindMatchColor());

    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            // The layout of a long text goes on after it is shown, and the end moves with it.
            QScrollBar *scrollBar = fixture.preview.verticalScrollBar();
            // The maximum grows while the layout continues, so the scroll is reset to it on each
            // try.
            scrollBar->setValue(scrollBar->maximum());
            const std::vector<int> atEnd = paintedPositions();
            return !atEnd.empty() && atEnd.back() == fixture.preview.matches().back().location;
        },
        generousWaitMs));
    EXPECT_LT(paintedPositions().size(), 200u);
    // The last match is not current and is painted in the plain match colour.
    EXPECT_EQ(fixture.preview.extraSelections().back().format.background().color(),
              PreviewHighlightPalette::findMatchColor());
}

TEST(SearchableTextPreviewTest, ALongTextIsLaidOutToItsEndByItselfThroughZoomAndResize)
{
    // Twelve thousand lines are too long to be laid out when shown. Each case then leaves the
    // preview alone, zooms it or narrows it while the layout goes on.
    const QString text = QString("lease and more words on this line\n").repeated(12'000);
    const struct {
        const char *name;
        std::function<void(TextPreviewFixture &)> meanwhile;
    } cases[] = {
        {"left alone", [](TextPreviewFixture &) {}},
        {"zoomed in", [](TextPreviewFixture &fixture) {
             fixture.input.zoomLevel = 2.0;
             fixture.preview.setInput(fixture.input);
         }},
        {"narrowed", [](TextPreviewFixture &fixture) { fixture.preview.resize(300, 400); }},
    };
    for (const auto &c : cases) {
        TextPreviewFixture fixture;
        fixture.show(text, "");
        const QTextDocument &document = *fixture.preview.document();
        // The last character is not yet laid out right after the text is shown.
        EXPECT_FALSE(fixture.preview.isLaidOut(document.characterCount() - 1)) << c.name;
        // The scroll range follows the layout as it goes, not only once it is done.
        bool grewMeanwhile = false;
        int previousMaximum = fixture.preview.verticalScrollBar()->maximum();
        QObject::connect(fixture.preview.verticalScrollBar(), &QScrollBar::rangeChanged, &fixture.preview,
                         [&](int, int maximum) {
                             if (maximum > previousMaximum && !fixture.preview.isLaidOut(document.characterCount() - 1))
                                 grewMeanwhile = true;
                             previousMaximum = maximum;
                         });
        c.meanwhile(fixture);
        // The layout reaches the end when the last character is laid out and the scroll maximum
        // equals the document height less the viewport height.
        const auto reachesTheEnd = [&] {
            if (!fixture.preview.isLaidOut(document.characterCount() - 1))
                return false;
            const int height = qRound(document.documentLayout()->documentSize().height());
            return fixture.preview.verticalScrollBar()->maximum() == height - fixture.preview.viewport()->height();
        };
        EXPECT_TRUE(QTest::qWaitFor(reachesTheEnd, generousWaitMs)) << c.name;
        // The scroll maximum must also have grown at least once before the layout reached the end.
        EXPECT_TRUE(grewMeanwhile) << c.name;
    }
}

TEST(SearchableTextPreviewTest, AMatchPastTheLaidOutTextIsSelectedAndScrolledToWhenTheLayoutReachesIt)
{
    // Two million characters of words come before the only match.
    const QString text = QString("word ").repeated(400'000) + "target";
    TextPreviewFixture fixture;
    fixture.show(text, "target");
    EXPECT_EQ(fixture.settled(), MatchState(1, 1));
    // Selecting it at once would have laid out the two million characters before it in one go.
    EXPECT_FALSE(fixture.preview.isLaidOut(text.size()));
    EXPECT_EQ(fixture.selectedText(), "");
    // The active match is already the last six characters before anything is selected.
    const PreviewTextRange target {text.size() - 6, 6};
    EXPECT_EQ(fixture.preview.highlightRenderer().activeMatch(), target);

    ASSERT_TRUE(QTest::qWaitFor([&] { return fixture.selectedText() == "target"; }, generousWaitMs));
    // Once selected, the cursor's line lies inside the viewport, so the view has scrolled to it.
    const QRect line = fixture.preview.cursorRect(fixture.preview.textCursor());
    EXPECT_TRUE(fixture.preview.viewport()->rect().contains(line)) << line.y();
}
