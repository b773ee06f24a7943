// How late the main thread answers while a person types into the search field during a full
// scan: the application's composition root and main window content over a fresh data folder,
// a location added (its scan runs in worker processes), then 20 characters typed 150 ms
// apart while a 10 ms timer notes how late each of its ticks comes.
//
//   marovi-typing-bench --data DIR ROOT
//
// DIR must be a new or empty folder; ROOT is the tree indexed (never written to). Run it in
// Release under Xvfb (or QT_QPA_PLATFORM=offscreen) on a quiet machine.
#include "App/AppModel/VeltoraAppModel.h"
#include "App/Shell/ContentView.h"
#include "App/Shell/WindowContent.h"
#include "App/Views/DetachedTask.h"
#include "App/Views/Results/ResultsHeaderView.h"
#include "App/Views/Results/ResultsTableView.h"
#include "App/Views/Search/SearchFieldView.h"
#include "Extractors/StandardExtractionRegistry.h"
#include "Indexing/IndexCoordinator.h"
#include "Model/AppPaths.h"
#include "Model/AppPreferences.h"
#include "Model/FileTypePreferences.h"
#include "Store/SQLiteIndexStore.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QDir>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QTest>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <vector>

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    QCommandLineParser parser;
    parser.addOption({QStringLiteral("data"), QStringLiteral("A new data folder."), QStringLiteral("DIR")});
    parser.addPositionalArgument(QStringLiteral("ROOT"), QStringLiteral("The folder to index."));
    parser.process(app);
    if (!parser.isSet(QStringLiteral("data")) || parser.positionalArguments().size() != 1) {
        std::fputs("usage: marovi-typing-bench --data DIR ROOT\n", stderr);
        return 2;
    }
    const QString data = QDir(parser.value(QStringLiteral("data"))).absolutePath();
    const QString root = QDir(parser.positionalArguments().first()).absolutePath();
    QDir().mkpath(data);

    AppPreferences preferences(QDir(data).filePath(QStringLiteral("settings.json")));
    // Every group on, as a person indexing a mixed folder would have it.
    FileTypePreferences(preferences).setEnabledGroups(
        {QStringLiteral("documents"), QStringLiteral("plainText"), QStringLiteral("sourceCode"),
         QStringLiteral("spreadsheet"), QStringLiteral("presentation"), QStringLiteral("rtfHtml"),
         QStringLiteral("email"), QStringLiteral("images")});
    VeltoraAppModel model(std::make_shared<SQLiteIndexStore>(QDir(data).filePath(QStringLiteral("veltora.sqlite3")), false),
                          StandardExtractionRegistry::make(true), std::make_unique<FileTypePreferences>(preferences),
                          preferences);
    std::unique_ptr<QWidget> content(WindowContent::make(model, preferences));
    content->resize(1280, 820);
    content->show();
    if (!QTest::qWaitForWindowExposed(content.get()))
        return 1;
    runDetached(model.start(), "Starting");
    runDetached(model.coordinator().addRoot(root, IndexingMode::folder), "Adding the root");

    // Typing starts once the scan has files in flight.
    QElapsedTimer waited;
    waited.start();
    while (model.coordinator().health().indexedDocumentCount < 50 && waited.elapsed() < 120'000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);

    std::vector<double> lateness;
    QElapsedTimer tick;
    QTimer heartbeat;
    heartbeat.setTimerType(Qt::PreciseTimer);
    heartbeat.setInterval(10);
    QObject::connect(&heartbeat, &QTimer::timeout, [&] {
        lateness.push_back(std::max(0.0, double(tick.nsecsElapsed()) / 1e6 - 10.0));
        tick.restart();
    });
    auto *view = static_cast<ContentView *>(content.get());
    QLineEdit *field = view->resultsView()->header()->searchField()->findChild<QLineEdit *>();
    field->setFocus();
    tick.start();
    heartbeat.start();
    const QString typed = QStringLiteral("agreement of the lea");
    for (const QChar character : typed) {
        QTest::keyClick(field, character.toLatin1());
        QTest::qWait(150);
    }
    QTest::qWait(500);
    heartbeat.stop();
    const qint64 indexed = model.coordinator().health().indexedDocumentCount;
    const bool scanning = model.coordinator().health().isIndexing;

    std::sort(lateness.begin(), lateness.end());
    const auto at = [&](double q) { return lateness.empty() ? 0.0 : lateness[std::size_t(q * (lateness.size() - 1))]; };
    std::printf("typed %lld characters during the scan (%lld indexed, still scanning: %s)\n",
                static_cast<long long>(typed.size()), static_cast<long long>(indexed), scanning ? "yes" : "no");
    std::printf("10 ms timer lateness over %zu ticks: p50 %.1f ms, p99 %.1f ms, max %.1f ms\n", lateness.size(), at(0.5),
                at(0.99), lateness.empty() ? 0.0 : lateness.back());
    std::fflush(stdout);
    std::_Exit(0);
}
