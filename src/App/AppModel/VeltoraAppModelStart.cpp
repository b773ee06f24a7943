/*
 * Runs the application model's launch sequence and the chores it sets off: the first search, the
 * cached mail count, removal of retired mail credentials, and semantic maintenance, which logs the
 * embedding provider and prunes orphaned embeddings. Each coroutine holds a QPointer to the model
 * and checks it after every co_await, because the model may be destroyed while a step is
 * suspended. Store and resolver work goes to withBackgroundWork with shared_ptr copies captured by
 * value, so the lambdas never reach through the model. A failed count or clean-up is absorbed, and
 * a failed credential removal is only logged.
 */
#include "App/AppModel/VeltoraAppModel.h"

#include "App/AI/EmbeddingProviding.h"
#include "App/Search/SearchViewModel.h"
#include "App/Semantic/EmbeddingProviderResolver.h"
#include "App/Views/DetachedTask.h"
#include "Indexing/IndexCoordinator.h"
#include "Model/AppPaths.h"
#include "Model/MaroviError.h"
#include "Store/SQLiteIndexStore.h"
#include "Support/CancellationError.h"
#include "Support/DebugConsole.h"
#include "Support/EventLoopYield.h"
#include "Support/WithBackgroundWork.h"

// The first search goes out before the coordinator loads, so the window fills from the
// index as it stands; only the sandboxed build, whose folders need their permissions back
// first, loads before searching.
QCoro::Task<void> VeltoraAppModel::start()
{
    // Guards every resumption below: if the model is gone after a suspension, the coroutine ends
    // without touching members.
    QPointer<VeltoraAppModel> self(this);
    m_debugConsole->log(QStringLiteral("Launching ") + AppPaths::displayName(), DebugLogLevel::info);
    if (AppPaths::isSandboxed()) {
        co_await m_coordinator->load();
        if (!self)
            co_return;
    }
    m_search->scheduleSearch(QStringLiteral("app-start"));
    // Maintenance runs detached, so start() does not wait for the provider lookup or the clean-up.
    startSemanticMaintenance();
    co_await refreshCachedMailCount();
    if (!self)
        co_return;
    try {
        // Any std::exception from the background removal ends up in the handler below and is
        // logged as a warning, and launch goes on to the coordinator load.
        co_await removeRetiredMailCredentials();
    } catch (const std::exception &error) {
        if (!self)
            co_return;
        m_debugConsole->log(QStringLiteral("Could not remove old mail credentials: ") + errorDescription(error),
                            DebugLogLevel::warning);
    }
    if (!self)
        co_return;
    if (!AppPaths::isSandboxed())
        co_await m_coordinator->load();
}

QCoro::Task<void> VeltoraAppModel::refreshCachedMailCount()
{
    QPointer<VeltoraAppModel> self(this);
    // The shared_ptr copy keeps the store alive for the background lambda even if the model goes
    // away meanwhile.
    const std::shared_ptr<SQLiteIndexStore> store = m_store;
    qint64 count = 0;
    try {
        auto counting = withBackgroundWork([store] { return store->mailMessageCount(); });
        count = co_await counting;
    } catch (const std::exception &) {
        // A count that cannot be taken shows as none.
        count = 0;
    }
    // The count is published only to a live model.
    if (self)
        setCachedMailCount(count);
}

QCoro::Task<void> VeltoraAppModel::removeRetiredMailCredentials()
{
    AppPreferences *preferences = &m_preferences;
    auto removal = withBackgroundWork([preferences, deletion = m_keyringDeletion] {
        RetiredMailCredentials::remove(*preferences, AppPaths::keychainService(), deletion);
    });
    co_await removal;
}

void VeltoraAppModel::startSemanticMaintenance()
{
    runDetached(runSemanticMaintenance(QPointer<VeltoraAppModel>(this)), "Semantic maintenance");
}

QCoro::Task<void> VeltoraAppModel::runSemanticMaintenance(QPointer<VeltoraAppModel> self)
{
    // The rest waits for a turn of the event loop, so the launch continues first; the model is
    // checked afterwards because it can close in that gap.
    co_await yieldToEventLoop();
    if (!self)
        co_return;
    const std::shared_ptr<EmbeddingProviderResolver> resolver = self->m_embeddingProviderResolver;
    // A null provider means none is available, and it is logged as a warning rather than treated
    // as an error.
    const std::shared_ptr<EmbeddingProviding> provider = co_await resolver->currentProvider(CancellationToken());
    if (!self)
        co_return;
    if (provider)
        self->m_debugConsole->log(QStringLiteral("Semantic re-ranking provider: ") + provider->identifier(),
                                  DebugLogLevel::info);
    else
        self->m_debugConsole->log(QStringLiteral("Semantic re-ranking unavailable — install Ollama and pull an "
                                                 "embedding model (e.g. nomic-embed-text)"),
                                  DebugLogLevel::warning);

    const std::shared_ptr<SQLiteIndexStore> store = self->m_store;
    qint64 removed = 0;
    try {
        auto cleaning = withBackgroundWork([store] { return store->deleteOrphanedEmbeddings(); });
        removed = co_await cleaning;
    } catch (const std::exception &) {
        // The clean-up comes again at the next launch; nothing waits on it.
        co_return;
    }
    // Nothing is logged when no embeddings were removed; 1 gives "Removed 1 orphaned cached
    // embedding" and 3 gives "Removed 3 orphaned cached embeddings".
    if (!self || removed <= 0)
        co_return;
    self->m_debugConsole->log(QStringLiteral("Removed ") + QString::number(removed)
                                  + QStringLiteral(" orphaned cached embedding")
                                  + (removed == 1 ? QString() : QStringLiteral("s")),
                              DebugLogLevel::info);
}
