#pragma once

#include "App/Preview/FileMetadataSummary.h"
#include "Model/SearchResult.h"
#include "Support/CancellationToken.h"
#include "Support/TaskHandle.h"

#include <qcoro/qcorotask.h>

#include <QHash>
#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>

// The main window's cache of file metadata summaries by path, for the result list's
// metadata columns, the preview and "Copy File Info". Reads run on FileMetadataExecutor;
// the maps are touched on the main thread only. At most one read runs per path, and every
// waiter for the path receives its summary. Beyond summaryCacheLimit entries the least
// recently used path is forgotten.
class FileMetadataStore final : public QObject {
    Q_OBJECT

public:
    // Blocking and never failing; runs off the main thread.
    using SummaryRead = std::function<FileMetadataSummary(const QString &path)>;

    static constexpr qsizetype summaryCacheLimit = 2000;

    explicit FileMetadataStore(QObject *parent = nullptr);
    // Reads with read instead of the file's own facts.
    explicit FileMetadataStore(SummaryRead read, QObject *parent = nullptr);
    ~FileMetadataStore() override;

    const QHash<QString, FileMetadataSummary> &summaries() const { return m_summaries; }

    // Starts reading the result's summary unless it is cached or being read; a cached one
    // counts as used.
    void ensureSummary(const SearchResult &result);
    // The cached summary, else the one being read, else a fresh read's. Forcing a fresh read
    // of a cached path takes invalidateSummary first.
    QCoro::Task<FileMetadataSummary> refreshSummary(SearchResult result);
    // Forgets the path's summary. A read already running for it was begun before the file
    // changed, so its summary is handed to those already waiting for it but never cached,
    // and the next request reads the file again.
    void invalidateSummary(const QString &path);

signals:
    void summariesChanged();

private:
    struct InFlightLoad {
        TaskHandle<FileMetadataSummary> task;
        // Tells a load that still owns its path from one that an invalidation left behind.
        quint64 generation = 0;
    };

    TaskHandle<FileMetadataSummary> startLoad(const QString &path);
    static QCoro::Task<FileMetadataSummary> load(CancellationToken token, QPointer<FileMetadataStore> store,
                                                 SummaryRead read, QString path, quint64 generation);
    void finishLoad(const QString &path, quint64 generation, const FileMetadataSummary &summary);
    void recordAccess(const QString &path);
    void evictBeyondLimit();

    SummaryRead m_read;
    QHash<QString, FileMetadataSummary> m_summaries;
    QHash<QString, InFlightLoad> m_inFlightTasks;
    quint64 m_loadGeneration = 0;
    quint64 m_summaryAccessCounter = 0;
    QHash<QString, quint64> m_summaryLastAccess;
};
