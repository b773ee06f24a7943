/*
 * Registers the failed-files window in light and dark, at several sizes, over the fixture's index
 * or over an index file of its own. Each state opens a store on the database path and wraps it,
 * together with a retrier that does nothing, in a view model. That model is handed to the view,
 * and the view is what the tour receives.
 */
#include "UiTour/UiTour.h"
#include "UiTour/UiTourFixture.h"

#include "App/Views/FailedFiles/FailedFileRetrying.h"
#include "App/Views/FailedFiles/FailedFilesView.h"
#include "App/Views/FailedFiles/FailedFilesViewModel.h"
#include "Store/SQLiteIndexStore.h"

#include <QDir>

namespace {

// The tour shows the window; it retries nothing.
class NoRetries final : public FailedFileRetrying {
public:
    // Every retry answers at once with failure and a message, so a retry pressed during the tour
    // does no work.
    QCoro::Task<Result> retryFailedFile(QString) override
    {
        co_return Result {false, QStringLiteral("The tour retries no files."), {}};
    }
    // Nothing to refresh, so the coroutine ends at once.
    QCoro::Task<void> refreshHealth() override { co_return; }
};

std::unique_ptr<QWidget> failedFiles(const UiTourContext &context, const QString &appearance,
                                     const QString &databasePath, QSize size)
{
    context.setLook(QStringLiteral("atlas"), appearance);
    auto model = FailedFilesViewModel::create(std::make_shared<SQLiteIndexStore>(databasePath, false),
                                              std::make_shared<NoRetries>());
    // The model is handed to the view by move. The tour then holds only the view.
    auto window = std::make_unique<FailedFilesView>(std::move(model));
    window->resize(size);
    return window;
}

}

void registerFailedFilesStates(UiTour &tour)
{
    for (const QString &appearance : {QStringLiteral("light"), QStringLiteral("dark")}) {
        tour.add(QStringLiteral("failed-files"), QStringLiteral("rows-") + appearance,
                 [appearance](const UiTourContext &context) {
                     return failedFiles(context, appearance, context.fixture.databasePath, QSize(640, 520));
                 });
        tour.add(QStringLiteral("failed-files"), QStringLiteral("empty-") + appearance,
                 [appearance](const UiTourContext &context) {
                     // An index of its own, with nothing in it.
                     const QString empty = QDir(context.fixture.dataDirectory)
                                               .filePath(QStringLiteral("empty-") + appearance
                                                         + QStringLiteral(".sqlite3"));
                     // The file name carries the appearance, so light and dark each open a file of
                     // their own.
                     return failedFiles(context, appearance, empty, QSize(640, 520));
                 });
    }
    // At its smallest the window puts a row's buttons under its text; wide, beside it.
    for (const QString &appearance : {QStringLiteral("light"), QStringLiteral("dark")}) {
        // 580 by 400 is the narrow size and 1000 by 520 the wide one. The rows and empty states
        // sit between them at 640 by 520.
        tour.add(QStringLiteral("failed-files"), QStringLiteral("narrow-") + appearance,
                 [appearance](const UiTourContext &context) {
                     return failedFiles(context, appearance, context.fixture.databasePath, QSize(580, 400));
                 });
        tour.add(QStringLiteral("failed-files"), QStringLiteral("wide-") + appearance,
                 [appearance](const UiTourContext &context) {
                     return failedFiles(context, appearance, context.fixture.databasePath, QSize(1000, 520));
                 });
    }
}
