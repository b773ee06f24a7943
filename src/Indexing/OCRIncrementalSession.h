#pragma once

#include "Model/DocumentPageMap.h"
#include "Model/DocumentRecord.h"
#include "Model/IndexedPageText.h"
#include "Model/OCRFileRevision.h"
#include "Support/BootClock.h"
#include "Support/CancellationToken.h"
#include "Support/CoroutineMutex.h"

#include <qcoro/qcorotask.h>

#include <QString>

#include <functional>
#include <map>
#include <memory>
#include <optional>

class SQLiteIndexStore;

// Makes the pages of a long scanned document searchable while deep OCR is still reading
// it. It collects the recognised pages of one document and writes them into the index in
// small batches: the first page at once, then whenever 16 pages wait or 3 seconds have
// passed since the last write. Each write replaces the document's stored text with every
// page known so far, in page order with a page map, and keeps the document waiting for
// deep OCR. A write happens only while the file is still the revision being recognised
// and the index row is still the version the session last wrote or read, so the session
// never overwrites newer content.
//
// One session per document being recognised, created by the deep-OCR queue before the
// extraction worker starts. Operations run on the caller's thread (the main thread) and
// take their turn one at a time, each whole, including the wait for onUpdate; stat calls,
// page assembly and the store's write run in background work. The session must outlive
// its operations, and onUpdate must not call back into it.
class OCRIncrementalSession {
public:
    // Awaited after every write the store confirmed; the queue publishes the new text.
    using UpdateCallback = std::function<QCoro::Task<void>()>;
    // The monotonic clock that times the 3-second interval between writes.
    using Clock = std::function<BootClock::time_point()>;

    // document is the row as stored and the version the first write expects; text and
    // map are its stored text and page map. The pages of the map that lie inside the text
    // become the session's pages, and the stored text beyond the last of them (all of it
    // without a map) is kept after the pages in every write.
    OCRIncrementalSession(std::shared_ptr<SQLiteIndexStore> store, DocumentRecord document, const QString &text,
                          std::optional<DocumentPageMap> map, OCRFileRevision revision, UpdateCallback onUpdate,
                          Clock clock = &BootClock::now);
    OCRIncrementalSession(const OCRIncrementalSession &) = delete;
    OCRIncrementalSession &operator=(const OCRIncrementalSession &) = delete;

    // Takes one page as the extraction worker delivered it and writes when a batch is due.
    // Refuses the page with ExtractionError "Source changed during OCR; saved search text
    // was retained" when the file is no longer the revision, or the row no longer
    // describes it. Throws besides what flush() throws.
    QCoro::Task<void> accept(IndexedPageText page, CancellationToken token);
    // Writes the pages not yet written, if any. Throws CancellationError, the stat error
    // (PosixError), OCRWorkDeferred when the file changed (the pages stay pending) or the
    // row changed in the index (nothing is written), and the store's errors.
    QCoro::Task<void> flush(CancellationToken token);

    // The row version after the last write, or as given when nothing was written. Read it
    // on the thread that runs the operations, between them.
    const DocumentRecord &expected() const { return m_expected; }

private:
    QCoro::Task<void> flushInTurn(CancellationToken token);

    const std::shared_ptr<SQLiteIndexStore> m_store;
    const QString m_source;
    const OCRFileRevision m_revision;
    const UpdateCallback m_onUpdate;
    const Clock m_clock;
    CoroutineMutex m_turn;

    std::map<qint64, IndexedPageText> m_pages;
    QString m_legacyText;
    QString m_lastText;
    std::optional<DocumentPageMap> m_lastMap;
    qint64 m_pendingPages = 0;
    BootClock::time_point m_lastCommit;
    bool m_hasCommitted = false;
    DocumentRecord m_expected;
};
