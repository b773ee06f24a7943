/*
 * Tests of the search excerpt: the rule for when it applies, when its "Go to page" button stands,
 * and how its snippet label shows stored text. The fixture builds an excerpt on the model supplied
 * by LoadedPaneModelTest. Each case sets a result on the excerpt and then the model's located
 * passage, and the button follows the model.
 */
#include "PreviewHeaderTestSupport.h"

#include "App/Preview/PreviewLinkButton.h"
#include "App/Preview/PreviewSearchExcerpt.h"
#include "App/Views/Controls/LineLimitedLabel.h"

#include <QSignalSpy>
#include <QTest>

namespace {

class PreviewSearchExcerptTest : public LoadedPaneModelTest {
protected:
    PreviewSearchExcerpt excerpt {&model};

    PreviewLinkButton *passageButton() const
    {
        // Finds the button by its object name, since the excerpt does not expose it.
        return excerpt.findChild<PreviewLinkButton *>(QStringLiteral("previewExcerpt.goToPage"));
    }
};

}

TEST(PreviewSearchExcerptRule, AnExcerptNeedsASearchAndASnippet)
{
    const struct {
        const char *searchQuery;
        const char *snippet;
        bool applies;
    } cases[] = {
        {"lease", "the lease ends", true},
        {"lease", "", false},
        {"", "the lease ends", false},
        {"  \n\t", "the lease ends", false},
        {"lease", " ", true},
    };
    for (const auto &c : cases) {
        SearchResult result;
        result.snippet = QString::fromUtf8(c.snippet);
        EXPECT_EQ(PreviewSearchExcerpt::appliesTo(result, QString::fromUtf8(c.searchQuery)), c.applies)
            << "'" << c.searchQuery << "' '" << c.snippet << "'";
    }
}

TEST_F(PreviewSearchExcerptTest, GoToPageStandsOnlyForAPDFWhosePassageWasLocated)
{
    const SearchResult pdf = fileResult(QStringLiteral("Lease.pdf"), QStringLiteral("pdf"));
    const SearchResult capitalPDF = fileResult(QStringLiteral("Scan.PDF"), QStringLiteral("PDF"));
    const SearchResult text = fileResult(QStringLiteral("Lease.txt"), QStringLiteral("txt"));
    const struct {
        const char *name;
        SearchResult result;
        std::optional<qint64> page;
        QString passage;
        std::optional<qint64> shownPage;
    } cases[] = {
        {"located on page 7", pdf, 7, pdf.snippet, 7},
        {"type in capitals", capitalPDF, 2, capitalPDF.snippet, 2},
        {"not a PDF", text, 7, text.snippet, std::nullopt},
        {"another passage", pdf, 7, QStringLiteral("another passage"), std::nullopt},
        {"page not known", pdf, std::nullopt, pdf.snippet, std::nullopt},
    };
    for (const auto &c : cases) {
        excerpt.setResult(c.result);
        model.setLocatedPassage(c.page, c.passage);
        EXPECT_EQ(excerpt.passageButtonPage(), c.shownPage) << c.name;
        EXPECT_EQ(passageButton()->isVisibleTo(&excerpt), c.shownPage.has_value()) << c.name;
        if (c.shownPage) {
            EXPECT_EQ(passageButton()->text(), "Go to page " + QString::number(*c.shownPage)) << c.name;
        }
    }

    excerpt.setResult(pdf);
    model.setLocatedPassage(7, pdf.snippet);
    // One click bumps the model's passage command version once.
    QSignalSpy jumps(&model, &PreviewPaneModel::passageCommandVersionChanged);
    passageButton()->click();
    EXPECT_EQ(jumps.size(), 1);
}

TEST_F(PreviewSearchExcerptTest, TheSnippetIsShownAsStoredOnAtMostFourLines)
{
    SearchResult result = fileResult(QStringLiteral("Lease.txt"), QStringLiteral("txt"));
    // Six lines with markup. The label must keep "<b>" literal and show only four lines.
    result.snippet = QStringLiteral("<b>rent</b> is due\non the first\nof each\nmonth\nor a fee\napplies");
    excerpt.setResult(result);
    // Uses the excerpt's height for a width of 480, so the line limit, not a short widget, decides
    // the truncation.
    excerpt.resize(480, excerpt.heightForWidth(480));
    excerpt.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&excerpt));
    const auto *snippet = excerpt.findChild<LineLimitedLabel *>(QStringLiteral("previewExcerpt.snippet"));
    EXPECT_EQ(snippet->textFormat(), Qt::PlainText);
    EXPECT_TRUE(snippet->text().startsWith(QStringLiteral("<b>rent</b> is due\n")));
    EXPECT_EQ(snippet->text().split(u'\n').size(), 4);
    EXPECT_TRUE(snippet->isTruncated());
    EXPECT_TRUE(snippet->textInteractionFlags().testFlag(Qt::TextSelectableByMouse));
}
