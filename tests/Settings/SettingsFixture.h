/*
 * Shared fixture for the settings tests: it builds the app model and the settings window on first
 * use, over a SQLite index in a temporary folder, and tears them down in an order that lets
 * background work finish. window() builds the model itself, and storeRoot writes straight to the
 * store before having the coordinator reload its roots. The folder dialog and keyring deletion are
 * replaced by lambdas driven by nextFolder, folderRequests and m_keyringFails, while
 * builtInIdentifier decides which embedding provider the resolver returns.
 */
#pragma once

#include "Common/TemporaryFolder.h"
#include "Support/AwaitInEventLoop.h"

#include "App/Search/SearchViewModel.h"
#include "App/AI/EmbeddingProviding.h"
#include "App/Semantic/EmbeddingProviderResolver.h"
#include "App/Settings/SettingsState.h"
#include "App/Settings/SettingsWindow.h"
#include "App/AppModel/VeltoraAppModel.h"
#include "Extractors/StandardExtractionRegistry.h"
#include "Indexing/IndexCoordinator.h"
#include "Model/AppPreferences.h"
#include "Model/FileTypePreferences.h"
#include "Model/IndexRoot.h"
#include "Model/MaroviError.h"
#include "Store/SQLiteIndexStore.h"
#include "Support/DebugConsole.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QLabel>
#include <QUuid>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

// Runs the event loop until the condition holds, for at most a minute.
inline bool waitUntil(const std::function<bool()> &condition)
{
    // Checks the condition before each pass, so a condition that already holds returns at once
    // without running the loop; each pass processes events for at most 10 ms.
    QElapsedTimer timer;
    timer.start();
    while (!condition()) {
        // The limit is 60,000 ms, the minute named above.
        if (timer.elapsed() > 60'000)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }
    return true;
}

// Stands in for the built-in embedding, which the settings only name.
class NamedEmbeddingProvider final : public EmbeddingProviding {
public:
    explicit NamedEmbeddingProvider(QString identifier)
        : m_identifier(std::move(identifier))
    {
    }

    QString identifier() const override { return m_identifier; }
    // Returns one vector of four values, each 0.5, per text, so the output has as many vectors as
    // there are inputs; the cancellation token is ignored.
    QCoro::Task<std::vector<std::vector<float>>> embed(QStringList texts, CancellationToken) override
    {
        co_return std::vector<std::vector<float>>(size_t(texts.size()), std::vector<float>(4, 0.5f));
    }

private:
    QString m_identifier;
};

// The settings window over the composition root as the application builds it, on an index
// in a temporary folder. No Ollama server answers (the endpoint is a closed loopback port),
// so the embedding provider is the built-in one the test names, or none; the retired
// mail's keyring is the test's own.
class SettingsFixture : public testing::Test {
protected:
    // Prepares the home folder, the store and the endpoint; the model and the window are built
    // later, on first use.
    void SetUp() override
    {
        // The canonical path of the temporary folder becomes home, and every path the tests build
        // starts from it.
        m_home = QDir(m_folder.path()).canonicalPath();
        // The data folder is made first because the database file is created inside it.
        QDir().mkpath(m_home + QStringLiteral("/data"));
        // The store opens the database now, so tests can upsert roots before any model exists.
        m_store = std::make_shared<SQLiteIndexStore>(databasePath(), false);
        // The endpoint is written before the model is built, so the model and the Search page read
        // this address.
        m_preferences.setString(QStringLiteral("veltora.ollamaEndpoint"), QStringLiteral("http://127.0.0.1:9"));
    }

    void TearDown() override
    {
        // The window is destroyed first, while the model it was built over still exists.
        m_window.reset();
        if (m_model) {
            const SearchViewModel &search = m_model->search();
            // Waits for scans and every kind of search work to end before the coordinator shuts
            // down; teardown goes on after the minute even if work remains.
            waitUntil([&] {
                return !m_model->coordinator().hasScanTask() && !m_model->coordinator().queuedFullScanReason()
                    && !search.isSearching() && !search.isRerankingByMeaning() && !search.isWarmingEmbeddings()
                    && !search.isSuggestingSpelling() && !search.isLookingUpDuplicates();
            });
            awaitInEventLoop(m_model->coordinator().shutdown());
        }
        // Called once before the model is released and once after.
        settleBackgroundWork();
        m_model.reset();
        settleBackgroundWork();
    }

    QString databasePath() const { return m_home + QStringLiteral("/data/veltora.sqlite3"); }

    // Builds the model once, with a resolver whose lambda reads builtInIdentifier at each call, so
    // tests can change it after construction.
    VeltoraAppModel &model()
    {
        if (!m_model) {
            auto resolver = std::make_shared<EmbeddingProviderResolver>(m_preferences, [this] {
                return builtInIdentifier ? std::make_shared<NamedEmbeddingProvider>(*builtInIdentifier)
                                         : std::shared_ptr<EmbeddingProviding>();
            });
            m_model = std::make_unique<VeltoraAppModel>(m_store, StandardExtractionRegistry::make(true),
                                                        std::make_unique<FileTypePreferences>(m_preferences),
                                                        m_preferences, resolver);
            // Keyring deletion does nothing unless m_keyringFails is set, in which case it throws
            // the error a failing reset reports.
            m_model->setKeyringDeletion([this](const QString &) {
                if (m_keyringFails)
                    throw MaroviError(QStringLiteral("The keyring is locked."));
            });
        }
        return *m_model;
    }

    IndexCoordinator &coordinator() { return model().coordinator(); }

    SettingsWindow &window()
    {
        if (!m_window) {
            m_window = std::make_unique<SettingsWindow>(model(), m_preferences);
            // Replaces the folder dialog: each request is recorded and answered with the current
            // nextFolder, an empty value acting as a cancel.
            m_window->setFolderChoice([this](QWidget *, QString prompt, std::optional<QString> message)
                                          -> QCoro::Task<std::optional<QString>> {
                folderRequests.append({prompt, message});
                const std::optional<QString> chosen = nextFolder;
                co_return chosen;
            });
            // Showing the window is what makes its pages lay out and refresh as they would for a
            // user.
            m_window->show();
        }
        return *m_window;
    }

    // Reaching the state builds the window when it does not exist yet.
    SettingsState &state() { return window().state(); }

    // A folder under the temporary home.
    QString makeFolder(const QString &name) const
    {
        // mkpath creates every missing level, so a name may contain slashes, as the long-path
        // test's does.
        QDir().mkpath(m_home + u'/' + name);
        return m_home + u'/' + name;
    }

    // Stores a location and lets the coordinator read it.
    IndexRoot storeRoot(const QString &path, IndexingMode mode = IndexingMode::folder,
                        std::optional<double> lastScanAt = std::nullopt)
    {
        // Each call makes a new id, so storing the same path twice gives two roots.
        IndexRoot root;
        root.id = QUuid::createUuid();
        root.path = path;
        root.mode = mode;
        root.lastScanAt = lastScanAt;
        m_store->upsertRoot(root);
        // The coordinator reads roots only on refresh, so the write is followed by an awaited
        // refresh before the root is returned.
        awaitInEventLoop(model().coordinator().refreshRoots());
        return root;
    }

    // Dereferences m_window, so calling it before window() is undefined.
    template<typename T>
    T *find(const QString &name) const
    {
        return m_window->findChild<T *>(name);
    }

    // Returns empty when the banner is missing or explicitly hidden; isHidden checks only the
    // banner's own flag, not its ancestors.
    QString bannerText() const
    {
        const QWidget *banner = find<QWidget>(QStringLiteral("settings.banner"));
        if (!banner || banner->isHidden())
            return {};
        return find<QLabel>(QStringLiteral("settings.banner.message"))->text();
    }

    // Reads the model's debug console, so the model must already have been built.
    QStringList logged(DebugLogLevel level) const
    {
        QStringList messages;
        for (const DebugLogEntry &entry : m_model->debugConsole().entries()) {
            if (entry.level == level)
                messages.append(entry.message);
        }
        return messages;
    }

    struct FolderRequest {
        QString prompt;
        std::optional<QString> message;
    };
    // Filled by the folder choice lambda, one entry per dialog request, and cleared only by the
    // tests.
    QList<FolderRequest> folderRequests;
    // The answer for the next folder request; it stays set until a test changes it, so every later
    // request gets the same answer.
    std::optional<QString> nextFolder;
    // The built-in embedding's identifier, or none when there is no built-in embedding.
    std::optional<QString> builtInIdentifier;

    TemporaryFolder m_folder;
    QString m_home;
    // Declared after m_folder because its initialiser uses that folder, and members are
    // initialised in declaration order.
    AppPreferences m_preferences {m_folder.filePath(QStringLiteral("settings.json"))};
    std::shared_ptr<SQLiteIndexStore> m_store;
    std::unique_ptr<VeltoraAppModel> m_model;
    // Declared last so it is destroyed first, before the model and the store.
    std::unique_ptr<SettingsWindow> m_window;
    // Read by the keyring lambda at each deletion, so tests can set it before each maintenance
    // run.
    bool m_keyringFails = false;
};
