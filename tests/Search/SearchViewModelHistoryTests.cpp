/*
 * Checks how the search model loads, updates and writes back its search history, saved searches
 * and identical-copy grouping switch, all kept in AppPreferences. The model reads these values
 * only when model() builds it, so a case sets the stored data first and resets m_model to make the
 * next call read them again. storedHistory decodes what the model wrote, so it can be compared
 * with what the model reports.
 */
#include "SearchViewModelFixture.h"

#include "Model/JsonCoding.h"
#include "Support/WallClock.h"

#include <nlohmann/json.hpp>

#include <QSignalSpy>

namespace {

const QString historyKey = QStringLiteral("veltora.searchHistory");
const QString savedKey = QStringLiteral("veltora.savedSearches");
const QString groupingKey = QStringLiteral("veltora.groupIdenticalCopies");

QByteArray bytes(const char *json)
{
    return QByteArray(json);
}

class SearchViewModelHistoryTest : public SearchViewModelFixture {
protected:
    QStringList storedHistory() const
    {
        // Dereferences the stored value unchecked, so call it only while the history key holds a
        // JSON array of strings.
        const nlohmann::json array = nlohmann::json::parse(m_preferences.dataValue(historyKey)->toStdString());
        QStringList history;
        for (const nlohmann::json &entry : array)
            history.append(QString::fromStdString(entry.get<std::string>()));
        return history;
    }
};

TEST_F(SearchViewModelHistoryTest, StoredPreferencesLoadAsFarAsTheyDecode)
{
    struct Case {
        const char *name;
        std::optional<QByteArray> history;
        std::optional<QByteArray> saved;
        std::optional<nlohmann::json> grouping;
        qsizetype historyCount;
        qsizetype savedCount;
        bool groups;
        QString warning;
    };
    // A complete saved search. In the fourth case the entry without "mode" and the bare string are
    // dropped, which leaves one.
    const char *valid = R"({"id":"6F1C1E6B-7A55-4C3B-9C51-2E1A4B0F7D11","name":"Leases","query":"lease",)"
                        R"("mode":"boolean","savedAt":700000000})";
    // Each value decodes on its own: twelve history entries load past the cap of ten, a
    // non-boolean grouping value falls back to true without a warning, and an object in place of
    // the list loads nothing and logs nothing.
    const Case cases[] = {
        {"nothing stored", std::nullopt, std::nullopt, std::nullopt, 0, 0, true, QString()},
        {"twelve entries load as stored",
         bytes(R"(["a","b","c","d","e","f","g","h","i","j","k","l"])"), std::nullopt, false, 12, 0, false, QString()},
        {"history that is no list of texts", bytes(R"(["a",1])"), std::nullopt, nlohmann::json("yes"), 0, 0, true,
         QStringLiteral("Search history could not be decoded")},
        {"one good saved search among bad ones", std::nullopt,
         QByteArray("[") + valid + R"(,{"id":"6F1C1E6B-7A55-4C3B-9C51-2E1A4B0F7D12","name":"x","query":"y",)"
             + R"("savedAt":1},"bare"])",
         std::nullopt, 0, 1, true, QStringLiteral("Some saved searches could not be decoded; valid entries were retained")},
        {"saved searches that are no JSON", std::nullopt, bytes("[{"), std::nullopt, 0, 0, true,
         QStringLiteral("Saved searches could not be decoded")},
        {"an object in place of the list", std::nullopt, QByteArray(valid), std::nullopt, 0, 0, true, QString()},
    };
    for (const Case &test : cases) {
        SCOPED_TRACE(test.name);
        // Resetting the model, the console and the keys keeps one case's data and warnings out of
        // the next.
        m_model.reset();
        m_console.clear();
        for (const QString &key : {historyKey, savedKey, groupingKey})
            m_preferences.removeValue(key);
        if (test.history)
            m_preferences.setData(historyKey, *test.history);
        if (test.saved)
            m_preferences.setData(savedKey, *test.saved);
        if (test.grouping)
            m_preferences.setValue(groupingKey, *test.grouping);

        EXPECT_EQ(model().searchHistory().size(), test.historyCount);
        EXPECT_EQ(model().savedSearches().size(), test.savedCount);
        EXPECT_EQ(model().groupIdenticalCopies(), test.groups);
        // An empty prefix matches every message, so this counts all of the case's warnings.
        EXPECT_EQ(countLogged(QString(), DebugLogLevel::warning), test.warning.isEmpty() ? 0 : 1);
        if (!test.warning.isEmpty()) {
            EXPECT_EQ(countLogged(test.warning, DebugLogLevel::warning), 1);
        }
    }
}

TEST_F(SearchViewModelHistoryTest, TheHistoryKeepsTenTrimmedQueriesNewestFirst)
{
    m_preferences.setData(historyKey, bytes(R"(["a","b","c","d","e","f","g","h","i","j","k","l"])"));
    // The text is trimmed, put first, and the list is cut to ten, so "j", "k" and "l" fall off.
    model().recordQuery(QStringLiteral("  lease \n"));
    EXPECT_EQ(model().searchHistory(), QStringList({"lease", "a", "b", "c", "d", "e", "f", "g", "h", "i"}));
    // A query already present moves to the front instead of appearing twice. "C" below is kept
    // beside "c" because matching is case-sensitive.
    model().recordQuery(QStringLiteral("c"));
    EXPECT_EQ(model().searchHistory(), QStringList({"c", "lease", "a", "b", "d", "e", "f", "g", "h", "i"}));
    model().recordQuery(QStringLiteral("C"));
    EXPECT_EQ(model().searchHistory().first(2), QStringList({"C", "c"}));
    QSignalSpy changed(&model(), &SearchViewModel::searchHistoryChanged);
    // A query that trims to nothing emits no change signal.
    model().recordQuery(QStringLiteral(" \n "));
    EXPECT_EQ(changed.count(), 0);
    EXPECT_EQ(storedHistory(), model().searchHistory());

    // A submitted search adds nothing; the same text typed does, once it has committed.
    addDocument(QStringLiteral("lease.txt"), QStringLiteral("a lease"));
    storeDocuments();
    model().clearPersonalSearchData();
    waitForSearch();
    EXPECT_FALSE(m_preferences.contains(historyKey));
    model().setQuery(QStringLiteral("lease"));
    // A search with the "search-submitted" reason is not recorded. The typed query below is
    // recorded, trimmed, after its debounce ends and the search commits.
    model().scheduleSearch(QStringLiteral("search-submitted"));
    waitForSearch();
    EXPECT_TRUE(model().searchHistory().isEmpty());
    type(QStringLiteral("lease "));
    EXPECT_EQ(model().searchHistory(), QStringList({QStringLiteral("lease")}));
}

TEST_F(SearchViewModelHistoryTest, SavedSearchesAreKeptPerQueryAndModeAndAppliedThroughTheHandlers)
{
    model().saveCurrentSearch();
    EXPECT_TRUE(model().savedSearches().isEmpty());
    EXPECT_EQ(countLogged(QStringLiteral("Saved search: ")), 0);

    type(QStringLiteral(" lease "));
    model().saveCurrentSearch();
    type(QStringLiteral("lease"));
    // The same query in the same mode replaces the earlier unnamed save. So the AI save makes only
    // the second entry, and that entry goes first.
    model().saveCurrentSearch(QStringLiteral("Leases"));
    model().setMode(SearchMode::ai);
    model().saveCurrentSearch();
    ASSERT_EQ(model().savedSearches().size(), 2);
    EXPECT_EQ(model().savedSearches()[0].mode, SearchMode::ai);
    EXPECT_EQ(model().savedSearches()[1].name, QStringLiteral("Leases"));
    EXPECT_EQ(model().savedSearches()[1].query, QStringLiteral("lease"));
    EXPECT_EQ(countLogged(QStringLiteral("Saved search: Leases")), 1);

    const nlohmann::json stored = nlohmann::json::parse(m_preferences.dataValue(savedKey)->toStdString());
    ASSERT_EQ(stored.size(), 2u);
    EXPECT_EQ(stored[1]["mode"], "boolean");
    // 36 characters is the text length of a UUID.
    EXPECT_EQ(stored[1]["id"].get<std::string>().size(), 36u);
    // savedAt must lie less than five seconds above the wall clock shifted by the fixed offset.
    EXPECT_LT(stored[1]["savedAt"].get<double>() - (wallClockSeconds() - 978'307'200), 5);

    // Applying the search that is already shown runs nothing; another runs a search for
    // each value that differs: here only the mode.
    waitForSearch();
    // Each scheduled search raises the generation by one, so comparing it shows whether applying a
    // saved search ran one.
    const quint64 generation = model().currentGeneration();
    model().applySavedSearch(model().savedSearches()[0]);
    EXPECT_EQ(model().currentGeneration(), generation);
    model().applySavedSearch(model().savedSearches()[1]);
    EXPECT_EQ(model().mode(), SearchMode::boolean);
    EXPECT_EQ(model().query(), QStringLiteral("lease"));
    EXPECT_EQ(model().currentGeneration(), generation + 1);

    // The grouping switch is written back at once.
    model().setGroupIdenticalCopies(false);
    EXPECT_EQ(m_preferences.boolValue(groupingKey), false);
}

}
