/*
 * Registers the duplicate-locations sheet in light and dark twice: once over the shared fixture
 * index and its identical digest, once over a separate index holding 250 copies. Both states build
 * the sheet the same way. A search model is made over two stores opened on the given database
 * file. Then comes a view keyed by a digest and the pdf type. The model is reparented under the
 * view, so the tour owns a single widget.
 */
#include "UiTour/UiTour.h"
#include "UiTour/UiTourFixture.h"

#include "App/Search/SearchViewModel.h"
#include "App/Views/Duplicates/DuplicateLocationsView.h"
#include "Model/IndexPersistenceOperation.h"
#include "Model/IndexedDocumentMutation.h"
#include "Model/VerifiedFileContent.h"
#include "Store/SQLiteIndexStore.h"

#include <QDir>
#include <QFile>

namespace {

// Used by both the index builder and the sheet, so the sheet's key matches the digest that every
// record here is stored with.
const QString manyCopiesDigest = QStringLiteral("2f1d8c0b9a7e6d5c4b3a29181706f5e4d3c2b1a09f8e7d6c5b4a392817060504");

// An index of its own holding 250 verified copies of one file, written through the store's
// persistence batches.
QString indexWithManyCopies(const UiTourFixture &fixture)
{
    const QString path = QDir(fixture.dataDirectory).filePath(QStringLiteral("copies.sqlite3"));
    // Built once per data directory: the light and dark states both reach this point, and the
    // second reuses the first one's file.
    if (QFile::exists(path))
        return path;
    SQLiteIndexStore store(path, false);
    QList<IndexPersistenceOperation> batch;
    // Each copy gets its own path (Laptop 1 to Laptop 250) and its own fingerprint (copy-0 to
    // copy-249). They all share one digest, so all 250 fall into one duplicate group.
    for (int copy = 0; copy < 250; ++copy) {
        IndexedDocumentMutation mutation;
        DocumentRecord &document = mutation.document;
        document.rootPath = fixture.rootPath;
        document.path = fixture.rootPath + QStringLiteral("/Backups/Laptop %1/Scanned contract.pdf").arg(copy + 1);
        document.fileName = QStringLiteral("Scanned contract.pdf");
        document.fileType = QStringLiteral("PDF");
        document.size = 48'000;
        document.modifiedAt = 1'700'000'000;
        document.fingerprint = QStringLiteral("copy-%1").arg(copy);
        document.parserVersion = QStringLiteral("pdf-v1");
        document.lastIndexedAt = 1'700'000'000;
        document.lastSeenAt = 1'700'000'000;
        mutation.text = QStringLiteral("Scanned contract.");
        VerifiedFileContent content;
        content.digest = manyCopiesDigest;
        // The verified revision repeats the document's own size and modification time, so it
        // matches the record: 48000 and the same seconds value.
        content.revision.file.size = document.size;
        content.revision.file.modifiedSeconds = qint64(document.modifiedAt);
        mutation.verifiedContent = content;
        batch.append(IndexPersistenceOperation::upsert(std::move(mutation)));
    }
    // All 250 upserts reach the store in one apply call. The store closes when it leaves scope at
    // the end of the function.
    store.apply(batch);
    return path;
}

// The sheet over a search model of its own, which goes with it.
std::unique_ptr<QWidget> sheet(const UiTourContext &context, const QString &appearance, const QString &databasePath,
                               const QString &digest)
{
    context.setLook(QStringLiteral("atlas"), appearance);
    // The model gets two separate store instances on the same file. The console and preferences
    // come from the tour context.
    auto *search = new SearchViewModel(std::make_shared<SQLiteIndexStore>(databasePath, true), nullptr,
                                       std::make_shared<SQLiteIndexStore>(databasePath, true), &context.console,
                                       context.preferences);
    auto view = std::make_unique<DuplicateLocationsView>(DuplicateGroupKey {digest, QStringLiteral("pdf")}, search);
    // The view is built first so it can be the parent. After this line the model is deleted
    // together with the view.
    search->setParent(view.get());
    return view;
}

}

void registerDuplicateLocationsStates(UiTour &tour)
{
    for (const QString &appearance : {QStringLiteral("light"), QStringLiteral("dark")}) {
        tour.add(QStringLiteral("identical-locations"), QStringLiteral("3-copies-") + appearance,
                 [appearance](const UiTourContext &context) {
                     return sheet(context, appearance, context.fixture.databasePath, context.fixture.identicalDigest);
                 });
        tour.add(QStringLiteral("identical-locations"), QStringLiteral("250-copies-") + appearance,
                 [appearance](const UiTourContext &context) {
                     return sheet(context, appearance, indexWithManyCopies(context.fixture), manyCopiesDigest);
                 });
    }
}
