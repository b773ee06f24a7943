#pragma once

#include "Common/TemporaryFolder.h"
#include "Support/AwaitInEventLoop.h"
#include "Support/ManualWakes.h"

#include "App/Search/SearchViewModel.h"
#include "App/Semantic/EmbeddingProviderResolving.h"
#include "Model/AppPreferences.h"
#include "Model/DocumentRecord.h"
#include "Model/IndexPersistenceOperation.h"
#include "Model/IndexedDocumentMutation.h"
#include "Model/VerifiedFileContent.h"
#include "Store/SQLiteIndexStore.h"
#include "Support/DebugConsole.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>

// A search model over a real index: documents go in through the write connection's batch
// API, searches read the read-only connections. The debounce and the other waits are in
// the test's hands (ManualWakes), and so is the clock the timing lines read.
class SearchViewModelFixture : public ::testing::Test {
protected:
    static constexpr double baseTime = 1'700'000'000;

    void SetUp() override
    {
        m_writeStore = std::make_shared<SQLiteIndexStore>(m_folder.filePath(QStringLiteral("index.sqlite3")), false);
    }

    // The model's side tasks (a re-rank and its warm-up, the spelling suggestion, the
    // identical-copy lookup) end before it goes, so that no task is left suspended.
    void TearDown() override
    {
        QElapsedTimer timer;
        timer.start();
        while (m_model
               && (m_model->isRerankingByMeaning() || m_model->isWarmingEmbeddings() || m_model->isSuggestingSpelling()
                   || m_model->isLookingUpDuplicates())
               && timer.elapsed() < 10'000) {
            m_wakes.fireAll();
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        }
        m_wakes.fireAll();
        settleBackgroundWork();
        m_model.reset();
        settleBackgroundWork();
    }

    // Stores one indexed document under /Users/anna/Documents with the given text; a
    // larger index makes a newer modification date.
    void addDocument(const QString &name, const QString &text, qint64 index = 0,
                     std::optional<QString> digest = std::nullopt)
    {
        DocumentRecord document;
        document.rootPath = root();
        document.path = root() + u'/' + name;
        document.fileName = name;
        document.fileType = QFileInfo(name).suffix().toUpper();
        document.size = 1000 + index;
        document.modifiedAt = baseTime + double(index);
        document.fingerprint = QStringLiteral("fingerprint");
        document.parserVersion = QStringLiteral("plain-v1");
        document.lastIndexedAt = baseTime;
        document.lastSeenAt = baseTime;
        IndexedDocumentMutation mutation;
        mutation.document = document;
        mutation.text = text;
        if (digest) {
            // Identical copies: the same digest, verified for this revision of the file.
            VerifiedFileContent content;
            content.digest = *digest;
            content.revision.file.size = document.size;
            content.revision.file.modifiedSeconds = qint64(document.modifiedAt);
            mutation.verifiedContent = content;
        }
        m_pending.append(IndexPersistenceOperation::upsert(std::move(mutation)));
    }

    // Writes the documents added so far in one batch.
    void storeDocuments()
    {
        m_writeStore->apply(m_pending);
        m_pending.clear();
    }

    static QString root() { return QStringLiteral("/Users/anna/Documents"); }

    SearchViewModel &model()
    {
        if (!m_model) {
            const QString path = m_folder.filePath(QStringLiteral("index.sqlite3"));
            SearchViewModel::Environment environment;
            environment.sleep = m_wakes.sleep();
            environment.now = [this] { return m_now; };
            m_model = std::make_unique<SearchViewModel>(std::make_shared<SQLiteIndexStore>(path, true),
                                                        m_writeStore, std::make_shared<SQLiteIndexStore>(path, true),
                                                        &m_console, m_preferences, 2000, environment, m_aiPlanner,
                                                        m_aiNow, m_embeddingProviderResolver);
        }
        return *m_model;
    }

    // Types the query and lets its debounce end.
    void type(const QString &query)
    {
        model().setQuery(query);
        ASSERT_TRUE(m_wakes.fire(0.12));
        waitForSearch();
    }

    // Runs the event loop until no search runs or waits.
    void waitForSearch()
    {
        QElapsedTimer timer;
        timer.start();
        while (model().hasSearchTask() && timer.elapsed() < 30'000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        ASSERT_FALSE(model().hasSearchTask());
    }

    qsizetype countLogged(const QString &prefix, std::optional<DebugLogLevel> level = std::nullopt) const
    {
        const QList<DebugLogEntry> &entries = m_console.entries();
        return std::count_if(entries.begin(), entries.end(), [&](const DebugLogEntry &entry) {
            return entry.message.startsWith(prefix) && (!level || entry.level == *level);
        });
    }

    QStringList shownNames()
    {
        QStringList names;
        for (const SearchResult &row : model().results())
            names.append(row.fileName);
        return names;
    }

    TemporaryFolder m_folder;
    std::shared_ptr<SQLiteIndexStore> m_writeStore;
    QList<IndexPersistenceOperation> m_pending;
    AppPreferences m_preferences {m_folder.filePath(QStringLiteral("settings.json"))};
    DebugConsole m_console {nullptr, m_preferences};
    ManualWakes m_wakes;
    BootClock::time_point m_now {std::chrono::seconds(1000)};
    // The planner and the clock of AI searches, as they stand when the model is made: by
    // default the heuristic planner and the wall clock.
    std::shared_ptr<AISearchPlanning> m_aiPlanner;
    SearchViewModel::AINowProvider m_aiNow = &wallClockSeconds;
    // Without one, no search is re-ranked by meaning.
    std::shared_ptr<EmbeddingProviderResolving> m_embeddingProviderResolver;
    std::unique_ptr<SearchViewModel> m_model;
};
