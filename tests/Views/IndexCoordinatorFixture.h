/*
 * Builds a real index coordinator over a SQLite index in a temporary folder. Its extraction
 * registry reads only txt files, as UTF-8 text, and its deep-extraction step returns an empty
 * document. SetUp creates the store, the registry and the coordinator in that order. TearDown
 * waits for scanning to go idle and awaits the coordinator's shutdown, and members are destroyed
 * in reverse order, so the coordinator goes before the store and the temporary folder. Helpers
 * make folders of text files, list the coordinator's roots and filter the console's messages by
 * level.
 */
#pragma once

#include "Common/TemporaryFolder.h"
#include "Support/AwaitInEventLoop.h"
#include "ViewTestSupport.h"

#include "Extractors/AnyDocumentExtractor.h"
#include "Extractors/ExtractionRegistry.h"
#include "Indexing/IndexCoordinator.h"
#include "Model/AppPreferences.h"
#include "Model/ExtractedDocument.h"
#include "Model/ExtractionError.h"
#include "Store/SQLiteIndexStore.h"
#include "Support/DebugConsole.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

#include <memory>

// The index coordinator as the application runs it, over an index in a temporary folder,
// reading text files as they are; views under test observe it and act through it.
class IndexCoordinatorFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The canonical path resolves any symbolic links in the temporary folder's path, so every
        // path that makeFolder builds from it is already in canonical form.
        m_home = QDir(m_folder.path()).canonicalPath();
        m_store = std::make_shared<SQLiteIndexStore>(m_folder.filePath(QStringLiteral("data/index.sqlite3")), false);
        // One registry serves both registry parameters. It knows only the txt extension under
        // parser version plain-v1, which readText also stamps on each document.
        const ExtractionRegistry registry(
            {AnyDocumentExtractor({QStringLiteral("txt")}, QStringLiteral("plain-v1"), readText)});
        m_coordinator = std::make_unique<IndexCoordinator>(m_store, registry, registry, &m_console, m_preferences,
                                                           IndexCoordinator::DeepExtraction(noDeepOCR));
    }

    void TearDown() override
    {
        // SetUp may have failed before the coordinator existed, so only a built coordinator is
        // waited on and shut down.
        if (m_coordinator) {
            waitForIdle();
            awaitInEventLoop(m_coordinator->shutdown());
        }
        // Called even when there is no coordinator, so leftover background work ends before the
        // members are destroyed.
        settleBackgroundWork();
    }

    // A folder under the temporary home, made with the given text files in it.
    QString makeFolder(const QString &name, int files = 0) const
    {
        for (int file = 0; file < files; ++file)
            m_folder.write(name + QStringLiteral("/note-%1.txt").arg(file), "plain words");
        QDir().mkpath(m_home + u'/' + name);
        return m_home + u'/' + name;
    }

    bool waitForIdle()
    {
        // Both conditions must hold at the same check: no scan task is running and no full scan is
        // queued. Returns whether waitUntil saw that state.
        return waitUntil([this] { return !m_coordinator->hasScanTask() && !m_coordinator->queuedFullScanReason(); });
    }

    QStringList rootPaths() const
    {
        QStringList paths;
        for (const IndexRoot &root : m_coordinator->roots())
            paths.append(root.path);
        return paths;
    }

    // The console's messages at one level, oldest first.
    QStringList logged(DebugLogLevel level) const
    {
        QStringList messages;
        for (const DebugLogEntry &entry : m_console.entries()) {
            if (entry.level == level)
                messages.append(entry.message);
        }
        return messages;
    }

    TemporaryFolder m_folder;
    QString m_home;
    std::shared_ptr<SQLiteIndexStore> m_store;
    // Declared after m_folder, so the folder exists before the settings file path is taken; the
    // console in turn is built on these preferences.
    AppPreferences m_preferences {m_folder.filePath(QStringLiteral("settings.json"))};
    DebugConsole m_console {nullptr, m_preferences};
    std::unique_ptr<IndexCoordinator> m_coordinator;

private:
    // A file that cannot be opened throws ExtractionError, which is how a failed read reaches the
    // coordinator. Otherwise the whole file is decoded as UTF-8. The cancellation token is not
    // consulted.
    static QCoro::Task<ExtractedDocument> readText(QString path, CancellationToken)
    {
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly))
            throw ExtractionError(QStringLiteral("Could not read the file."));
        ExtractedDocument document;
        document.text = QString::fromUtf8(file.readAll());
        document.parserVersion = QStringLiteral("plain-v1");
        co_return document;
    }

    // Returns an empty document for every path, so deep extraction adds no text to any document.
    static QCoro::Task<ExtractedDocument> noDeepOCR(QString, CancellationToken) { co_return ExtractedDocument {}; }
};
