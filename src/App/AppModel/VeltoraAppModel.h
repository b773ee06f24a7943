#pragma once

#include "App/Views/Throttle.h"
#include "Extractors/ExtractionRegistry.h"
#include "Mail/RetiredMailCredentials.h"

#include <qcoro/qcorotask.h>

#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

class AppPreferences;
class DebugConsole;
class EmbeddingProviderResolver;
class FileTypePreferences;
class IndexCoordinator;
class SQLiteIndexStore;
class SearchViewModel;

// The composition root of the application: built once per launch by VeltoraStartup, it
// creates, owns and wires every long-lived model the windows use. makeLive() does what may
// fail or block; the constructor never fails and leaves everything idle (no scan, search,
// resolution or request) until start().
//
// Three connections to the one database: `store` (write; shared with the coordinator and
// the search model's writes), `searchReadStore` and `previewReadStore` (read-only). A
// read-only connection that cannot be opened falls back: search to the write connection
// (with a warning in the console), preview to the search connection.
//
// Lives on the main thread. The bindings and the maintenance task hold the model weakly
// (a guard on its lifetime), so they never keep it alive or touch it once it is gone.
class VeltoraAppModel final : public QObject {
    Q_OBJECT
    Q_PROPERTY(qint64 cachedMailCount READ cachedMailCount NOTIFY cachedMailCountChanged)

public:
    // The intervals of the model bindings.
    static constexpr std::chrono::milliseconds coordinatorChangeThrottle {200};
    static constexpr std::chrono::milliseconds versionThrottle {2000};
    // The console's size bound and the log file's rotation limit.
    static constexpr qint64 logRotationLimitBytes = 5'000'000;

    // Checks the resource bundle, opens the write connection off the main thread, restores
    // a waiting recovery configuration and builds the model. Its error is a sentence for
    // the person (MaroviError). preferences outlives the model.
    static QCoro::Task<std::unique_ptr<VeltoraAppModel>> makeLive(AppPreferences &preferences);

    VeltoraAppModel(std::shared_ptr<SQLiteIndexStore> store, ExtractionRegistry fullRegistry,
                    std::unique_ptr<FileTypePreferences> fileTypePreferences, AppPreferences &preferences,
                    QObject *parent = nullptr);
    // The same with the embedding provider resolver given, where the application's own
    // (over preferences, with the built-in embedding) is not wanted, and the clock of the
    // bindings' throttles (by default real, cancellable sleeps).
    VeltoraAppModel(std::shared_ptr<SQLiteIndexStore> store, ExtractionRegistry fullRegistry,
                    std::unique_ptr<FileTypePreferences> fileTypePreferences, AppPreferences &preferences,
                    std::shared_ptr<EmbeddingProviderResolver> embeddingProviderResolver,
                    Throttle::Sleep bindingSleep = {}, QObject *parent = nullptr);
    ~VeltoraAppModel() override;

    IndexCoordinator &coordinator() const { return *m_coordinator; }
    SearchViewModel &search() const { return *m_search; }
    DebugConsole &debugConsole() const { return *m_debugConsole; }
    FileTypePreferences &fileTypePreferences() const { return *m_fileTypePreferences; }
    const std::shared_ptr<EmbeddingProviderResolver> &embeddingProviderResolver() const
    {
        return m_embeddingProviderResolver;
    }
    const std::shared_ptr<SQLiteIndexStore> &store() const { return m_store; }
    const std::shared_ptr<SQLiteIndexStore> &searchReadStore() const { return m_searchReadStore; }
    const std::shared_ptr<SQLiteIndexStore> &previewReadStore() const { return m_previewReadStore; }
    const ExtractionRegistry &fullRegistry() const { return m_fullRegistry; }
    AppPreferences &preferences() const { return m_preferences; }
    qint64 cachedMailCount() const { return m_cachedMailCount; }

    // ---- Start and maintenance (VeltoraAppModelStart.cpp, VeltoraAppModelMaintenance.cpp) --

    // Begins the work: the first search, the mail count, the old credentials' removal, the
    // coordinator's load and the semantic maintenance task. Does not fail.
    QCoro::Task<void> start();
    QCoro::Task<void> refreshCachedMailCount();
    // Throws the first failing step's error; steps already done stay done.
    QCoro::Task<void> resetDatabase(bool keepingIndexedLocations);
    // Writes the rebuild request the write connection consumes at the next launch.
    QCoro::Task<void> prepareIndexFileRebuild();
    QCoro::Task<std::optional<QString>> embeddingProviderIdentifier();
    QCoro::Task<std::optional<QString>> refreshEmbeddingProvider();
    QCoro::Task<void> removeCachedMail();

    // A cache of rendered previews that a full reset empties, awaited in the order added
    // after the retired mail is gone; its failure ends the reset like any other step.
    using CacheClear = std::function<QCoro::Task<void>()>;
    void addPreviewCacheClear(CacheClear clear);
    // Where the retired mail's keyring items are deleted; the session's Secret Service
    // unless replaced.
    void setKeyringDeletion(RetiredMailCredentials::KeyringDeletion deletion);

signals:
    // Sent when the coordinator (at most every 200 ms) or the file-type preferences change,
    // so views that show them redraw.
    void changed();
    void cachedMailCountChanged(qint64 count);

private:
    // The five model bindings (VeltoraAppModelBindings.cpp).
    void bindNestedState(const Throttle::Sleep &sleep);
    void applyEnabledGroups(const QSet<QString> &groups);
    void setCachedMailCount(qint64 count);
    // The maintenance task of start(): logs the embedding provider, then removes the cached
    // embeddings of documents that are gone.
    void startSemanticMaintenance();
    static QCoro::Task<void> runSemanticMaintenance(QPointer<VeltoraAppModel> self);
    // The retired mail's keyring items and settings keys, in background work (libsecret blocks).
    QCoro::Task<void> removeRetiredMailCredentials();
    // The steps of a full reset after the index itself was reset.
    QCoro::Task<void> clearEverythingButTheIndex();
    QCoro::Task<void> reopenReadStores();

    AppPreferences &m_preferences;
    std::unique_ptr<DebugConsole> m_debugConsole;
    std::unique_ptr<FileTypePreferences> m_fileTypePreferences;
    std::shared_ptr<EmbeddingProviderResolver> m_embeddingProviderResolver;
    std::shared_ptr<SQLiteIndexStore> m_store;
    std::shared_ptr<SQLiteIndexStore> m_searchReadStore;
    std::shared_ptr<SQLiteIndexStore> m_previewReadStore;
    ExtractionRegistry m_fullRegistry;
    std::unique_ptr<IndexCoordinator> m_coordinator;
    std::unique_ptr<SearchViewModel> m_search;
    qint64 m_cachedMailCount = 0;
    std::vector<CacheClear> m_previewCacheClears;
    RetiredMailCredentials::KeyringDeletion m_keyringDeletion = RetiredMailCredentials::deleteFromSecretService;

    // The bindings' state: the throttles, and the last values the version and group
    // subscriptions delivered (duplicates are removed before the throttle).
    std::vector<std::unique_ptr<Throttle>> m_throttles;
    std::optional<quint64> m_lastContentVersion;
    std::optional<quint64> m_lastDuplicateGroupsVersion;
    QSet<QString> m_lastEnabledGroups;
};
