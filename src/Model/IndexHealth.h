#pragma once

#include "Model/OCRProgress.h"

#include <QString>

#include <optional>

// The state of the index the coordinator publishes; observers always receive the whole
// value.
struct IndexHealth {
    // Documents whose status is indexed.
    qint64 indexedDocumentCount = 0;
    qint64 pendingFiles = 0;
    qint64 currentScanTotal = 0;
    qint64 currentScanCompleted = 0;
    // Seconds since 1970 of the latest finished scan.
    std::optional<double> lastScanAt;
    // Changes whenever searchable content changes; a change starts a fresh search.
    quint64 contentVersion = 0;
    // Changes whenever groups of identical files may have changed.
    quint64 duplicateGroupsVersion = 0;
    bool isIndexing = false;
    // Documents whose status is failed.
    qint64 extractorFailures = 0;
    // Files, not pages, awaiting the deep-OCR pass.
    qint64 pendingDeepOCR = 0;
    std::optional<OCRProgress> ocrProgress;
    std::optional<QString> duplicateVerificationFile;
    // Online-only files that scans since launch left undownloaded.
    qint64 deferredOnlineOnly = 0;
    // The last indexing problem the person should act on, as a full sentence.
    std::optional<QString> lastError;

    static const IndexHealth empty;

    friend bool operator==(const IndexHealth &, const IndexHealth &) = default;
};

inline const IndexHealth IndexHealth::empty {};
