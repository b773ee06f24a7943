/*
 * Tests the Search page: two static text helpers are checked directly, and the other tests drive
 * the page inside the fixture's window. The fixture's resolver reads builtInIdentifier each time
 * it is asked for a provider, so tests change it before a lookup to control what the page reports.
 * Values typed into fields are read back from m_preferences to show they are saved as typed, and
 * provider lookups, cache counts and status lines are awaited with waitUntil because they finish
 * on the event loop.
 */
#include "SettingsFixture.h"

#include "App/Settings/SearchPage.h"
#include "App/Settings/SettingsControls.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QLocale>
#include <QPushButton>
#include <QTest>
#include <QToolButton>

namespace {

class SearchPageTest : public SettingsFixture {
protected:
    // Selecting the page builds it and asks for its status refresh.
    void showPage() { window().selectPage(SettingsPage::search); }

    // Reads the detail line of the provider row, where the page writes its status text.
    QString providerLine() const
    {
        return find<SettingLabel>(QStringLiteral("search.provider"))->detailLabel()->text();
    }
    // Reads the detail line of the cache row, which holds the count of saved embeddings.
    QString cacheLine() const
    {
        return find<SettingsActionRow>(QStringLiteral("search.cache"))->label()->detailLabel()->text();
    }
    QPushButton *clear() const { return find<QPushButton>(QStringLiteral("search.clearCache")); }
    QWidget *warning() const { return find<QWidget>(QStringLiteral("search.endpointWarning")); }
    // The local model server fields sit in a section that starts closed, so tests that use them
    // click this disclosure first.
    void expand() const { find<QToolButton>(QStringLiteral("search.ollamaDisclosure"))->click(); }
};

} // namespace

// Needs no fixture, because providerStatusText and cacheDetail are called statically.
TEST(SearchPageTextTest, TheProviderLineNamesTheProviderOrSaysWhatIsMissing)
{
    // Until the status is loaded the identifier is ignored; once loaded, no identifier gives the
    // fallback message, the exact built-in identifier gets a friendly name, and any other
    // identifier, even one differing only in case, is shown as it is.
    const struct {
        bool loaded;
        std::optional<QString> identifier;
        const char *shown;
    } cases[] = {
        {false, std::nullopt, "Checking…"},
        {false, QStringLiteral("apple/nlembedding-en"), "Checking…"},
        {true, std::nullopt, "Semantic ranking is unavailable. Standard search is ready."},
        {true, QStringLiteral("apple/nlembedding-en"), "Built-in language embeddings"},
        {true, QStringLiteral("ollama/nomic-embed-text/prefix-v1"), "ollama/nomic-embed-text/prefix-v1"},
        {true, QStringLiteral("Apple/nlembedding-en"), "Apple/nlembedding-en"},
    };
    for (const auto &testCase : cases) {
        EXPECT_EQ(SearchPage::providerStatusText(testCase.loaded, testCase.identifier),
                  QString::fromUtf8(testCase.shown));
    }

    // A fixed US English locale makes the thousands separator predictable; the text is not
    // pluralised, so a count of 1 still reads "1 saved embeddings".
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    EXPECT_EQ(SearchPage::cacheDetail(0), QStringLiteral("0 saved embeddings. Recreated as you search."));
    EXPECT_EQ(SearchPage::cacheDetail(1), QStringLiteral("1 saved embeddings. Recreated as you search."));
    EXPECT_EQ(SearchPage::cacheDetail(1234567), QStringLiteral("1,234,567 saved embeddings. Recreated as you search."));
    // Restores the system locale rather than whatever default was set before.
    QLocale::setDefault(QLocale::system());
}

TEST_F(SearchPageTest, BeforeTheFirstRefreshThePageSaysCheckingAndCannotClear)
{
    showPage();
    // The refresh has been asked for but cannot have ended before the event loop runs.
    EXPECT_EQ(providerLine(), QStringLiteral("Checking…"));
    // No count has been read yet, so the cache line starts from zero and Clear stays disabled.
    EXPECT_TRUE(cacheLine().startsWith(QStringLiteral("0 saved embeddings.")));
    EXPECT_FALSE(clear()->isEnabled());
    // Once the status loads with no built-in embedding, the provider line shows the fallback
    // message.
    ASSERT_TRUE(waitUntil([&] { return state().hasLoadedEmbeddingStatus(); }));
    EXPECT_EQ(providerLine(), QStringLiteral("Semantic ranking is unavailable. Standard search is ready."));
}

TEST_F(SearchPageTest, TheProviderIsLookedUpAgainOnlyOnCheckAgainOrReturn)
{
    // Set before the page is shown so the first lookup finds the built-in identifier.
    builtInIdentifier = QStringLiteral("apple/nlembedding-en");
    showPage();
    ASSERT_TRUE(waitUntil([&] { return providerLine() == QStringLiteral("Built-in language embeddings"); }));
    expand();

    // Changing the identifier now shows whether a later lookup happened, since only a new lookup
    // can report ollama/typed-model.
    builtInIdentifier = QStringLiteral("ollama/typed-model");
    auto *model = find<QLineEdit>(QStringLiteral("search.embeddingModel"));
    EXPECT_EQ(model->text(), QStringLiteral("nomic-embed-text"));
    model->selectAll();
    // Typing writes the preference at once, as the next line checks, without changing the provider
    // line.
    QTest::keyClicks(model, QStringLiteral("all-minilm"));
    EXPECT_EQ(m_preferences.stringValue(SearchPage::embeddingModelKey), QStringLiteral("all-minilm"));
    // After switching pages and back, the test waits for the rebuilt page's status and expects the
    // earlier built-in name.
    window().selectPage(SettingsPage::folders);
    window().selectPage(SettingsPage::search);
    ASSERT_TRUE(waitUntil([&] { return state().embeddingProviderIdentifier().has_value(); }));
    EXPECT_EQ(providerLine(), QStringLiteral("Built-in language embeddings"));

    // The rebuilt page starts with its section closed again, so it is expanded before Return can
    // reach the field.
    expand();
    QTest::keyClick(find<QLineEdit>(QStringLiteral("search.embeddingModel")), Qt::Key_Return);
    ASSERT_TRUE(waitUntil([&] { return providerLine() == QStringLiteral("ollama/typed-model"); }));

    // With no built-in identifier, the lookup that Check Again starts finds no provider.
    builtInIdentifier.reset();
    find<QPushButton>(QStringLiteral("search.checkAgain"))->click();
    ASSERT_TRUE(waitUntil([&] {
        return providerLine() == QStringLiteral("Semantic ranking is unavailable. Standard search is ready.");
    }));
}

TEST_F(SearchPageTest, AnAddressOffTheLoopbackShowsTheWarningAndKeepsTheText)
{
    showPage();
    expand();
    auto *address = find<QLineEdit>(QStringLiteral("search.serverAddress"));
    const struct {
        const char *typed;
        bool warns;
    } cases[] = {
        {"http://localhost:11434", false},
        {"https://127.0.0.1:8443", false},
        {"http://[::1]:11434", false},
        {"   ", false},
        {"http://example.com:11434", true},
        {"ftp://127.0.0.1:11434", true},
        {"127.0.0.1:11434", true},
        {"http://anna@localhost:11434", true},
    };
    for (const auto &testCase : cases) {
        SCOPED_TRACE(testCase.typed);
        address->clear();
        QTest::keyClicks(address, QString::fromUtf8(testCase.typed));
        EXPECT_EQ(address->text(), QString::fromUtf8(testCase.typed));
        // The text is saved exactly as typed, surrounding spaces included, whether or not it
        // warns.
        EXPECT_EQ(m_preferences.stringValue(SearchPage::ollamaEndpointKey), QString::fromUtf8(testCase.typed));
        // Visibility is taken relative to the window, so the check does not depend on the window
        // being on screen.
        EXPECT_EQ(warning()->isVisibleTo(address->window()), testCase.warns);
    }
}

// Turning the rerank switch off writes the preference and updates the search model but starts no
// search.
TEST_F(SearchPageTest, TheSwitchWritesOnlyItsSetting)
{
    showPage();
    auto *rerank = find<QCheckBox>(QStringLiteral("search.rerank"));
    // Rerank is on by default.
    EXPECT_TRUE(rerank->isChecked());
    EXPECT_EQ(rerank->accessibleName(), QStringLiteral("Rank results by meaning"));
    EXPECT_EQ(rerank->accessibleDescription(),
              QStringLiteral("Boost relevant wording, even when it differs from your search terms."));
    rerank->click();
    EXPECT_EQ(m_preferences.boolValue(SearchPage::semanticRerankKey), false);
    EXPECT_FALSE(model().search().isSemanticRerankEnabled());
    EXPECT_FALSE(model().search().isSearching());
}

TEST_F(SearchPageTest, TheOllamaSettingsStartClosedEachTimeThePageIsBuilt)
{
    showPage();
    EXPECT_FALSE(find<QWidget>(QStringLiteral("search.ollamaSettings"))->isVisibleTo(&window()));
    expand();
    EXPECT_TRUE(find<QWidget>(QStringLiteral("search.ollamaSettings"))->isVisibleTo(&window()));
    // Visiting another page and coming back rebuilds the Search page, and the rebuilt section
    // starts closed.
    window().selectPage(SettingsPage::storage);
    window().selectPage(SettingsPage::search);
    EXPECT_FALSE(find<QWidget>(QStringLiteral("search.ollamaSettings"))->isVisibleTo(&window()));
}

TEST_F(SearchPageTest, ClearEmptiesTheRankingCacheAndCountsAgain)
{
    showPage();
    ASSERT_TRUE(waitUntil([&] { return state().hasLoadedEmbeddingStatus(); }));
    // With nothing saved after the first load, Clear stays disabled.
    EXPECT_FALSE(clear()->isEnabled());
    // As if embeddings had been counted before: Clear works and the count is read again.
    state().setEmbeddingCacheCount(3);
    // A nonzero count in the state enables Clear and appears in the cache line.
    ASSERT_TRUE(clear()->isEnabled());
    EXPECT_TRUE(cacheLine().startsWith(QStringLiteral("3 saved embeddings.")));
    clear()->click();
    // Clear reports in the banner and then reads the count again, so the test waits for each in
    // turn.
    ASSERT_TRUE(waitUntil([&] { return bannerText() == QStringLiteral("Ranking cache cleared."); }));
    ASSERT_TRUE(waitUntil([&] { return state().embeddingCacheCount() == 0; }));
    // With the count back at zero, Clear is disabled again.
    EXPECT_FALSE(clear()->isEnabled());
}

TEST_F(SearchPageTest, TheAISearchModelLineSaysWhyTheLocalModelCannotBeUsed)
{
    showPage();
    expand();
    const auto status = [&] { return find<QLabel>(QStringLiteral("search.plannerStatus")); };
    // The planner status arrives after the page is built, so the test waits for any text before it
    // compares.
    ASSERT_TRUE(waitUntil([&] { return !status()->text().isEmpty(); }));
    EXPECT_EQ(status()->text(), QStringLiteral("Choose a local model for AI search in Settings > Search."));
    EXPECT_TRUE(status()->isVisibleTo(&window()));

    // The test's endpoint is a closed loopback port: no server answers there.
    auto *planner = find<QLineEdit>(QStringLiteral("search.plannerModel"));
    // Typing the planner model saves it at once; Return then asks for a check against the
    // configured endpoint.
    QTest::keyClicks(planner, QStringLiteral("llama3.2"));
    EXPECT_EQ(m_preferences.stringValue(SearchPage::plannerModelKey), QStringLiteral("llama3.2"));
    QTest::keyClick(planner, Qt::Key_Return);
    ASSERT_TRUE(waitUntil([&] {
        return status()->text() == QStringLiteral("AI search with a model needs a local Ollama server on this computer.");
    }));
}
