#pragma once

#include "App/Search/SearchViewModel.h"
#include "Common/TemporaryFolder.h"
#include "Model/AppPreferences.h"
#include "Model/IndexPersistenceOperation.h"
#include "Model/IndexedDocumentMutation.h"
#include "Model/VerifiedFileContent.h"
#include "Store/SQLiteIndexStore.h"
#include "Support/DebugConsole.h"
#include "ViewTestSupport.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>

// Documents in a real index, written through the store's own batches, searched by a search
// model over read-only connections as the result list meets it.
class ResultsFixture : public ::testing::Test {
protected:
    // `count` text files whose text holds `word`; with a digest, all are verified copies of
    // one file.
    void addDocuments(int count, const QString &word, const QString &folder = QStringLiteral("Reports"),
                      const std::optional<QString> &digest = std::nullopt)
    {
        QList<IndexPersistenceOperation> batch;
        for (int number = 0; number < count; ++number) {
            IndexedDocumentMutation mutation;
            DocumentRecord &document = mutation.document;
            document.rootPath = QStringLiteral("/home/anna/Documents");
            document.path = QStringLiteral("/home/anna/Documents/%1/%2 %3.txt")
                                .arg(folder, word)
                                .arg(number, 4, 10, QLatin1Char('0'));
            document.fileName = document.path.section(u'/', -1);
            document.fileType = QStringLiteral("TXT");
            document.size = 1000 + number;
            document.modifiedAt = 1'700'000'000 + number;
            document.fingerprint = QStringLiteral("fingerprint-%1").arg(number);
            document.parserVersion = QStringLiteral("plain-v1");
            document.lastIndexedAt = 1'700'000'000;
            document.lastSeenAt = 1'700'000'000;
            mutation.text = QStringLiteral("The %1 of the year, page %2.").arg(word).arg(number);
            if (digest) {
                VerifiedFileContent content;
                content.digest = *digest;
                content.revision.file.size = document.size;
                content.revision.file.modifiedSeconds = qint64(document.modifiedAt);
                mutation.verifiedContent = content;
            }
            batch.append(IndexPersistenceOperation::upsert(std::move(mutation)));
        }
        m_writeStore->apply(batch);
    }

    SearchViewModel &search()
    {
        if (!m_search) {
            m_search = std::make_unique<SearchViewModel>(std::make_shared<SQLiteIndexStore>(databasePath(), true),
                                                         m_writeStore,
                                                         std::make_shared<SQLiteIndexStore>(databasePath(), true),
                                                         &m_console, m_preferences);
        }
        return *m_search;
    }

    // Types the query and waits until its search has committed.
    bool searchFor(const QString &query)
    {
        search().setQuery(query);
        return waitUntil([&] { return !search().hasSearchTask() && search().committedQuery() == query; });
    }

    // No search, and none of the work a search leaves behind, is running.
    bool settled()
    {
        return waitUntil([&] {
            return !search().hasSearchTask() && !search().isRerankingByMeaning() && !search().isWarmingEmbeddings()
                   && !search().isSuggestingSpelling() && !search().isLookingUpDuplicates()
                   && !search().isPreparingSearches();
        });
    }

    // The search model goes with the test; what it still runs would outlive it.
    void TearDown() override
    {
        if (m_search) {
            EXPECT_TRUE(settled());
        }
    }

    QString databasePath() const { return m_folder.filePath(QStringLiteral("index.sqlite3")); }

    TemporaryFolder m_folder;
    std::shared_ptr<SQLiteIndexStore> m_writeStore = std::make_shared<SQLiteIndexStore>(databasePath(), false);
    AppPreferences m_preferences {m_folder.filePath(QStringLiteral("settings.json"))};
    DebugConsole m_console {nullptr, m_preferences};
    std::unique_ptr<SearchViewModel> m_search;
    RecordingFileActions m_fileActions;
};

// Rows made in the test, without an index.
inline SearchResult resultRow(qint64 id, const QString &path = {}, SearchSourceType source = SearchSourceType::file)
{
    SearchResult row;
    row.id = id;
    row.path = path.isEmpty() ? QStringLiteral("/home/anna/Documents/Row %1.pdf").arg(id) : path;
    row.fileName = row.path.section(u'/', -1);
    row.fileType = QStringLiteral("PDF");
    row.size = 2048;
    row.modifiedAt = 1'700'000'000;
    row.sourceType = source;
    return row;
}

inline QList<SearchResult> resultRows(int count)
{
    QList<SearchResult> rows;
    for (int id = 1; id <= count; ++id)
        rows.append(resultRow(id));
    return rows;
}
