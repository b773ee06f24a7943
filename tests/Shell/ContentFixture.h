#pragma once

#include "App/Search/SearchViewModel.h"
#include "App/Shell/ContentView.h"
#include "App/AppModel/VeltoraAppModel.h"
#include "Common/TemporaryFolder.h"
#include "Extractors/StandardExtractionRegistry.h"
#include "Model/AppPreferences.h"
#include "Model/FileTypeGroup.h"
#include "Model/FileTypePreferences.h"
#include "Model/IndexPersistenceOperation.h"
#include "Model/IndexedDocumentMutation.h"
#include "Model/VerifiedFileContent.h"
#include "Indexing/IndexCoordinator.h"
#include "ShellFixture.h"
#include "Store/SQLiteIndexStore.h"
#include "Support/DebugConsole.h"
#include "Support/AwaitInEventLoop.h"
#include "Support/ManualWakes.h"
#include "Views/ViewTestSupport.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>

// A real composition root over a fresh data folder, its documents real files on disk
// written into the index through the store's own batches, and one main window's content
// over it, with the desktop's actions recorded and the clocks in the test's hand.
class ContentFixture : public ::testing::Test {
protected:
    // `count` text files holding `word` (and `more`, when given), written to disk under
    // `folder` and indexed; with a digest, all are verified copies of one file. Returns their
    // paths.
    QStringList addDocuments(int count, const QString &word, const QString &folder = QStringLiteral("Reports"),
                             const std::optional<QString> &digest = std::nullopt,
                             const QString &type = QStringLiteral("TXT"), const QString &more = QString())
    {
        QStringList paths;
        QList<IndexPersistenceOperation> batch;
        for (int number = 0; number < count; ++number) {
            const QString text = QStringLiteral("The %1 of the year, page %2. %3").arg(word).arg(number).arg(more);
            const QString name = QStringLiteral("%1/%2 %3.%4")
                                     .arg(folder, word)
                                     .arg(number, 4, 10, QLatin1Char('0'))
                                     .arg(type.toLower());
            IndexedDocumentMutation mutation;
            DocumentRecord &document = mutation.document;
            document.rootPath = m_folder.path();
            document.path = m_folder.write(name, text.toUtf8());
            document.fileName = document.path.section(u'/', -1);
            document.fileType = type;
            document.size = 1000 + number;
            document.modifiedAt = 1'700'000'000 + number;
            document.fingerprint = QStringLiteral("fingerprint-%1-%2").arg(word).arg(number);
            document.parserVersion = QStringLiteral("plain-v1");
            document.lastIndexedAt = 1'700'000'000;
            document.lastSeenAt = 1'700'000'000;
            mutation.text = text;
            if (digest) {
                VerifiedFileContent content;
                content.digest = *digest;
                content.revision.file.size = document.size;
                content.revision.file.modifiedSeconds = qint64(document.modifiedAt);
                mutation.verifiedContent = content;
            }
            paths.append(document.path);
            batch.append(IndexPersistenceOperation::upsert(std::move(mutation)));
        }
        model().store()->apply(batch);
        return paths;
    }

    VeltoraAppModel &model()
    {
        if (!m_model) {
            // Plain text is searched too, as a person who switched it on would have it.
            auto fileTypes = std::make_unique<FileTypePreferences>(m_preferences);
            fileTypes->setEnabled(true, FileTypeGroup::plainText);
            m_model = std::make_unique<VeltoraAppModel>(
                std::make_shared<SQLiteIndexStore>(m_folder.filePath(QStringLiteral("veltora.sqlite3")), false),
                StandardExtractionRegistry::make(true), std::move(fileTypes), m_preferences);
        }
        return *m_model;
    }
    SearchViewModel &search() { return model().search(); }

    ContentView &view()
    {
        if (!m_view) {
            m_view = std::make_unique<ContentView>(model(), m_preferences, nullptr,
                                                   ContentView::Seams {&m_fileActions, m_wakes.sleep()});
            m_view->resize(1280, 800);
        }
        return *m_view;
    }

    // Types the query and waits until its search has committed and the identical-copy
    // marks of its rows are read.
    bool searchFor(const QString &query)
    {
        search().setQuery(query);
        return waitUntil([&] {
            return !search().hasSearchTask() && search().committedQuery() == query && !search().isLookingUpDuplicates();
        });
    }

    // No search, and none of the work a search leaves behind, is running.
    bool settled()
    {
        return waitUntil([&] {
            return !search().hasSearchTask() && !search().isRerankingByMeaning() && !search().isWarmingEmbeddings()
                   && !search().isSuggestingSpelling() && !search().isLookingUpDuplicates()
                   && !search().isPreparingSearches() && !search().isLoadingMore();
        });
    }

    // The console's messages at a level, oldest first.
    QStringList logged(DebugLogLevel level)
    {
        QStringList messages;
        for (const DebugLogEntry &entry : model().debugConsole().entries()) {
            if (entry.level == level)
                messages.append(entry.message);
        }
        return messages;
    }

    void TearDown() override
    {
        if (m_model) {
            EXPECT_TRUE(settled());
        }
        // What the window started ends before it goes, waits included.
        if (m_view) {
            EXPECT_TRUE(waitUntil([&] {
                m_wakes.fireAll();
                return m_view->runningPreviewTasks() == 0;
            }));
        }
        m_view.reset();
        m_wakes.fireAll();
        // As the application quits: the coordinator's scans end before it goes.
        if (m_model)
            awaitInEventLoop(m_model->coordinator().shutdown());
        m_model.reset();
        // Work the model's tasks had under way (a vocabulary cache rebuild, for one) ends
        // after them, cancelled; its frames go before the process does.
        settleAfterApplication();
    }

    TemporaryFolder m_folder;
    AppPreferences m_preferences {m_folder.filePath(QStringLiteral("settings.json"))};
    RecordingFileActions m_fileActions;
    ManualWakes m_wakes;
    std::unique_ptr<VeltoraAppModel> m_model;
    std::unique_ptr<ContentView> m_view;
};
