/*
 * Provides a gtest fixture that fills a real SQLite index with document rows through the store's
 * own upsert batches. It builds a failed-files view model over that index with a ScriptedRetrier.
 * model() creates the model lazily, so tests add rows first and reset m_model to force a fresh
 * load. Helpers find rows and ids by file name. refuseStatusChanges installs a trigger that aborts
 * every extraction_status update, which lets tests drive the model's failure paths.
 */
#pragma once

#include "Common/TemporaryFolder.h"
#include "Support/AwaitInEventLoop.h"
#include "ViewTestSupport.h"

#include "App/Views/FailedFiles/FailedFilesViewModel.h"
#include "Model/DocumentRecord.h"
#include "Model/IndexPersistenceOperation.h"
#include "Model/IndexedDocumentMutation.h"
#include "Store/RawDatabase.h"
#include "Store/SQLiteIndexStore.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>

// Failed and ignored documents in a real index, written through the store's own batches,
// and a failed-files model over its write connection with a scripted coordinator.
class FailedFilesFixture : public ::testing::Test {
protected:
    // Every row sits under the same root with fixed size and times. fileType is the upper-cased
    // text after the last dot, so "a.pdf" gets "PDF". The status defaults to failed with a stored
    // message; passing std::nullopt stores no message.
    void add(const QString &name, ExtractionStatus status = ExtractionStatus::failed,
             std::optional<QString> error = QStringLiteral("The PDF could not be read."))
    {
        DocumentRecord document;
        document.rootPath = QStringLiteral("/home/anna/Documents");
        document.path = document.rootPath + u'/' + name;
        document.fileName = name;
        document.fileType = name.section(u'.', -1).toUpper();
        document.size = 100;
        document.modifiedAt = 1'700'000'000;
        document.parserVersion = QStringLiteral("plain-v1");
        document.lastIndexedAt = 1'700'000'000;
        document.lastSeenAt = 1'700'000'000;
        document.extractionStatus = status;
        document.errorMessage = std::move(error);
        IndexedDocumentMutation mutation;
        mutation.document = document;
        // One upsert per call, applied through the store's batch path.
        m_store->apply({IndexPersistenceOperation::upsert(std::move(mutation))});
    }

    // Returned by reference, so tests can reset it or take weak pointers to the same m_model. It
    // is built on first use from the current m_store and m_retrier.
    std::shared_ptr<FailedFilesViewModel> &model()
    {
        if (!m_model)
            m_model = FailedFilesViewModel::create(m_store, m_retrier);
        return m_model;
    }

    void load() { awaitInEventLoop(model()->load()); }

    QString databasePath() const { return m_folder.filePath(QStringLiteral("index.sqlite3")); }

    QStringList names(const QList<FailedFileItem> &items) const
    {
        QStringList result;
        for (const FailedFileItem &item : items)
            result.append(item.fileName);
        return result;
    }

    qint64 idOf(const QString &name, const QList<FailedFileItem> &items) const
    {
        for (const FailedFileItem &item : items) {
            if (item.fileName == name)
                return item.id;
        }
        // Records a non-fatal failure and returns -1, an id no row has, so the test carries on.
        ADD_FAILURE() << "no row " << name.toStdString();
        return -1;
    }

    const FailedFileItem *row(const QString &name) const
    {
        // Reads m_model directly, so the model must already exist. Only the failed list is
        // searched, and nullptr comes back when the name isn't there.
        for (const FailedFileItem &item : m_model->files()) {
            if (item.fileName == name)
                return &item;
        }
        return nullptr;
    }

    // Every status change of a document fails from now on.
    void refuseStatusChanges() const
    {
        // A separate connection installs the trigger in the database schema, so the store's own
        // later writes meet it too.
        RawDatabase(databasePath())
            .execute(QStringLiteral("CREATE TRIGGER refuse_status BEFORE UPDATE OF extraction_status ON documents "
                                    "BEGIN SELECT RAISE(ABORT, 'status changes refused'); END;"));
    }

    TemporaryFolder m_folder;
    // m_folder must be constructed before this initializer, which calls databasePath().
    std::shared_ptr<SQLiteIndexStore> m_store = std::make_shared<SQLiteIndexStore>(databasePath(), false);
    std::shared_ptr<ScriptedRetrier> m_retrier = std::make_shared<ScriptedRetrier>();
    std::shared_ptr<FailedFilesViewModel> m_model;
};
