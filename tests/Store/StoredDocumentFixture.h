#pragma once

#include "Common/TemporaryFolder.h"
#include "Model/DocumentPageMap.h"
#include "Model/DocumentRecord.h"
#include "Model/IndexPersistenceOperation.h"
#include "Model/VerifiedFileContent.h"
#include "RawDatabase.h"
#include "Store/SQLiteIndexStore.h"

#include <QFileInfo>

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

// A write store over a fresh database, documents stored through it, and a second
// connection to the same file that plays another store object or process changing rows
// behind the store's back.
class StoredDocumentFixture : public ::testing::Test {
protected:
    StoredDocumentFixture()
        : m_store(std::make_unique<SQLiteIndexStore>(databasePath(), false))
        , m_other(std::make_unique<RawDatabase>(databasePath()))
    {
    }

    QString databasePath() const { return m_folder.filePath(QStringLiteral("veltora.sqlite3")); }
    SQLiteIndexStore &store() { return *m_store; }
    const RawDatabase &other() const { return *m_other; }
    // A new store object over the same file, as after a restart.
    void reopenStore()
    {
        m_store.reset();
        m_store = std::make_unique<SQLiteIndexStore>(databasePath(), false);
    }

    // A plausible indexed document at /root/<name>; callers change what their case is about.
    static DocumentRecord documentNamed(const QString &name)
    {
        DocumentRecord document;
        document.rootPath = QStringLiteral("/root");
        document.path = QStringLiteral("/root/") + name;
        document.fileName = name;
        document.fileType = QFileInfo(name).suffix().toUpper();
        document.size = 4096;
        document.modifiedAt = 1'700'000'000.25;
        document.fingerprint = QStringLiteral("fp-") + name;
        document.parserVersion = QStringLiteral("pdfkit-ocr-v1");
        document.lastIndexedAt = 1'700'000'500.5;
        document.lastSeenAt = 1'700'000'500.5;
        return document;
    }

    // Stores the document through a persistence batch and returns it as stored, id included.
    DocumentRecord stored(const DocumentRecord &document, const QString &text = QStringLiteral("some text"),
                          std::optional<bool> pendingDeepOCR = std::nullopt,
                          const std::optional<VerifiedFileContent> &digest = std::nullopt,
                          const std::optional<DocumentPageMap> &pageMap = std::nullopt)
    {
        IndexedDocumentMutation mutation;
        mutation.document = document;
        mutation.text = text;
        mutation.pendingDeepOCR = pendingDeepOCR;
        mutation.verifiedContent = digest;
        mutation.pageMap = pageMap;
        m_store->apply({IndexPersistenceOperation::upsert(mutation)});
        return *m_store->fetchDocument(document.path);
    }

    // A digest of exactly the revision the document describes, its modification time moved
    // by nanosecondsOff.
    static VerifiedFileContent digestOf(const DocumentRecord &document, const QString &digest,
                                        qint64 nanosecondsOff = 0)
    {
        const auto wholeSeconds = static_cast<qint64>(document.modifiedAt);
        VerifiedFileContent content;
        content.digest = digest;
        content.revision.file.size = document.size;
        content.revision.file.modifiedSeconds = wholeSeconds;
        content.revision.file.modifiedNanoseconds =
            std::llround((document.modifiedAt - static_cast<double>(wholeSeconds)) * 1e9) + nanosecondsOff;
        content.revision.file.inode = 42;
        content.revision.file.device = 7;
        content.revision.changedSeconds = wholeSeconds + 1;
        return content;
    }

    qint64 integer(const QString &sql) const { return m_other->integer(sql); }
    QString text(const QString &sql) const
    {
        const QStringList texts = m_other->texts(sql);
        return texts.isEmpty() ? QString() : texts.front();
    }

private:
    TemporaryFolder m_folder;
    std::unique_ptr<SQLiteIndexStore> m_store;
    std::unique_ptr<RawDatabase> m_other;
};
