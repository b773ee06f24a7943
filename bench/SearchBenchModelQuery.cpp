#include "SearchBenchModelQuery.h"

#include "App/Search/SearchViewModel.h"
#include "Model/AppPreferences.h"
#include "Store/SQLiteIndexStore.h"
#include "Support/DebugConsole.h"
#include "Support/SleepFor.h"

#include <QCoreApplication>
#include <QTemporaryDir>

#include <nlohmann/json.hpp>

#include <cstdio>
#include <optional>

namespace SearchBenchModelQuery {

namespace {

constexpr qsizetype printedResults = 20;

std::string utf8(const QString &text)
{
    return text.toStdString();
}

// The end of a typed query's debounce starts the clock of its line. The model's other
// waits (the identical-copy lookup's, the spelling suggestion's) are longer or shorter
// and may still be running from the query before.
QCoro::Task<void> sleepThenStamp(std::chrono::nanoseconds duration, CancellationToken token,
                                 std::optional<BootClock::time_point> *ended)
{
    co_await sleepFor(duration, token);
    if (duration == SearchViewModel::booleanDebounce)
        *ended = BootClock::now();
}

void runEventLoopUntil(const std::function<bool()> &done)
{
    while (!done())
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 5);
}

}

int run(const QString &databasePath, const QStringList &queries)
{
    // The model keeps its history and preferences; they must not reach a real settings file.
    QTemporaryDir settingsFolder;
    AppPreferences preferences(settingsFolder.filePath(QStringLiteral("settings.json")));
    DebugConsole console(nullptr, preferences);

    std::optional<BootClock::time_point> debounceEnded;
    std::optional<BootClock::time_point> committed;
    std::optional<QString> fallback;
    QObject::connect(&console, &DebugConsole::entriesChanged, [&] {
        if (console.entries().isEmpty())
            return;
        const DebugLogEntry &entry = console.entries().back();
        if (entry.message.startsWith(QStringLiteral("Phase 1 '")) && !committed)
            committed = BootClock::now();
        if (entry.message.startsWith(QStringLiteral("FTS returned 0 results")))
            fallback = QStringLiteral("file-name");
        std::fprintf(stderr, "[%s] %s\n", qPrintable(toString(entry.level)), qPrintable(entry.message));
    });

    SearchViewModel::Environment environment = SearchViewModel::Environment::standard();
    environment.sleep = [&debounceEnded](std::chrono::nanoseconds duration, CancellationToken token) {
        return sleepThenStamp(duration, std::move(token), &debounceEnded);
    };
    SearchViewModel model(std::make_shared<SQLiteIndexStore>(databasePath, true), nullptr,
                          std::make_shared<SQLiteIndexStore>(databasePath, true), &console, preferences, 2000,
                          environment);

    for (const QString &text : queries) {
        debounceEnded.reset();
        committed.reset();
        fallback.reset();
        model.setQuery(text);
        runEventLoopUntil([&] { return !model.hasSearchTask() && !model.isSuggestingSpelling(); });

        nlohmann::json line;
        line["query"] = utf8(text);
        line["total"] = model.totalResultCount();
        nlohmann::json rows = nlohmann::json::array();
        for (const SearchResult &row : model.results().first(std::min(model.results().size(), printedResults))) {
            rows.push_back({{"path", utf8(row.path)}, {"snippet", utf8(row.snippet)}});
            if (row.ocrMatchExpression && !fallback)
                fallback = QStringLiteral("ocr-misreading");
        }
        line["results"] = rows;
        line["spellingSuggestion"] = model.spellingSuggestion() ? nlohmann::json(utf8(*model.spellingSuggestion()))
                                                                 : nlohmann::json();
        line["fallback"] = fallback ? nlohmann::json(utf8(*fallback)) : nlohmann::json();
        if (model.parseError())
            line["error"] = utf8(*model.parseError());
        if (debounceEnded && committed)
            line["milliseconds"] = std::chrono::duration<double, std::milli>(*committed - *debounceEnded).count();
        std::printf("%s\n", line.dump().c_str());
        std::fflush(stdout);
    }
    return model.parseError() ? 1 : 0;
}

}
