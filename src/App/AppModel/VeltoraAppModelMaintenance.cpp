#include "App/AppModel/VeltoraAppModel.h"

#include "App/AI/EmbeddingProviding.h"
#include "App/Search/SearchViewModel.h"
#include "App/Semantic/EmbeddingProviderResolver.h"
#include "Indexing/IndexCoordinator.h"
#include "Model/MaroviError.h"
#include "Model/PosixError.h"
#include "Store/SQLiteIndexStore.h"
#include "Support/DebugConsole.h"
#include "Support/WithBackgroundWork.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Deletes the database's own side files in its folder: its backups, the files it was moved
// aside to, and the extraction-attempt journal. The folder may be anywhere
// (VELTORA_DATA_DIR), so a name must begin with the database's own name, and only files
// and links go: never a folder, never the folder-permission manager's kept copy, never
// another database's backups. Throws PosixError for a listing or a deletion that fails;
// entries not yet reached stay.
void deleteDatabaseSideFiles(const QString &databasePath)
{
    const QFileInfo database(databasePath);
    const QByteArray folder = QFile::encodeName(database.absolutePath());
    const QByteArray name = QFile::encodeName(database.fileName());
    const QByteArray backupPrefix = name + ".backup-";
    const QByteArray journal = name + ".extraction-attempts.json";

    DIR *listing = ::opendir(folder.constData());
    if (!listing)
        throw PosixError::fromErrno(errno);
    std::vector<QByteArray> doomed;
    errno = 0;
    while (const dirent *entry = ::readdir(listing)) {
        const QByteArray entryName(entry->d_name);
        const bool movedAside = entryName.startsWith(name) && entryName.contains(".corrupt-");
        if (entryName.startsWith(backupPrefix) || movedAside || entryName == journal)
            doomed.push_back(entryName);
        errno = 0;
    }
    const int listingError = errno;
    ::closedir(listing);
    if (listingError != 0)
        throw PosixError::fromErrno(listingError);

    for (const QByteArray &entryName : doomed) {
        const QByteArray path = folder + '/' + entryName;
        struct stat status {};
        if (::lstat(path.constData(), &status) != 0) {
            if (errno == ENOENT)
                continue;
            throw PosixError::fromErrno(errno);
        }
        if (!S_ISREG(status.st_mode) && !S_ISLNK(status.st_mode))
            continue;
        if (::unlink(path.constData()) != 0 && errno != ENOENT)
            throw PosixError::fromErrno(errno);
    }
}

}

// A full reset goes on after the index itself: the retired mail, the preview caches, the
// personal search data, the console and the side files. Whatever step fails, the index is
// already empty by then, so the search that shows it empty always follows before the
// failure is passed on.
QCoro::Task<void> VeltoraAppModel::resetDatabase(bool keepingIndexedLocations)
{
    QPointer<VeltoraAppModel> self(this);
    co_await m_coordinator->resetDatabase(keepingIndexedLocations);
    if (!self)
        co_return;
    co_await reopenReadStores();
    if (!self)
        co_return;
    if (keepingIndexedLocations) {
        m_search->scheduleSearch(QStringLiteral("database-reset"));
        co_return;
    }
    std::exception_ptr failure;
    try {
        co_await clearEverythingButTheIndex();
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self)
        co_return;
    m_search->scheduleSearch(QStringLiteral("database-reset"));
    if (failure)
        std::rethrow_exception(failure);
}

// A reset that found the database damaged moved its file aside and made a new one at the
// path; the read-only connections would go on reading the damaged copy. One that cannot
// open the new file stays closed, so searches fail visibly instead.
QCoro::Task<void> VeltoraAppModel::reopenReadStores()
{
    QPointer<VeltoraAppModel> self(this);
    for (const std::shared_ptr<SQLiteIndexStore> &store : {m_searchReadStore, m_previewReadStore}) {
        try {
            auto reopening = withBackgroundWork([store] { store->reopenIfReplaced(); });
            co_await reopening;
        } catch (const std::exception &error) {
            if (self)
                m_debugConsole->log(QStringLiteral("A read-only connection could not open the new database: ")
                                        + errorDescription(error),
                                    DebugLogLevel::warning);
        }
        if (!self)
            co_return;
    }
}

QCoro::Task<void> VeltoraAppModel::clearEverythingButTheIndex()
{
    QPointer<VeltoraAppModel> self(this);
    co_await removeRetiredMailCredentials();
    if (!self)
        co_return;
    const std::shared_ptr<SQLiteIndexStore> store = m_store;
    auto mailRemoval = withBackgroundWork([store] { store->removeRetiredMail(); });
    co_await mailRemoval;
    if (!self)
        co_return;
    setCachedMailCount(0);
    const std::vector<CacheClear> cacheClears = m_previewCacheClears;
    for (const CacheClear &clear : cacheClears) {
        co_await clear();
        if (!self)
            co_return;
    }
    m_search->clearPersonalSearchData();
    m_debugConsole->clear();
    const QString databasePath = m_store->databaseURL();
    auto sideFiles = withBackgroundWork([databasePath] { deleteDatabaseSideFiles(databasePath); });
    co_await sideFiles;
}

// The locations come from the store in the visit that writes the request, not from the
// coordinator's published list: that is empty until the coordinator has loaded, and a
// request written from it would restore nothing.
QCoro::Task<void> VeltoraAppModel::prepareIndexFileRebuild()
{
    const std::shared_ptr<SQLiteIndexStore> store = m_store;
    auto request = withBackgroundWork([store] { store->requestFileRebuildOfStoredLocations(); });
    co_await request;
}

QCoro::Task<std::optional<QString>> VeltoraAppModel::embeddingProviderIdentifier()
{
    const std::shared_ptr<EmbeddingProviderResolver> resolver = m_embeddingProviderResolver;
    const std::shared_ptr<EmbeddingProviding> provider = co_await resolver->currentProvider(CancellationToken());
    if (!provider)
        co_return std::nullopt;
    co_return provider->identifier();
}

QCoro::Task<std::optional<QString>> VeltoraAppModel::refreshEmbeddingProvider()
{
    const std::shared_ptr<EmbeddingProviderResolver> resolver = m_embeddingProviderResolver;
    resolver->invalidate();
    const std::shared_ptr<EmbeddingProviding> provider = co_await resolver->currentProvider(CancellationToken());
    if (!provider)
        co_return std::nullopt;
    co_return provider->identifier();
}

QCoro::Task<void> VeltoraAppModel::removeCachedMail()
{
    QPointer<VeltoraAppModel> self(this);
    co_await removeRetiredMailCredentials();
    if (!self)
        co_return;
    const std::shared_ptr<SQLiteIndexStore> store = m_store;
    auto removal = withBackgroundWork([store] { store->removeRetiredMail(); });
    co_await removal;
    if (!self)
        co_return;
    co_await refreshCachedMailCount();
    if (!self)
        co_return;
    m_search->scheduleSearch(QStringLiteral("cached-mail-removed"));
}

void VeltoraAppModel::addPreviewCacheClear(CacheClear clear)
{
    m_previewCacheClears.push_back(std::move(clear));
}

void VeltoraAppModel::setKeyringDeletion(RetiredMailCredentials::KeyringDeletion deletion)
{
    m_keyringDeletion = std::move(deletion);
}
