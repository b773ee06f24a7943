// The result table's figures: deriving the displayed rows from a page of results and
// updating the table with them, repainting the viewport while scrolling 100,000 rows, and
// the resident memory with those rows loaded. Runs offscreen:
//   QT_QPA_PLATFORM=offscreen marovi-results-bench [--benchmark_filter=...]
#include "App/Search/SearchViewModel.h"
#include "App/Views/Results/ResultsTableView.h"
#include "Model/AppPreferences.h"
#include "Model/DuplicateResultGrouping.h"
#include "Model/ResultSortOrder.h"
#include "ProcessMemory.h"
#include "Store/SQLiteIndexStore.h"
#include "Support/DebugConsole.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QPainter>
#include <QScrollBar>
#include <QTableView>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <memory>

namespace {

// A search model over an empty index, which the view observes and never asks here.
struct Fixture {
    QTemporaryDir folder;
    AppPreferences preferences {folder.filePath(QStringLiteral("settings.json"))};
    DebugConsole console {nullptr, preferences};
    std::unique_ptr<SearchViewModel> search;

    Fixture()
    {
        const QString path = folder.filePath(QStringLiteral("index.sqlite3"));
        auto write = std::make_shared<SQLiteIndexStore>(path, false);
        search = std::make_unique<SearchViewModel>(std::make_shared<SQLiteIndexStore>(path, true), write,
                                                   std::make_shared<SQLiteIndexStore>(path, true), &console,
                                                   preferences);
    }
};

Fixture &fixture()
{
    static Fixture shared;
    return shared;
}

// Results as a search gives them: names, folders, snippets of a few lines; every tenth row
// a copy of the one before it, every fiftieth a possible OCR match.
QList<SearchResult> results(int count)
{
    QList<SearchResult> rows;
    rows.reserve(count);
    for (int number = 0; number < count; ++number) {
        SearchResult row;
        row.id = number + 1;
        row.path = QStringLiteral("/home/anna/Documents/Projects %1/Client %2/Quarterly report %3.pdf")
                       .arg(number % 37)
                       .arg(number % 211)
                       .arg(number);
        row.fileName = row.path.section(u'/', -1);
        row.fileType = number % 3 == 0 ? QStringLiteral("PDF") : QStringLiteral("DOCX");
        row.size = 10'000 + number * 13;
        row.modifiedAt = 1'700'000'000 + (number * 7919) % 9'000'000;
        row.snippet = QStringLiteral("The quarterly report of the lease for client %1 and the notice of renewal, "
                                     "with the figures of the year and the terms of the agreement.")
                          .arg(number);
        if (number % 50 == 0)
            row.ocrMatchExpression = QStringLiteral("1ease");
        rows.append(row);
    }
    return rows;
}

QHash<qint64, DuplicateMatchInfo> copiesOf(const QList<SearchResult> &rows)
{
    QHash<qint64, DuplicateMatchInfo> copies;
    for (qsizetype index = 9; index < rows.size(); index += 10) {
        const DuplicateGroupKey key {QStringLiteral("%1").arg(index, 64, 10, QLatin1Char('0')), QStringLiteral("pdf")};
        copies.insert(rows.at(index).id, {key, 2});
        copies.insert(rows.at(index - 1).id, {key, 2});
    }
    return copies;
}

// The window's derivation: the table's sort, possible OCR matches last, identical copies
// grouped.
QList<SearchResult> derived(const QList<SearchResult> &results, const ResultSortOrder &order,
                            const QHash<qint64, DuplicateMatchInfo> &copies, qsizetype &ungrouped)
{
    QList<SearchResult> rows = sorted(results, order);
    std::stable_partition(rows.begin(), rows.end(), [](const SearchResult &row) { return !row.ocrMatchExpression; });
    ungrouped = rows.size();
    return DuplicateResultGrouping::rows(rows, copies, true);
}

void BM_RowsDerivedAndTableUpdated(benchmark::State &state)
{
    const QList<SearchResult> rows = results(int(state.range(0)));
    const QHash<qint64, DuplicateMatchInfo> copies = copiesOf(rows);
    ResultsTableView view(fixture().search.get(), &fixture().console);
    view.resize(1200, 800);
    view.setHasIndexedRoots(true);
    view.show();
    bool ascending = true;
    for (auto _ : state) {
        qsizetype ungrouped = 0;
        // Each round turns the order, so the table takes a new list every time.
        QList<SearchResult> shown = derived(rows, ResultSortOrder::name(ascending), copies, ungrouped);
        view.setDisplayedResults(std::move(shown), ungrouped);
        ascending = !ascending;
    }
    state.counters["rows"] = double(view.displayedResults().size());
}
BENCHMARK(BM_RowsDerivedAndTableUpdated)->Arg(200)->Arg(10'000)->Unit(benchmark::kMillisecond);

// One wheel notch at a time down a table of 100,000 rows, each step painted into an image.
void BM_ScrollRepaint(benchmark::State &state)
{
    const QList<SearchResult> rows = results(100'000);
    ResultsTableView view(fixture().search.get(), &fixture().console);
    view.resize(1200, 800);
    view.setHasIndexedRoots(true);
    view.show();
    view.setDisplayedResults(rows, rows.size());
    view.setSelectedResultID(5);
    QApplication::processEvents();
    QTableView *table = view.table();
    QWidget *viewport = table->viewport();
    QImage image(viewport->size(), QImage::Format_ARGB32_Premultiplied);
    QScrollBar *bar = table->verticalScrollBar();
    std::vector<double> milliseconds;
    int position = 0;
    for (auto _ : state) {
        QElapsedTimer timer;
        timer.start();
        position = (position + 120) % std::max(1, bar->maximum());
        bar->setValue(position);
        image.fill(Qt::transparent);
        viewport->render(&image);
        milliseconds.push_back(double(timer.nsecsElapsed()) / 1e6);
    }
    std::sort(milliseconds.begin(), milliseconds.end());
    if (!milliseconds.empty()) {
        state.counters["p50_ms"] = milliseconds.at(milliseconds.size() / 2);
        state.counters["p99_ms"] = milliseconds.at(std::min(milliseconds.size() - 1, milliseconds.size() * 99 / 100));
    }
}
BENCHMARK(BM_ScrollRepaint)->Iterations(2000)->Unit(benchmark::kMillisecond);

// The peak resident memory of the process with 100,000 rows shown in the table.
void BM_ResidentWithAHundredThousandRows(benchmark::State &state)
{
    ProcessMemory::resetPeak();
    for (auto _ : state) {
        ResultsTableView view(fixture().search.get(), &fixture().console);
        view.resize(1200, 800);
        view.setHasIndexedRoots(true);
        view.show();
        view.setDisplayedResults(results(100'000), 100'000);
        QApplication::processEvents();
        QImage image(view.size(), QImage::Format_ARGB32_Premultiplied);
        view.render(&image);
        state.counters["VmHWM_MB"] = double(ProcessMemory::peakResidentKilobytes()) / 1024.0;
        state.counters["VmRSS_MB"] = double(ProcessMemory::residentKilobytes()) / 1024.0;
    }
}
BENCHMARK(BM_ResidentWithAHundredThousandRows)->Iterations(1)->Unit(benchmark::kMillisecond);

}

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", qgetenv("QT_QPA_PLATFORM").isEmpty() ? QByteArray("offscreen")
                                                                      : qgetenv("QT_QPA_PLATFORM"));
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
