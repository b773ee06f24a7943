#pragma once

#include "Model/DocumentRecord.h"
#include "Model/IndexPersistenceOperation.h"

#include <QFileInfo>
#include <QString>

// A plausible indexed document at `path` under `rootPath`, for tests that write through
// the store; callers change the fields their case is about.
inline DocumentRecord documentAt(const QString &rootPath, const QString &path)
{
    DocumentRecord document;
    document.rootPath = rootPath;
    document.path = path;
    document.fileName = QFileInfo(path).fileName();
    document.fileType = QFileInfo(path).suffix().toUpper();
    document.size = 1234;
    document.modifiedAt = 1'700'000'000.25;
    document.fingerprint = QStringLiteral("fingerprint");
    document.parserVersion = QStringLiteral("plain-v1");
    document.lastIndexedAt = 1'700'000'100.5;
    document.lastSeenAt = 1'700'000'100.5;
    return document;
}

inline IndexPersistenceOperation upsertOf(const DocumentRecord &document, const QString &text,
                                          std::optional<bool> pendingDeepOCR = std::nullopt)
{
    IndexedDocumentMutation mutation;
    mutation.document = document;
    mutation.text = text;
    mutation.pendingDeepOCR = pendingDeepOCR;
    return IndexPersistenceOperation::upsert(std::move(mutation));
}
