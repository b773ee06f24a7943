/*
 * Keeps the recent-query list and the saved searches in the preferences store as JSON text.
 * loadSearchPreferences reads both back. recordQuery, clearSearchHistory and saveCurrentSearch
 * first change the in-memory list through its setter and then rewrite or remove the stored value,
 * so the stored copy follows the last change. History is an array of strings, newest first. Saved
 * searches are an array of objects that decode one at a time, so a bad entry costs only itself.
 */
#include "App/Search/SearchViewModel.h"

#include "Model/AppPreferences.h"
#include "Model/JsonCoding.h"
#include "Model/MaroviError.h"
#include "Support/WallClock.h"

#include <nlohmann/json.hpp>

#include <QUuid>

namespace {

const QString searchHistoryKey = QStringLiteral("veltora.searchHistory");
const QString savedSearchesKey = QStringLiteral("veltora.savedSearches");

// recordQuery cuts the list to this many entries after putting the newest first; a list read back
// by loadSearchPreferences is not cut.
constexpr qsizetype searchHistoryLimit = 10;

QByteArray encoded(const nlohmann::json &value)
{
    return QByteArray::fromStdString(value.dump());
}

}

void SearchViewModel::loadSearchPreferences()
{
    if (const std::optional<QByteArray> stored = m_preferences.dataValue(searchHistoryKey)) {
        // Parsing without exceptions gives a discarded value on malformed text, which fails
        // is_array below and is only logged, leaving the current history as it was.
        const nlohmann::json history = nlohmann::json::parse(stored->toStdString(), nullptr, false);
        QStringList decoded;
        bool valid = history.is_array();
        // A non-array value walks an empty array instead, so valid stays false.
        for (const nlohmann::json &entry : valid ? history : nlohmann::json::array()) {
            // One non-string element rejects the whole history rather than dropping that element
            // alone.
            if (!entry.is_string()) {
                valid = false;
                break;
            }
            decoded.append(QString::fromStdString(entry.get<std::string>()));
        }
        if (valid)
            setSearchHistory(decoded);
        else
            log(QStringLiteral("Search history could not be decoded"), DebugLogLevel::warning);
    }

    const std::optional<QByteArray> stored = m_preferences.dataValue(savedSearchesKey);
    if (!stored)
        return;
    const nlohmann::json array = nlohmann::json::parse(stored->toStdString(), nullptr, false);
    if (array.is_discarded()) {
        log(QStringLiteral("Saved searches could not be decoded"), DebugLogLevel::warning);
        return;
    }
    QList<SavedSearch> kept;
    // A value that parses but is not an array counts as zero entries, so it clears the saved
    // searches with no warning.
    const qsizetype storedCount = array.is_array() ? qsizetype(array.size()) : 0;
    if (array.is_array()) {
        for (const nlohmann::json &element : array) {
            // Scalars are skipped without a decode attempt but still count in storedCount, so they
            // trigger the warning below.
            if (!element.is_object() && !element.is_array())
                continue;
            try {
                kept.append(element.get<SavedSearch>());
            } catch (const std::exception &) {
                // An entry that does not decode is left out; the others stay.
            }
        }
    }
    setSavedSearches(kept);
    if (kept.size() < storedCount)
        log(QStringLiteral("Some saved searches could not be decoded; valid entries were retained"),
            DebugLogLevel::warning);
}

void SearchViewModel::recordQuery(const QString &query)
{
    const QString trimmed = query.trimmed();
    if (trimmed.isEmpty())
        return;
    QStringList history = m_searchHistory;
    // Removing an exact duplicate before prepending moves a repeated query to the front; history
    // [b, a] and query " a " give [a, b].
    history.removeAll(trimmed);
    history.prepend(trimmed);
    if (history.size() > searchHistoryLimit)
        history.resize(searchHistoryLimit);
    setSearchHistory(history);
    m_preferences.setData(searchHistoryKey, encoded(JsonCoding::stringList(history)));
}

void SearchViewModel::clearSearchHistory()
{
    setSearchHistory({});
    // Removing the key, rather than storing an empty array, leaves nothing for the next load to
    // read.
    m_preferences.removeValue(searchHistoryKey);
}

void SearchViewModel::saveCurrentSearch(const std::optional<QString> &name)
{
    const QString trimmed = m_query.trimmed();
    if (trimmed.isEmpty())
        return;
    const SavedSearch saved {
        .id = QUuid::createUuid(),
        .name = name.value_or(trimmed),
        .query = trimmed,
        .mode = m_mode,
        .savedAt = wallClockSeconds(),
    };
    QList<SavedSearch> searches = m_savedSearches;
    // An earlier save of the same query in the same mode is dropped, so saving again moves it to
    // the front with a new id, name and time.
    searches.removeIf([&](const SavedSearch &entry) { return entry.query == trimmed && entry.mode == m_mode; });
    searches.prepend(saved);
    setSavedSearches(searches);
    persistSavedSearches();
    log(QStringLiteral("Saved search: ") + saved.name, DebugLogLevel::info);
}

void SearchViewModel::applySavedSearch(const SavedSearch &saved)
{
    setMode(saved.mode);
    setQuery(saved.query);
}

void SearchViewModel::persistSavedSearches()
{
    nlohmann::json array = nlohmann::json::array();
    // Each entry goes through the same JSON conversion that the loader's get<SavedSearch>() reads
    // back.
    for (const SavedSearch &search : std::as_const(m_savedSearches))
        array.push_back(search);
    m_preferences.setData(savedSearchesKey, encoded(array));
}
