/*
 * Registers states of the full preview pane. One is an empty pane; the others show a text lease
 * written into the fixture's data directory, at a wide and a narrow size. Every state comes in
 * light and dark. With a result, pane() writes the file, sets the query and highlight terms on the
 * view and the find query on the model, and hands the view the result. It then loads the model
 * through a coroutine whose callbacks return fixed text, notes and coverage and the result's own
 * stamp. Once the load and the viewer's find have ended, it steps to the next match.
 */
#include "UiTour/TourWindow.h"
#include "UiTour/UiTour.h"
#include "UiTour/UiTourFixture.h"

#include "App/Preview/FileMetadataStore.h"
#include "App/Preview/PreviewPaneModel.h"
#include "App/Preview/PreviewPaneView.h"
#include "App/Preview/SearchableTextPreview.h"

#include <QDir>
#include <QFile>
#include <QTest>
#include <QVBoxLayout>

namespace {

// Built once during static initialisation: a title followed by the same paragraph 30 times, so
// "lease" and "notice" occur many times over.
const QString leaseText = [] {
    QString text = QStringLiteral("RESIDENTIAL LEASE AGREEMENT\n\n");
    const QString paragraph = QStringLiteral(
        "The Tenant shall pay the rent on the first day of each month. A late payment incurs a fee of five "
        "percent of the monthly rent. The Landlord may end this lease with sixty days' notice; the Tenant may "
        "renew the lease for a further term by notice in writing before the term ends.\n\n");
    for (int i = 0; i < 30; ++i)
        text += paragraph;
    return text;
}();

QCoro::Task<QString> leaseOf(SearchResult)
{
    co_return leaseText;
}

QCoro::Task<std::optional<double>> stampOf(SearchResult result)
{
    // The stamp is the result's own modification time.
    co_return result.modifiedAt;
}

QCoro::Task<std::optional<QString>> notesOf(SearchResult)
{
    co_return QStringLiteral("Text read from the document's own text layer.");
}

QCoro::Task<IndexedPagePreview> coverageOf(SearchResult)
{
    co_return IndexedPagePreview {std::nullopt, QStringLiteral("All 3 pages are searchable."), std::nullopt};
}

QCoro::Task<void> loadLease(PreviewPaneModel *model, FileMetadataStore *store, SearchResult result,
                            std::shared_ptr<bool> loaded)
{
    // nullptr is passed in the mail callback's place.
    co_await model->loadPreview(result, store, leaseOf, nullptr, stampOf, notesOf, coverageOf);
    *loaded = true;
}

// A window holding the pane as the main window's right-hand column, with the model and
// metadata store the main window would own.
std::unique_ptr<QWidget> pane(const UiTourContext &context, const QString &appearance, QSize size, bool withResult)
{
    context.setLook(QStringLiteral("atlas"), appearance);
    auto window = std::make_unique<TourWindow>(QStringLiteral("Preview"), size, VeltoraColors::canvasBackground);
    // The store is given only a parent, unlike the header states, which pass it a metadata
    // function.
    auto *store = new FileMetadataStore(window.get());
    auto *model = new PreviewPaneModel(&context.console, window.get());
    auto *view = new PreviewPaneView(model, &context.console);
    auto *layout = new QVBoxLayout(window.get());
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(view);
    // Without a result the pane is returned as soon as it is laid out; this is the empty state.
    if (!withResult)
        return window;

    const QString path = QDir(context.fixture.dataDirectory).filePath(QStringLiteral("Residential lease 2024.txt"));
    QFile file(path);
    // WriteOnly truncates, so each build replaces any earlier copy of the file.
    if (file.open(QIODevice::WriteOnly))
        file.write(leaseText.toUtf8());
    file.close();
    SearchResult result;
    result.id = 1;
    result.path = path;
    result.fileName = QStringLiteral("Residential lease 2024.txt");
    result.fileType = QStringLiteral("txt");
    // The size is the UTF-8 byte count, matching the bytes written, not the character count.
    result.size = leaseText.toUtf8().size();
    result.modifiedAt = 1'717'243'200;
    result.snippet = QStringLiteral("The Landlord may end this lease with sixty days' notice; the Tenant may renew "
                                    "the lease for a further term by notice in writing before the term ends.");
    const QString query = QStringLiteral("lease notice");
    // The query, highlight terms and find query are all set before the view receives the result
    // and before the load starts.
    view->setSearchQuery(query);
    view->setHighlightTerms({QStringLiteral("lease"), QStringLiteral("notice"), QStringLiteral("tenant")});
    model->syncFindQuery(QStringLiteral("lease"), true);
    view->setResult(result);
    auto loaded = std::make_shared<bool>(false);
    QCoro::Task<void> load = loadLease(model, store, result, loaded);
    if (!QTest::qWaitFor([loaded] { return *loaded; }, 60'000))
        qWarning("The preview pane's load did not end within a minute.");
    // Only a text viewer is waited on; for any other viewer the cast yields null and the wait is
    // skipped.
    auto *viewer = qobject_cast<SearchableTextPreview *>(view->viewer());
    if (viewer && !QTest::qWaitFor([viewer] { return !viewer->isSearching(); }, 60'000))
        qWarning("The preview pane's find did not end within a minute.");
    // Steps once to the next match, after the load and find have ended.
    model->navigate(PreviewNavigationAction::next);
    return window;
}

}

void registerPreviewPaneStates(UiTour &tour)
{
    for (const QString &appearance : {QStringLiteral("light"), QStringLiteral("dark")}) {
        tour.add(QStringLiteral("preview-pane"), QStringLiteral("empty-") + appearance,
                 [appearance](const UiTourContext &context) {
                     return pane(context, appearance, QSize(520, 720), false);
                 });
        tour.add(QStringLiteral("preview-pane"), QStringLiteral("text-wide-") + appearance,
                 [appearance](const UiTourContext &context) {
                     return pane(context, appearance, QSize(820, 760), true);
                 });
        tour.add(QStringLiteral("preview-pane"), QStringLiteral("text-narrow-") + appearance,
                 [appearance](const UiTourContext &context) {
                     return pane(context, appearance, QSize(380, 760), true);
                 });
    }
}
