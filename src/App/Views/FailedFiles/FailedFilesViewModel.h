#pragma once

#include "App/Views/FailedFiles/FailedFileItem.h"
#include "App/Views/FailedFiles/FailedFileRetrying.h"

#include <qcoro/qcorotask.h>

#include <QList>
#include <QObject>
#include <QStringList>

#include <memory>
#include <optional>

class SQLiteIndexStore;

// The documents whose extraction failed and those set aside as ignored: moves them between
// the two lists and retries failed files one after another, with a log of what happened.
// Lives on the main thread, shared: every operation holds the model until it ends, so a
// retry goes on after its window has closed.
//
// Rows keep their identity across every wait by id: an operation notes the ids it works
// on before it waits and looks each row up again afterwards, because another operation
// (an un-ignore re-sorting the list, a second ignore) may have moved or removed it. A row
// gone meanwhile is left alone.
class FailedFilesViewModel final : public QObject, public std::enable_shared_from_this<FailedFilesViewModel> {
    Q_OBJECT
    Q_PROPERTY(bool isRetrying READ isRetrying NOTIFY isRetryingChanged)
    Q_PROPERTY(qint64 totalFailedCount READ totalFailedCount NOTIFY totalFailedCountChanged)
    Q_PROPERTY(qint64 totalIgnoredCount READ totalIgnoredCount NOTIFY totalIgnoredCountChanged)
    Q_PROPERTY(QStringList retryLog READ retryLog NOTIFY retryLogChanged)

public:
    // store is the write connection.
    static std::shared_ptr<FailedFilesViewModel> create(std::shared_ptr<SQLiteIndexStore> store,
                                                        std::shared_ptr<FailedFileRetrying> coordinator);
    ~FailedFilesViewModel() override;

    const QList<FailedFileItem> &files() const { return m_files; }
    const QList<FailedFileItem> &ignoredFiles() const { return m_ignoredFiles; }
    const QList<FailedFileItem> &items(FailedFilesSection section) const
    {
        return section == FailedFilesSection::failed ? m_files : m_ignoredFiles;
    }
    const QStringList &retryLog() const { return m_retryLog; }
    bool isRetrying() const { return m_isRetrying; }
    qint64 totalFailedCount() const { return m_totalFailedCount; }
    qint64 totalIgnoredCount() const { return m_totalIgnoredCount; }
    const std::optional<QString> &loadError() const { return m_loadError; }

    // None of these throws: failures end up in loadError() or as log lines.
    QCoro::Task<void> load();
    QCoro::Task<void> ignore(qint64 id);
    QCoro::Task<void> unignore(qint64 id);
    QCoro::Task<void> ignoreAllFailed();
    QCoro::Task<void> retryAll();
    QCoro::Task<void> retrySingle(qsizetype position);

signals:
    void filesChanged();
    void ignoredFilesChanged();
    void retryLogChanged();
    void isRetryingChanged();
    void totalFailedCountChanged();
    void totalIgnoredCountChanged();
    void loadErrorChanged();

private:
    FailedFilesViewModel(std::shared_ptr<SQLiteIndexStore> store, std::shared_ptr<FailedFileRetrying> coordinator);

    enum class Move { toIgnored, toFailed };
    QCoro::Task<void> move(qint64 id, Move direction);
    // Retries the row with this id if it is still listed; the caller has set isRetrying.
    QCoro::Task<void> retryRow(qint64 id);

    void setFiles(QList<FailedFileItem> files);
    void setIgnoredFiles(QList<FailedFileItem> files);
    void setRetrying(bool retrying);
    void setTotalFailedCount(qint64 count);
    void setTotalIgnoredCount(qint64 count);
    void setLoadError(std::optional<QString> error);
    void appendLog(const QString &line);
    void clearLog();
    void setStatus(qint64 id, const RetryStatus &status);

    std::shared_ptr<SQLiteIndexStore> m_store;
    std::shared_ptr<FailedFileRetrying> m_coordinator;
    QList<FailedFileItem> m_files;
    QList<FailedFileItem> m_ignoredFiles;
    QStringList m_retryLog;
    bool m_isRetrying = false;
    qint64 m_totalFailedCount = 0;
    qint64 m_totalIgnoredCount = 0;
    std::optional<QString> m_loadError;
};
