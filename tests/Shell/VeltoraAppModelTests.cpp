/*
 * Tests the app model's composition root against a real SQLite index in a temporary folder. It
 * covers the fallback when read-only connections cannot open, what construction logs and binds,
 * what start() does and in what order, what each kind of reset clears, how the rebuild request is
 * written, and how removing cached mail depends on the keyring. The fixture builds the model
 * lazily on the first model() call, after a test has seeded the store. TearDown waits for scans
 * and search side tasks, shuts the coordinator down, and settles background work both before and
 * after destroying the model. Table tests call startOver() so that each case gets a fresh data
 * folder, and two live tests use the process's own database path instead.
 */
#include "Common/TemporaryFolder.h"
#include "Support/AwaitInEventLoop.h"

#include "App/Search/SearchViewModel.h"
#include "App/Semantic/EmbeddingProviderResolver.h"
#include "App/AppModel/VeltoraAppModel.h"
#include "Extractors/StandardExtractionRegistry.h"
#include "Indexing/IndexCoordinator.h"
#include "Model/AppPaths.h"
#include "Model/AppPreferences.h"
#include "Model/DocumentEmbedding.h"
#include "Model/FileTypeGroup.h"
#include "Model/FileTypePreferences.h"
#include "Model/IndexRoot.h"
#include "Model/MailAccount.h"
#include "Model/MailMessage.h"
#include "Model/MaroviError.h"
#include "Store/DocumentRowWriter.h"
#include "Store/FileDamage.h"
#include "Store/IndexRecoverySnapshot.h"
#include "Store/MailRowWriter.h"
#include "Store/DataFolderLock.h"
#include "Store/RawDatabase.h"
#include "Store/SQLiteConnection.h"
#include "Store/SQLiteIndexStore.h"
#include "Support/DebugConsole.h"
#include "Support/SleepFor.h"

#include <nlohmann/json.hpp>

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTest>
#include <QUuid>

#include <gtest/gtest.h>

#include <cerrno>
#include <memory>

namespace {

// Spins the event loop in 10 ms slices until the condition holds. It gives up after 60 seconds and
// returns whether the condition held.
bool waitUntil(const std::function<bool()> &condition)
{
    QElapsedTimer timer;
    timer.start();
    while (!condition()) {
        if (timer.elapsed() > 60'000)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }
    return true;
}

QByteArray contentsOf(const QString &path)
{
    QFile file(path);
    // A missing or unreadable file reads as empty, so callers can poll a file that may not exist
    // yet.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The test's keyring deletion throws this message while m_keyringFails is set, and tests compare
// console lines and caught errors against it.
const QString keyringFailure = QStringLiteral("The keyring is locked.");

// The composition root over a real index in a temporary folder. The embedding resolver
// finds no provider (no model set, no built-in embedding), and the retired mail's keyring
// is the test's: the session's Secret Service is not this test's to touch.
class VeltoraAppModelTest : public testing::Test {
protected:
    // The data folder is made first because the store opens its database file inside it. The model
    // is not built here but in model().
    void SetUp() override
    {
        QDir().mkpath(dataFolder());
        m_store = std::make_shared<SQLiteIndexStore>(databasePath(), false);
    }

    // Also called by startOver() and by table loops between cases, and by gtest after each test.
    // With no model built, it only settles background work.
    void TearDown() override
    {
        if (m_model) {
            // The search model's side tasks end before it goes, so that none is left suspended.
            const SearchViewModel &search = m_model->search();
            waitUntil([&] {
                return !m_model->coordinator().hasScanTask() && !search.isSearching() && !search.isRerankingByMeaning()
                    && !search.isWarmingEmbeddings() && !search.isSuggestingSpelling()
                    && !search.isLookingUpDuplicates();
            });
            // The coordinator is shut down only after scans and search side tasks have ended.
            awaitInEventLoop(m_model->coordinator().shutdown());
        }
        // Settles once while the model still exists and once after it is gone, so that work queued
        // in either state has returned before the next case or test.
        settleBackgroundWork();
        m_model.reset();
        settleBackgroundWork();
    }

    // Each case of a table starts over in a data folder of its own.
    void startOver()
    {
        TearDown();
        // The generation names the data folder, so case after case uses data-0, data-1 and so on,
        // each starting with an empty database. Earlier folders are left as they were.
        ++m_generation;
        SetUp();
    }
    QString dataFolder() const { return m_folder.filePath(QStringLiteral("data-%1").arg(m_generation)); }
    QString writeInData(const QString &name, const QByteArray &bytes) const
    {
        return m_folder.write(QStringLiteral("data-%1/").arg(m_generation) + name, bytes);
    }
    QString databasePath() const { return dataFolder() + QStringLiteral("/veltora.sqlite3"); }

    VeltoraAppModel &model()
    {
        // Built once, on first use, from whatever the test set up before. m_bindingSleep, the
        // store and the preferences must all be in place before this first call.
        if (!m_model) {
            // The resolver's factory returns an empty pointer, so no embedding provider is ever
            // found.
            auto resolver = std::make_shared<EmbeddingProviderResolver>(
                m_preferences, [] { return std::shared_ptr<EmbeddingProviding>(); });
            m_model = std::make_unique<VeltoraAppModel>(m_store, StandardExtractionRegistry::make(true),
                                                        std::make_unique<FileTypePreferences>(m_preferences),
                                                        m_preferences, resolver, m_bindingSleep);
            // Replaces the real keyring deletion. Each call is counted, and the call throws the
            // keyringFailure error while m_keyringFails is set.
            m_model->setKeyringDeletion([this](const QString &) {
                ++m_keyringDeletions;
                if (m_keyringFails)
                    throw MaroviError(keyringFailure);
            });
        }
        return *m_model;
    }

    // Returns the console messages in order, optionally only those at one level. The model must
    // already be built.
    QStringList logged(std::optional<DebugLogLevel> level = std::nullopt) const
    {
        QStringList messages;
        for (const DebugLogEntry &entry : m_model->debugConsole().entries()) {
            if (!level || entry.level == *level)
                messages.append(entry.message);
        }
        return messages;
    }

    // Stores one account and then count messages with distinct ids, whose receivedAt values rise
    // by one second per index. The messages go through a separate row writer on the database file,
    // not through m_store.
    void storeMailMessages(int count)
    {
        MailAccount account;
        account.id = QStringLiteral("account");
        account.emailAddress = QStringLiteral("lena@example.de");
        account.displayName = QStringLiteral("Lena");
        account.tenantId = QStringLiteral("tenant");
        m_store->upsertMailAccount(account);
        for (int index = 0; index < count; ++index) {
            MailMessage message;
            message.accountId = QStringLiteral("account");
            message.graphMessageId = QStringLiteral("message-%1").arg(index);
            message.subject = QStringLiteral("Lease renewal");
            message.senderAddress = QStringLiteral("jonas@example.de");
            message.bodyContent = QStringLiteral("The lease runs on.");
            message.receivedAt = 1'710'000'000 + index;
            MailRowWriter(databasePath()).insert(message);
        }
    }

    // Writes a folder root with a fresh id straight into the store. The coordinator does not know
    // about it until it loads.
    IndexRoot storeRoot(const QString &path)
    {
        IndexRoot root;
        root.id = QUuid::createUuid();
        root.path = path;
        root.mode = IndexingMode::folder;
        m_store->upsertRoot(root);
        return root;
    }

    TemporaryFolder m_folder;
    AppPreferences m_preferences {m_folder.filePath(QStringLiteral("settings.json"))};
    std::shared_ptr<SQLiteIndexStore> m_store;
    std::unique_ptr<VeltoraAppModel> m_model;
    // Handed to the model's bindings at construction. It stays empty unless a test sets it before
    // the first model() call.
    Throttle::Sleep m_bindingSleep;
    int m_generation = 0;
    int m_keyringDeletions = 0;
    bool m_keyringFails = false;
};

} // namespace

// ---- Construction ---------------------------------------------------------------------

TEST_F(VeltoraAppModelTest, ReadOnlyConnectionsFallBackWithOneWarning)
{
    // Each case starts over. In the unreachable case, the database file is renamed away after the
    // store has opened it.
    const struct {
        const char *name;
        // The database file is gone from its folder: only the open write connection
        // still reaches it, and no read-only connection can be opened.
        bool databaseUnreachable;
    } cases[] = {{"both read-only connections open", false}, {"no read-only connection opens", true}};
    for (const auto &example : cases) {
        SCOPED_TRACE(example.name);
        startOver();
        if (example.databaseUnreachable) {
            ASSERT_TRUE(QFile::rename(databasePath(), databasePath() + QStringLiteral(".elsewhere")));
        }
        VeltoraAppModel &built = model();
        const QStringList warnings = logged(DebugLogLevel::warning);
        if (example.databaseUnreachable) {
            // Without read-only connections, search and preview both use the write store, and
            // exactly one warning is logged, as the first console entry.
            EXPECT_EQ(built.searchReadStore(), built.store());
            EXPECT_EQ(built.previewReadStore(), built.searchReadStore());
            ASSERT_FALSE(built.debugConsole().entries().isEmpty());
            EXPECT_EQ(built.debugConsole().entries().front().message,
                      QStringLiteral("Read-only search connection unavailable; search shares the write connection"));
            EXPECT_EQ(warnings.size(), 1) << warnings.join(u'\n').toStdString();
        } else {
            // Otherwise search and preview each get their own read-only store, distinct from each
            // other and from the write store, and no warning is logged.
            EXPECT_NE(built.searchReadStore(), built.store());
            EXPECT_NE(built.previewReadStore(), built.searchReadStore());
            EXPECT_TRUE(built.searchReadStore()->isReadOnly());
            EXPECT_TRUE(built.previewReadStore()->isReadOnly());
            EXPECT_TRUE(warnings.isEmpty());
        }
    }
}

TEST_F(VeltoraAppModelTest, EveryConstructionMarksTheLogFileAndLeavesTheConsoleEmpty)
{
    // Logs are not persisted, yet each construction still writes a session marker to the log file.
    m_preferences.setBool(QLatin1String(DebugConsole::persistLogsKey), false);
    const QString logFile = dataFolder() + QStringLiteral("/logs/veltora.log");
    for (int launch = 1; launch <= 2; ++launch) {
        SCOPED_TRACE(launch);
        model();
        EXPECT_TRUE(m_model->debugConsole().entries().isEmpty());
        // The marker count must equal the launch number, 1 then 2. This shows that the second
        // construction appends to the same file instead of starting it over.
        EXPECT_TRUE(waitUntil([&] { return contentsOf(logFile).count("--- session started ---") == launch; }))
            << contentsOf(logFile).toStdString();
        // Destroys the model so that the next iteration constructs a new one over the same data
        // folder.
        TearDown();
    }
}

TEST_F(VeltoraAppModelTest, AnIndexOpenedWithoutTheDataFoldersLockSaysWhyInTheConsole)
{
    // The data folder's file system keeps no locks (an NFS mount without its lock service).
    const DataFolderLock::LockCall flock = DataFolderLock::exchangeLockCall([](int) { return ENOLCK; });
    startOver();
    DataFolderLock::exchangeLockCall(flock);

    const QString notice = m_store->dataFolderLockNotice();
    EXPECT_TRUE(notice.contains(dataFolder())) << notice.toStdString();
    model();
    // The store's notice names the data folder and is the model's only warning.
    EXPECT_EQ(logged(DebugLogLevel::warning), QStringList {notice});
}

TEST_F(VeltoraAppModelTest, ThePauseSwitchIsReadOutsideTestRunsOnly)
{
    const struct {
        const char *name;
        std::optional<bool> stored;
        bool testRun;
        bool paused;
    } cases[] = {
        {"paused, in a test run", true, true, false},
        {"paused", true, false, true},
        {"not paused", false, false, false},
        {"never set", std::nullopt, false, false},
    };
    for (const auto &example : cases) {
        SCOPED_TRACE(example.name);
        // Only TearDown runs between cases, so the database is kept and only the stored preference
        // changes.
        TearDown();
        if (example.stored)
            m_preferences.setBool(QStringLiteral("veltora.indexingPaused"), *example.stored);
        else
            m_preferences.removeValue(QStringLiteral("veltora.indexingPaused"));
        // The variable is removed only while the model is built and then restored, because the
        // pause state is checked right after construction. For example, the case "paused, in a
        // test run" stores true yet expects the coordinator not to be paused.
        const QByteArray testing = qgetenv("VELTORA_TESTING");
        if (!example.testRun)
            qunsetenv("VELTORA_TESTING");
        model();
        qputenv("VELTORA_TESTING", testing);
        EXPECT_EQ(m_model->coordinator().isPaused(), example.paused);
    }
}

// ---- Bindings -------------------------------------------------------------------------

TEST_F(VeltoraAppModelTest, FileTypeGroupsRebuildTheEnabledTypesOnlyWhenTheyChange)
{
    const QString updated = QStringLiteral("File type preferences updated: ");
    // Collects the console lines that carry the update prefix, in order.
    const auto updates = [&] { return logged().filter(updated); };
    model();
    QCoreApplication::processEvents();
    EXPECT_TRUE(updates().isEmpty()) << "the set current at subscription changes nothing";

    const QString spreadsheet = toString(FileTypeGroup::spreadsheet);
    const struct {
        const char *name;
        QSet<QString> groups;
        qsizetype updatesAfter;
    } steps[] = {
        {"spreadsheets on, documents left out", {spreadsheet}, 1},
        {"the same set again", {spreadsheet}, 1},
        {"everything off", {}, 2},
    };
    // The expected counts are cumulative. The first set adds a line and repeating it adds none, so
    // the count stays at 1; clearing everything adds one more, giving 2.
    for (const auto &step : steps) {
        SCOPED_TRACE(step.name);
        m_model->fileTypePreferences().setEnabledGroups(step.groups);
        ASSERT_EQ(updates().size(), step.updatesAfter) << updates().join(u'\n').toStdString();
        const QString line = updates().back();
        // The pdf check shows that the document group stays enabled even when the set of enabled
        // groups is empty.
        EXPECT_TRUE(line.contains(QStringLiteral("pdf"))) << "documents stay enabled: " << line.toStdString();
        EXPECT_EQ(line.contains(QStringLiteral("xlsx")), step.groups.contains(spreadsheet)) << line.toStdString();
    }
}

// ---- start() --------------------------------------------------------------------------

// The clock of the version throttle, held by the test: an interval ends when it says so.
struct HeldInterval {
    bool over = false;
};

// Only sleeps exactly as long as the version throttle are held; any other delay sleeps normally. A
// held sleep polls every 5 ms until the test sets over, and a cancelled token still ends it
// through sleepFor.
QCoro::Task<void> sleepHoldingVersionIntervals(std::shared_ptr<HeldInterval> held, std::chrono::nanoseconds delay,
                                               CancellationToken token)
{
    if (delay != VeltoraAppModel::versionThrottle) {
        co_await sleepFor(delay, token);
        co_return;
    }
    while (!held->over)
        co_await sleepFor(std::chrono::milliseconds(5), token);
}

TEST_F(VeltoraAppModelTest, AVersionBurstSearchesOncePerInterval)
{
    const auto held = std::make_shared<HeldInterval>();
    // Must be set before model(), because the fixture passes it to the model at construction.
    m_bindingSleep = [held](std::chrono::nanoseconds delay, CancellationToken token) {
        return sleepHoldingVersionIntervals(held, delay, std::move(token));
    };
    // Enables plain text through a separate preferences object over the same settings, before the
    // model reads them.
    FileTypePreferences(m_preferences).setEnabled(true, FileTypeGroup::plainText);
    const QString folder = m_folder.filePath(QStringLiteral("documents"));
    for (int index = 0; index < 12; ++index)
        m_folder.write(QStringLiteral("documents/first%1.txt").arg(index), "lease " + QByteArray::number(index));
    model().search().setQuery(QStringLiteral("lease"));
    QSet<quint64> versions;
    int scanSearches = 0;
    // The model outlives the test's body: its shutdown in TearDown still publishes health.
    const QObject counting;
    QObject::connect(&m_model->coordinator(), &IndexCoordinator::healthChanged, &counting,
                     [&] {
                         // Version 0 is skipped, so only versions set by indexing are collected.
                         if (const quint64 version = m_model->coordinator().health().contentVersion; version != 0)
                             versions.insert(version);
                     });
    QObject::connect(&m_model->search(), &SearchViewModel::resultsChanged, &counting, [&] {
        // Counts only result commits caused by a completed scan.
        scanSearches += m_model->search().lastResultsCommitReason() == QStringLiteral("index-scan-complete");
    });
    const auto indexed = [&](qint64 count) {
        return waitUntil([&] {
            // Also requires that no scan task is left, so the count has settled.
            return m_model->coordinator().health().indexedDocumentCount == count && !m_model->coordinator().hasScanTask();
        });
    };

    awaitInEventLoop(m_model->coordinator().addRoot(folder, IndexingMode::folder));
    ASSERT_TRUE(indexed(12));
    for (int index = 0; index < 3; ++index)
        m_folder.write(QStringLiteral("documents/later%1.txt").arg(index), "lease later");
    ASSERT_TRUE(indexed(15));
    ASSERT_GE(versions.size(), 2u) << "a burst of versions within one interval";
    // Time for any search the versions asked for to show; the interval has not ended.
    QTest::qWait(1000);
    // While the interval is held, the burst of at least two versions has led to at most one scan
    // search.
    EXPECT_LE(scanSearches, 1) << "at most the leading edge's search within the interval";

    const int withinTheInterval = scanSearches;
    held->over = true;
    // Ending the interval yields exactly one more search, and its results hold all 15 files.
    EXPECT_TRUE(waitUntil([&] { return scanSearches == withinTheInterval + 1; })) << "one search for the rest";
    EXPECT_EQ(m_model->search().results().size(), 15);
}

TEST_F(VeltoraAppModelTest, StartSearchesCountsMailRemovesCredentialsAndLoadsLast)
{
    // Two cached messages exist before the model is built, and the keyring deletion will fail.
    storeMailMessages(2);
    m_keyringFails = true;
    model();
    bool searchedBeforeLoad = false;
    const QObject watching;
    // On each console change, if the newest line is the coordinator's load line, records whether
    // the first search had already been sent or committed at that moment.
    QObject::connect(&m_model->debugConsole(), &DebugConsole::entriesChanged, &watching, [&] {
        const QStringList entries = logged();
        if (!entries.isEmpty() && entries.back().startsWith(QStringLiteral("Loaded 0 indexed locations")))
            searchedBeforeLoad = m_model->search().isSearching()
                || m_model->search().lastResultsCommitReason() == QStringLiteral("app-start");
    });

    awaitInEventLoop(m_model->start());

    // start() counts the mail and tries the credential removal once. It logs the failure and goes
    // on without throwing.
    EXPECT_EQ(m_model->cachedMailCount(), 2);
    EXPECT_EQ(m_keyringDeletions, 1);
    const QStringList entries = logged();
    ASSERT_FALSE(entries.isEmpty());
    EXPECT_EQ(entries.front(), QStringLiteral("Launching ") + AppPaths::displayName());
    const qsizetype warning = entries.indexOf(QStringLiteral("Could not remove old mail credentials: ") + keyringFailure);
    const qsizetype loaded = entries.indexOf(QStringLiteral("Loaded 0 indexed locations"));
    EXPECT_NE(warning, -1) << entries.join(u'\n').toStdString();
    // The load line must come after the credential warning in the log.
    EXPECT_GT(loaded, warning) << "the coordinator loads last";
    EXPECT_TRUE(searchedBeforeLoad) << "the first search goes out before the coordinator loads";
    EXPECT_TRUE(waitUntil([&] { return m_model->search().lastResultsCommitReason() == QStringLiteral("app-start"); }));
}

TEST_F(VeltoraAppModelTest, StartReportsTheProviderAndCountsRemovedOrphanedEmbeddings)
{
    const QString unavailable = QStringLiteral("Semantic re-ranking unavailable — install Ollama and pull an "
                                               "embedding model (e.g. nomic-embed-text)");
    const struct {
        int orphans;
        std::optional<QString> line;
    } cases[] = {
        {0, std::nullopt},
        {1, QStringLiteral("Removed 1 orphaned cached embedding")},
        {2, QStringLiteral("Removed 2 orphaned cached embeddings")},
    };
    for (const auto &example : cases) {
        SCOPED_TRACE(example.orphans);
        // Each case rebuilds the model over the same database, which the previous case left with
        // no embeddings.
        TearDown();
        QList<DocumentEmbedding> embeddings;
        // Each orphan is an embedding for a document id from 900 upward that no document row has,
        // so start() removes it.
        for (int orphan = 0; orphan < example.orphans; ++orphan)
            embeddings.append(DocumentEmbedding {.documentID = 900 + orphan, .chunkIndex = 0,
                                                 .textHash = QStringLiteral("0123456789abcdef"),
                                                 .vector = {0.5F, 0.5F}});
        if (!embeddings.isEmpty())
            m_store->upsertEmbeddings(embeddings, QStringLiteral("ollama/nomic-embed-text"));

        awaitInEventLoop(model().start());
        // The unavailable line appears because the resolver finds no provider.
        ASSERT_TRUE(waitUntil([&] { return logged().contains(unavailable); }));
        ASSERT_TRUE(waitUntil([&] { return m_store->embeddingCount() == 0; }));
        // Gives the removal's log line a chance to reach the console before the lines are
        // collected.
        QCoreApplication::processEvents();
        const QStringList removals = logged(DebugLogLevel::info).filter(QStringLiteral("orphaned cached embedding"));
        // The wording follows the count: 1 gives "embedding" and 2 gives "embeddings", while zero
        // orphans log no line at all.
        if (example.line)
            EXPECT_TRUE(waitUntil([&] { return logged(DebugLogLevel::info).contains(*example.line); }))
                << removals.join(u'\n').toStdString();
        else
            EXPECT_TRUE(removals.isEmpty()) << removals.join(u'\n').toStdString();
        // With no provider, both the current identifier and a refresh return nullopt.
        EXPECT_EQ(awaitInEventLoop(m_model->embeddingProviderIdentifier()), std::nullopt);
        EXPECT_EQ(awaitInEventLoop(m_model->refreshEmbeddingProvider()), std::nullopt);
    }
}

// ---- Reset ----------------------------------------------------------------------------

TEST_F(VeltoraAppModelTest, AFullResetDeletesOnlyTheDatabasesOwnSideFiles)
{
    // Side files are matched with the database file's own name as their prefix.
    const QString database = QFileInfo(databasePath()).fileName();
    // Files and links named after the database with .backup-, .corrupt-, -wal.corrupt- or the
    // extraction-attempts suffix are deleted. Folders with such names are kept, and so are files
    // named after any other name. For example, veltora.sqlite.backup-1 is kept because its prefix
    // is not veltora.sqlite3.
    const struct {
        QString name;
        enum { file, folder, link } kind;
        bool deleted;
    } entries[] = {
        {database + QStringLiteral(".backup-1700000000"), decltype(entries[0].kind)::file, true},
        {database + QStringLiteral(".corrupt-1700000000-0A1B"), decltype(entries[0].kind)::file, true},
        {database + QStringLiteral("-wal.corrupt-1700000000-0A1B"), decltype(entries[0].kind)::file, true},
        {database + QStringLiteral(".extraction-attempts.json"), decltype(entries[0].kind)::file, true},
        {database + QStringLiteral(".corrupt-link"), decltype(entries[0].kind)::link, true},
        {database + QStringLiteral(".corrupt-folder"), decltype(entries[0].kind)::folder, false},
        {database + QStringLiteral(".backup-folder"), decltype(entries[0].kind)::folder, false},
        {QStringLiteral("folder-access.plist.corrupt-0A1B"), decltype(entries[0].kind)::file, false},
        {QStringLiteral("other.sqlite3.backup-1700000000"), decltype(entries[0].kind)::file, false},
        {QStringLiteral("notes.corrupt-copy.txt"), decltype(entries[0].kind)::file, false},
        {QStringLiteral("veltora.sqlite.backup-1"), decltype(entries[0].kind)::file, false},
    };
    // The link target lies outside the data folder, so deleting the link leaves it in place.
    const QString linkTarget = m_folder.write(QStringLiteral("elsewhere/kept.txt"), "kept");
    for (const auto &entry : entries) {
        const QString path = dataFolder() + u'/' + entry.name;
        switch (entry.kind) {
        case decltype(entries[0].kind)::file:
            writeInData(entry.name, "side");
            break;
        case decltype(entries[0].kind)::folder:
            writeInData(entry.name + QStringLiteral("/inside.txt"), "inside");
            break;
        case decltype(entries[0].kind)::link:
            ASSERT_TRUE(QFile::link(linkTarget, path));
            break;
        }
    }

    // false asks for a full reset, one that does not keep the locations.
    awaitInEventLoop(model().resetDatabase(false));

    for (const auto &entry : entries) {
        SCOPED_TRACE(entry.name.toStdString());
        const QFileInfo info(dataFolder() + u'/' + entry.name);
        // exists() follows links and is false for a dangling one, so isSymLink() is also checked
        // before a link counts as deleted.
        EXPECT_EQ(!info.exists() && !info.isSymLink(), entry.deleted);
    }
    EXPECT_TRUE(QFile::exists(linkTarget)) << "a link goes, never what it leads to";
    // The database file itself survives the reset.
    EXPECT_TRUE(QFile::exists(databasePath()));
}

TEST_F(VeltoraAppModelTest, WhatEachResetClears)
{
    // Keeping the locations clears only the index, while a full reset clears everything. When the
    // credential removal fails, the full reset throws after clearing the index and roots, and none
    // of the steps after it run.
    const struct {
        const char *name;
        bool keepingLocations;
        bool keyringFails;
        bool throws;
        // Whether the steps after the index ran: the mail, the history, the console and
        // the side files.
        bool restCleared;
    } cases[] = {
        {"keeping the locations", true, false, false, false},
        {"a full reset", false, false, false, true},
        {"a full reset whose credential removal fails", false, true, true, false},
    };
    for (const auto &example : cases) {
        SCOPED_TRACE(example.name);
        startOver();
        storeRoot(m_folder.filePath(QStringLiteral("documents")));
        storeMailMessages(1);
        DocumentRowWriter(databasePath()).insert({.path = m_folder.filePath(QStringLiteral("documents/a.txt"))});
        // Named like a backup of the database, so only a full reset that completes deletes it.
        const QString sideFile = writeInData(QStringLiteral("veltora.sqlite3.backup-1"), "backup");
        m_keyringFails = example.keyringFails;
        // Loads the cached count, one message, so that the model's count can be checked after the
        // reset.
        awaitInEventLoop(model().refreshCachedMailCount());
        m_model->search().setQuery(QStringLiteral("lease"));
        // Waits until the query has been recorded in the search history.
        ASSERT_TRUE(waitUntil([&] { return !m_model->search().searchHistory().isEmpty(); }));
        m_model->debugConsole().log(QStringLiteral("before the reset"));
        // The application's own preview caches live in the process's data folder.
        QStringList previewCaches;
        // These caches lie outside the test's data folder, yet only a full reset that completes
        // removes them.
        for (const char *name : {"WordDocumentPreviewCache", "PresentationPreviewCache", "WordPerfectPreviewCache"}) {
            const QString cache = QDir(AppPaths::dataDirectory()).filePath(QString::fromLatin1(name));
            QDir().mkpath(cache);
            QFile page(cache + QStringLiteral("/page.html"));
            ASSERT_TRUE(page.open(QIODevice::WriteOnly));
            previewCaches << cache;
        }
        QStringList cacheClears;
        // The registered clear runs once in a full reset that completes, and never otherwise.
        m_model->addPreviewCacheClear([&cacheClears]() -> QCoro::Task<void> {
            cacheClears.append(QStringLiteral("word"));
            co_return;
        });

        bool threw = false;
        try {
            awaitInEventLoop(m_model->resetDatabase(example.keepingLocations));
        } catch (const MaroviError &error) {
            threw = true;
            EXPECT_EQ(error.message(), keyringFailure);
        }

        EXPECT_EQ(threw, example.throws);
        // The index is cleared before any step that can fail.
        EXPECT_EQ(m_store->indexedDocumentCount(), 0) << "the index is reset in every case";
        EXPECT_EQ(m_model->coordinator().roots().isEmpty(), !example.keepingLocations);
        EXPECT_EQ(m_store->mailMessageCount() == 0, example.restCleared);
        EXPECT_EQ(m_model->cachedMailCount() == 0, example.restCleared);
        EXPECT_EQ(cacheClears.size(), example.restCleared ? 1 : 0);
        for (const QString &cache : previewCaches)
            EXPECT_EQ(!QFileInfo::exists(cache), example.restCleared) << cache.toStdString();
        EXPECT_EQ(m_model->search().searchHistory().isEmpty(), example.restCleared);
        EXPECT_EQ(!logged().contains(QStringLiteral("before the reset")), example.restCleared);
        EXPECT_EQ(!QFile::exists(sideFile), example.restCleared);
        EXPECT_TRUE(waitUntil(
            [&] { return m_model->search().lastResultsCommitReason() == QStringLiteral("database-reset"); }))
            << "a search shows the reset index, whatever step failed after it";
    }
}

TEST_F(VeltoraAppModelTest, AfterAResetReplacedADamagedDatabaseSearchAndPreviewReadTheNewOne)
{
    // A document row is written so the damaged table holds data.
    DocumentRowWriter(databasePath()).insert({.path = m_folder.filePath(QStringLiteral("documents/old.txt"))});
    // Closes the store before the file is damaged.
    m_store.reset();
    {
        const RawDatabase database(databasePath());
        // The checkpoint moves the WAL into the main file, so the garbage written next reaches the
        // table's page. Pages are numbered from 1, so page n starts at (n-1)·pageSize; for
        // example, page 2 with 4096-byte pages overwrites bytes 4096 to 8191.
        database.texts(QStringLiteral("PRAGMA wal_checkpoint(TRUNCATE);"));
        const qint64 page = database.integer(QStringLiteral("SELECT rootpage FROM sqlite_schema WHERE name = 'documents';"));
        const qint64 pageSize = database.integer(QStringLiteral("PRAGMA page_size;"));
        overwriteWithGarbage(databasePath(), (page - 1) * pageSize, pageSize);
    }
    // Reopens a write store over the damaged file.
    m_store = std::make_shared<SQLiteIndexStore>(databasePath(), false);
    ASSERT_NE(model().searchReadStore(), m_store) << "the test needs read-only connections of their own";

    awaitInEventLoop(m_model->resetDatabase(true));
    const QString written = m_folder.filePath(QStringLiteral("documents/new.txt"));
    DocumentRowWriter(databasePath()).insert({.path = written});

    // Both read stores find a row written after the reset, so they read the new database file.
    for (const auto &store : {m_model->searchReadStore(), m_model->previewReadStore()})
        EXPECT_TRUE(store->fetchDocument(written).has_value());
}

// ---- The rebuild request --------------------------------------------------------------

TEST_F(VeltoraAppModelTest, TheRebuildRequestHoldsTheStoredLocationsAndTheIgnoredDocuments)
{
    const IndexRoot first = storeRoot(QStringLiteral("/srv/a"));
    const IndexRoot second = storeRoot(QStringLiteral("/srv/b"));
    const DocumentRowWriter writer(databasePath());
    writer.insert({.path = QStringLiteral("/srv/a/b-ignored.txt"), .status = QStringLiteral("ignored")});
    writer.insert({.path = QStringLiteral("/srv/a/a-ignored.txt"), .status = QStringLiteral("ignored")});
    writer.insert({.path = QStringLiteral("/srv/a/indexed.txt")});
    ASSERT_TRUE(model().coordinator().roots().isEmpty()) << "the coordinator has not loaded";

    // The request comes from the store, since the coordinator has loaded no roots.
    awaitInEventLoop(m_model->prepareIndexFileRebuild());

    const QString requestPath = SQLiteIndexStore::rebuildRequestPath(databasePath());
    const IndexRecoverySnapshot request =
        nlohmann::json::parse(contentsOf(requestPath).toStdString()).get<IndexRecoverySnapshot>();
    // Roots come back in the order stored. Ignored documents come back sorted by file name, so
    // a-ignored comes first although it was inserted second.
    EXPECT_EQ(request.roots, (QList<IndexRoot> {first, second}));
    EXPECT_TRUE(request.accounts.isEmpty());
    ASSERT_EQ(request.ignored.size(), 2);
    EXPECT_EQ(request.ignored[0].fileName, QStringLiteral("a-ignored.txt"));
    EXPECT_EQ(request.ignored[1].fileName, QStringLiteral("b-ignored.txt"));
}

TEST_F(VeltoraAppModelTest, ARebuildRequestWhoseIgnoredDocumentsCannotBeReadFailsAndKeepsTheEarlierOne)
{
    storeRoot(QStringLiteral("/srv/a"));
    // The row's text modification time is what makes this ignored document unreadable.
    DocumentRowWriter(databasePath())
        .insert({.path = QStringLiteral("/srv/a/damaged.txt"), .modifiedAtText = QStringLiteral("yesterday"),
                 .status = QStringLiteral("ignored")});
    const QString requestPath = SQLiteIndexStore::rebuildRequestPath(databasePath());
    const QByteArray earlier = "{\"roots\":[],\"accounts\":[],\"ignored\":[]}";
    writeInData(QFileInfo(requestPath).fileName(), earlier);

    EXPECT_THROW(awaitInEventLoop(model().prepareIndexFileRebuild()), MaroviError);
    // The earlier request file is left byte for byte.
    EXPECT_EQ(contentsOf(requestPath), earlier);
}

TEST_F(VeltoraAppModelTest, ARebuildRequestKeepsTheFirstHundredThousandIgnoredDocumentsByName)
{
    {
        // Rows go in through raw SQL within a single transaction.
        SQLiteConnection connection(databasePath(), false);
        connection.query(QStringLiteral("BEGIN;"));
        for (int index = 0; index < 100'001; ++index) {
            // Names are zero-padded to six digits, so name order matches insertion order, from
            // ignored-000000 to ignored-100000.
            const QString name = QStringLiteral("ignored-%1.txt").arg(index, 6, 10, QLatin1Char('0'));
            connection.query(QStringLiteral("INSERT INTO documents (root_path, path, file_name, file_type, size, "
                                            "modified_at, fingerprint, parser_version, last_indexed_at, "
                                            "last_seen_at, extraction_status) VALUES ('/srv', ?, ?, 'txt', 1, 1, "
                                            "'f', 'v1', 1, 1, 'ignored');"),
                             {QStringLiteral("/srv/") + name, name});
        }
        connection.query(QStringLiteral("COMMIT;"));
    }

    awaitInEventLoop(model().prepareIndexFileRebuild());

    const IndexRecoverySnapshot request =
        nlohmann::json::parse(contentsOf(SQLiteIndexStore::rebuildRequestPath(databasePath())).toStdString())
            .get<IndexRecoverySnapshot>();
    // 100,000 of the 100,001 rows are kept, taken first by name, so ignored-100000.txt is the one
    // left out.
    ASSERT_EQ(request.ignored.size(), 100'000);
    EXPECT_EQ(request.ignored.front().fileName, QStringLiteral("ignored-000000.txt"));
    EXPECT_EQ(request.ignored.back().fileName, QStringLiteral("ignored-099999.txt"));
}

// ---- Removing the retired mail --------------------------------------------------------

TEST_F(VeltoraAppModelTest, RemovingTheCachedMailStopsAtAFailingCredentialRemoval)
{
    const struct {
        const char *name;
        bool keyringFails;
        qint64 countAfter;
    } cases[] = {{"the keyring lets go", false, 0}, {"the keyring fails", true, 2}};
    for (const auto &example : cases) {
        SCOPED_TRACE(example.name);
        startOver();
        storeMailMessages(2);
        m_keyringFails = example.keyringFails;
        awaitInEventLoop(model().refreshCachedMailCount());
        ASSERT_EQ(m_model->cachedMailCount(), 2);

        // When the keyring fails, both counts stay at 2, so the credential removal runs before the
        // mail is deleted.
        if (example.keyringFails)
            EXPECT_THROW(awaitInEventLoop(m_model->removeCachedMail()), MaroviError);
        else
            awaitInEventLoop(m_model->removeCachedMail());
        EXPECT_EQ(m_store->mailMessageCount(), example.countAfter);
        EXPECT_EQ(m_model->cachedMailCount(), example.countAfter);
    }
}

// ---- makeLive() -----------------------------------------------------------------------

// makeLive() opens the process's own database (AppPaths::databaseURL(), a throw-away folder
// in a test run), so these are the tests here that use it.
TEST(VeltoraAppModelLiveTest, MakeLiveRestoresAWaitingRebuildOrFailsWithTheStoresSentence)
{
    const QString databasePath = AppPaths::databaseURL();
    const QString folder = QFileInfo(databasePath).path();
    QDir().mkpath(folder);
    AppPreferences preferences(QDir(folder).filePath(QStringLiteral("live-settings.json")));

    // A database path taken by a folder cannot be opened: the store's own sentence reaches
    // the failure screen, and nothing is built.
    ASSERT_TRUE(QDir().mkpath(databasePath));
    try {
        awaitInEventLoop(VeltoraAppModel::makeLive(preferences));
        ADD_FAILURE() << "a database that cannot be opened builds no model";
    } catch (const MaroviError &error) {
        // Only checks that there is a message; its wording belongs to the store.
        EXPECT_FALSE(error.message().isEmpty());
    }
    // Removes the folder so that the path can hold a database file again.
    ASSERT_TRUE(QDir(databasePath).removeRecursively());

    // A rebuild asked for at the last launch: the new database gets the saved locations back.
    IndexRoot root;
    root.id = QUuid::createUuid();
    root.path = QStringLiteral("/srv/kept");
    root.mode = IndexingMode::folder;
    {
        // The store lives in its own scope, so it is closed before makeLive opens the same file.
        SQLiteIndexStore earlier(databasePath, false);
        earlier.upsertRoot(root);
        // Saves a rebuild request holding the root, with an empty second list.
        earlier.requestFileRebuild({root}, {});
    }
    std::unique_ptr<VeltoraAppModel> model = awaitInEventLoop(VeltoraAppModel::makeLive(preferences));
    ASSERT_TRUE(model);
    EXPECT_EQ(model->store()->databaseURL(), databasePath);
    EXPECT_EQ(model->store()->fetchRoots(), QList<IndexRoot> {root});
    // makeLive removes both the rebuild request and the restore configuration once they are
    // applied.
    EXPECT_FALSE(QFile::exists(SQLiteIndexStore::rebuildRequestPath(databasePath)));
    EXPECT_FALSE(QFile::exists(SQLiteIndexStore::restoreConfigurationPath(databasePath)));
    EXPECT_NE(model->searchReadStore(), model->store());

    // The same ending as TearDown, since this test has no fixture.
    awaitInEventLoop(model->coordinator().shutdown());
    settleBackgroundWork();
    model.reset();
    settleBackgroundWork();
}

TEST(VeltoraAppModelLiveTest, MakeLiveFailsWithTheSentenceThatNamesTheFolderWhileAnotherInstanceUsesIt)
{
    const QString databasePath = AppPaths::databaseURL();
    const QString folder = QFileInfo(databasePath).path();
    QDir().mkpath(folder);
    AppPreferences preferences(QDir(folder).filePath(QStringLiteral("live-settings.json")));

    QProcess other;
    // Another process opens the store at the same path and prints a line once the store is open.
    other.start(QStringLiteral(MAROVI_STORE_OPEN_PROCESS_EXECUTABLE), {databasePath});
    ASSERT_TRUE(other.waitForStarted());
    // However long a loaded machine takes: the test's own time limit still stands.
    while (!other.canReadLine())
        ASSERT_TRUE(other.waitForReadyRead(-1)) << "the other instance ended before it opened the store";
    ASSERT_EQ(other.readLine(), "opened\n");
    // The sentence the failure page shows, with Try Again.
    try {
        awaitInEventLoop(VeltoraAppModel::makeLive(preferences));
        ADD_FAILURE() << "a model was built beside another instance";
    } catch (const MaroviError &error) {
        // The sentence names the folder that holds the database.
        EXPECT_EQ(error.message(), DataFolderLock::inUseMessage(folder));
    }

    // Once the other instance has quit, trying again opens the folder.
    other.closeWriteChannel();
    // Waits without a time limit for the other process to end after its input is closed.
    ASSERT_TRUE(other.waitForFinished(-1));
    std::unique_ptr<VeltoraAppModel> model = awaitInEventLoop(VeltoraAppModel::makeLive(preferences));
    ASSERT_TRUE(model);
    // The same ending as TearDown, since this test has no fixture.
    awaitInEventLoop(model->coordinator().shutdown());
    settleBackgroundWork();
    model.reset();
    settleBackgroundWork();
}
