#include "App/AppModel/VeltoraAppModel.h"

#include "App/AI/CompositeAISearchPlanner.h"
#include "App/AI/DefaultAISearchPlanner.h"
#include "App/AI/LocalAIPrivacy.h"
#include "App/AI/OllamaClient.h"
#include "App/AI/PlannerModelAvailability.h"
#include "App/Preview/QuickLookHTMLPreviewCache.h"
#include "App/Preview/WordPerfectPreviewCache.h"
#include "App/Search/SearchViewModel.h"
#include "App/Semantic/AppleEmbeddingProvider.h"
#include "App/Semantic/EmbeddingProviderResolver.h"
#include "App/Views/Throttle.h"
#include "Extractors/StandardExtractionRegistry.h"
#include "Indexing/FolderAccessManager.h"
#include "Indexing/IndexCoordinator.h"
#include "Model/AppPaths.h"
#include "Model/FileTypePreferences.h"
#include "Model/MaroviError.h"
#include "Model/VeltoraResources.h"
#include "Store/SQLiteIndexStore.h"
#include "Support/DebugConsole.h"
#include "Support/DebugLogFileWriter.h"
#include "Support/WallClock.h"
#include "Support/WithBackgroundWork.h"

#include <QDir>
#include <QFileInfo>

namespace {

// A read-only connection, or null when it cannot be opened; the caller falls back.
std::shared_ptr<SQLiteIndexStore> openReadOnly(const QString &databasePath)
{
    try {
        return std::make_shared<SQLiteIndexStore>(databasePath, true);
    } catch (const std::exception &) {
        return nullptr;
    }
}

}

// The resources are compiled into the executable, so the check is for the icon the windows
// show, under the name the build gives it; a build without it is a broken build.
QCoro::Task<std::unique_ptr<VeltoraAppModel>> VeltoraAppModel::makeLive(AppPreferences &preferences)
{
    if (!VeltoraResources::contains(QStringLiteral("AppIcon"), QStringLiteral("svg")))
        throw MaroviError(QStringLiteral("Marovi's resource bundle is missing. Rebuild or reinstall the application."));
    const QString databasePath = AppPaths::databaseURL();
    // Opening may migrate, recover or rebuild the database: never on the main thread. The
    // restore runs there too, on the connection's own lock, before anything else can use it.
    auto opening = withBackgroundWork([databasePath] {
        auto store = std::make_shared<SQLiteIndexStore>(databasePath, false);
        store->restoreRecoveryConfiguration();
        return store;
    });
    std::shared_ptr<SQLiteIndexStore> store = co_await opening;
    ExtractionRegistry fullRegistry = StandardExtractionRegistry::make(true);
    auto fileTypePreferences = std::make_unique<FileTypePreferences>(preferences);
    co_return std::make_unique<VeltoraAppModel>(std::move(store), std::move(fullRegistry),
                                                std::move(fileTypePreferences), preferences);
}

VeltoraAppModel::VeltoraAppModel(std::shared_ptr<SQLiteIndexStore> store, ExtractionRegistry fullRegistry,
                                 std::unique_ptr<FileTypePreferences> fileTypePreferences,
                                 AppPreferences &preferences, QObject *parent)
    : VeltoraAppModel(std::move(store), std::move(fullRegistry), std::move(fileTypePreferences), preferences,
                      // The embedding model is a setting like every other: read where this
                      // model reads its settings, not from the process's default store.
                      std::make_shared<EmbeddingProviderResolver>(preferences,
                                                                  [] { return AppleEmbeddingProvider::make(); }),
                      {}, parent)
{
}

VeltoraAppModel::VeltoraAppModel(std::shared_ptr<SQLiteIndexStore> store, ExtractionRegistry fullRegistry,
                                 std::unique_ptr<FileTypePreferences> fileTypePreferences,
                                 AppPreferences &preferences,
                                 std::shared_ptr<EmbeddingProviderResolver> embeddingProviderResolver,
                                 Throttle::Sleep bindingSleep, QObject *parent)
    : QObject(parent)
    , m_preferences(preferences)
    , m_fileTypePreferences(std::move(fileTypePreferences))
    , m_embeddingProviderResolver(std::move(embeddingProviderResolver))
    , m_store(std::move(store))
    , m_fullRegistry(std::move(fullRegistry))
{
    // The console writes "--- session started ---" to the log file at once, past the
    // persistence setting, and never lists it among its entries.
    const QString logsFolder = QDir(QFileInfo(m_store->databaseURL()).path()).filePath(QStringLiteral("logs"));
    m_debugConsole = std::make_unique<DebugConsole>(
        std::make_shared<DebugLogFileWriter>(logsFolder, logRotationLimitBytes), m_preferences);
    if (const QString notice = m_store->dataFolderLockNotice(); !notice.isEmpty())
        m_debugConsole->log(notice, DebugLogLevel::warning);

    const ExtractionRegistry enabledRegistry = m_fullRegistry.filtering(m_fileTypePreferences->enabledExtensions());
    FolderAccessManager *folderAccess = AppPaths::isSandboxed() ? &FolderAccessManager::shared() : nullptr;
    m_coordinator = std::make_unique<IndexCoordinator>(m_store, enabledRegistry, m_fullRegistry, m_debugConsole.get(),
                                                       m_preferences, std::nullopt, IndexCoordinator::OnlineOnlyTest {},
                                                       folderAccess);

    m_searchReadStore = openReadOnly(m_store->databaseURL());
    if (!m_searchReadStore) {
        m_searchReadStore = m_store;
        m_debugConsole->log(QStringLiteral("Read-only search connection unavailable; search shares the write connection"),
                            DebugLogLevel::warning);
    }
    m_previewReadStore = openReadOnly(m_store->databaseURL());
    if (!m_previewReadStore)
        m_previewReadStore = m_searchReadStore;

    auto ollama = std::make_shared<OllamaClient>(LocalAIPrivacy::session());
    auto planner = DefaultAISearchPlanner::make(ollama, std::make_shared<PlannerModelAvailability>(ollama));
    m_search = std::make_unique<SearchViewModel>(m_searchReadStore, m_store, m_previewReadStore, m_debugConsole.get(),
                                                 m_preferences, 2000, SearchViewModel::Environment::standard(),
                                                 std::move(planner), &wallClockSeconds, m_embeddingProviderResolver);
    m_search->setEnabledFileTypes(m_fileTypePreferences->enabledExtensions());

    // A full reset forgets the formatted previews too: the Word and presentation
    // renderings, then the WordPerfect pages.
    addPreviewCacheClear([] { return QuickLookHTMLPreviewCache::wordDocuments().clear(); });
    addPreviewCacheClear([] { return QuickLookHTMLPreviewCache::presentations().clear(); });
    addPreviewCacheClear([] { return WordPerfectPreviewCache::shared().clear(); });

    bindNestedState(bindingSleep);
}

VeltoraAppModel::~VeltoraAppModel()
{
    // The bindings go first, so nothing they deliver reaches a model being torn down.
    m_throttles.clear();
    disconnect(m_coordinator.get(), nullptr, this, nullptr);
    disconnect(m_fileTypePreferences.get(), nullptr, this, nullptr);
}

void VeltoraAppModel::setCachedMailCount(qint64 count)
{
    if (m_cachedMailCount == count)
        return;
    m_cachedMailCount = count;
    emit cachedMailCountChanged(count);
}
