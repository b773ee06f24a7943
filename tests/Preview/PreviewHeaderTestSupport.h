/*
 * Builds file and mail search results and loads them into a pane model whose providers answer at
 * once with what the test put in `loaded`. Tests fill `loaded`, then call load and the widget's
 * setResult in either order, and read the model or widgets built on it. Members are destroyed in
 * reverse order of declaration, so the model goes before the store it was handed.
 */
#pragma once

#include "App/Preview/FileMetadataExecutor.h"
#include "App/Preview/FileMetadataStore.h"
#include "App/Preview/PreviewPaneModel.h"
#include "Common/TemporaryFolder.h"
#include "Support/AwaitInEventLoop.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

// A pane model loaded the way the main window loads it, with providers that answer at once
// with what the test put in `loaded`.
class LoadedPaneModelTest : public ::testing::Test {
protected:
    struct Loaded {
        FileMetadataSummary metadata;
        std::optional<MailMessage> mailMessage;
        std::optional<QString> extractionNotes;
        IndexedPagePreview indexedPage;
        QString text = QStringLiteral("the stored text");
    };

    // Stops the shared metadata executor, then runs pending events while the members still exist,
    // since they are destroyed only after this body.
    ~LoadedPaneModelTest() override
    {
        FileMetadataExecutor::shutdownShared();
        QCoreApplication::processEvents();
    }

    SearchResult fileResult(const QString &name, const QString &fileType)
    {
        SearchResult result;
        result.id = ++m_lastID;
        result.fileName = name;
        result.path = folder.write(name, "contents of " + name.toUtf8());
        result.fileType = fileType;
        result.size = 1'234'567;
        result.modifiedAt = 1'700'000'000;
        result.snippet = QStringLiteral("the rent is due on the first day");
        return result;
    }

    SearchResult mailResult(const QString &path)
    {
        SearchResult result;
        // File results count up from 1 and mail results take the negated count from the same
        // counter, so no two results in one fixture share an id.
        result.id = -(++m_lastID);
        result.fileName = QStringLiteral("Lunch on Friday");
        result.path = path;
        result.fileType = QStringLiteral("eml");
        result.sourceType = SearchSourceType::email;
        result.modifiedAt = 1'700'000'000;
        result.snippet = QStringLiteral("see you at noon");
        return result;
    }

    void load(const SearchResult &result)
    {
        // The providers capture this copy, so changing `loaded` after the call does not reach
        // them; the store's lookup instead reads `loaded.metadata` at the moment it is called.
        const Loaded answers = loaded;
        awaitInEventLoop(model.loadPreview(
            result, &store, [answers](SearchResult) -> QCoro::Task<QString> { co_return answers.text; },
            [answers](SearchResult) -> QCoro::Task<std::optional<MailMessage>> { co_return answers.mailMessage; },
            [](SearchResult) -> QCoro::Task<std::optional<double>> { co_return 1000.0; },
            [answers](SearchResult) -> QCoro::Task<std::optional<QString>> { co_return answers.extractionNotes; },
            [answers](SearchResult) -> QCoro::Task<IndexedPagePreview> { co_return answers.indexedPage; }));
    }

    TemporaryFolder folder;
    Loaded loaded;
    FileMetadataStore store {[this](const QString &) { return loaded.metadata; }};
    PreviewPaneModel model {nullptr};

private:
    qint64 m_lastID = 0;
};
