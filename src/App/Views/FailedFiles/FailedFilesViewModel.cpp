/*
 * Holds the failed and ignored lists, their total counts, a load error, a retry flag and a retry
 * log. The setters emit a signal only when the value really changes, while appendLog emits on
 * every line. load fills both lists from the SQLite store, wrapping each store call in
 * withUserInitiatedWork and awaiting it. ignore and unignore write the new status, then move the
 * row between the two lists locally. retryAll and retrySingle set the retry flag and run retryRow
 * for each id through the coordinator, then ask the coordinator to refresh health. The coroutines
 * take shared_from_this first, which is why the model must be created through create.
 */
#include "App/Views/FailedFiles/FailedFilesViewModel.h"

#include "Model/MaroviError.h"
#include "Store/SQLiteIndexStore.h"
#include "Support/WithUserInitiatedWork.h"

#include <QCollator>

#include <algorithm>

namespace {

// How many more rows than counted a fetch may return: rows can appear between the count
// and the fetch.
constexpr qint64 fetchHeadroom = 100;

// Returns the index of the first item with that id, or -1 when there is none. The search is
// linear.
qsizetype positionOf(const QList<FailedFileItem> &items, qint64 id)
{
    const auto found =
        std::find_if(items.cbegin(), items.cend(), [id](const FailedFileItem &item) { return item.id == id; });
    return found == items.cend() ? -1 : qsizetype(found - items.cbegin());
}

// Records without an id are left out, and the rest keep the store's order.
QList<FailedFileItem> itemsFrom(const QList<DocumentRecord> &records)
{
    QList<FailedFileItem> items;
    items.reserve(records.size());
    for (const DocumentRecord &record : records) {
        if (std::optional<FailedFileItem> item = FailedFileItem::from(record))
            items.append(std::move(*item));
    }
    return items;
}

// By file name in the person's locale, ignoring case; rows that compare equal keep their
// order.
void sortByName(QList<FailedFileItem> &items)
{
    // A default QCollator uses the default locale.
    QCollator collator;
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    std::stable_sort(items.begin(), items.end(), [&collator](const FailedFileItem &a, const FailedFileItem &b) {
        return collator.compare(a.fileName, b.fileName) < 0;
    });
}

}

std::shared_ptr<FailedFilesViewModel> FailedFilesViewModel::create(std::shared_ptr<SQLiteIndexStore> store,
                                                                   std::shared_ptr<FailedFileRetrying> coordinator)
{
    // The model is owned by a shared_ptr from the start, so the shared_from_this calls in its
    // coroutines are valid.
    return std::shared_ptr<FailedFilesViewModel>(new FailedFilesViewModel(std::move(store), std::move(coordinator)));
}

FailedFilesViewModel::FailedFilesViewModel(std::shared_ptr<SQLiteIndexStore> store,
                                           std::shared_ptr<FailedFileRetrying> coordinator)
    : m_store(std::move(store))
    , m_coordinator(std::move(coordinator))
{
}

FailedFilesViewModel::~FailedFilesViewModel() = default;

QCoro::Task<void> FailedFilesViewModel::load()
{
    // self keeps the model alive across every co_await, even if all other owners let go.
    const auto self = shared_from_this();
    // The store pointer is copied so that each wrapped call holds its own reference to the store.
    const std::shared_ptr<SQLiteIndexStore> store = m_store;
    try {
        auto countFailed = withUserInitiatedWork([store] { return store->failedDocumentCount(); });
        setTotalFailedCount(co_await countFailed);
        // The fetch limit is the count plus the headroom. For example, a count of 250 fetches at
        // most 350 rows.
        const qint64 failedLimit = m_totalFailedCount + fetchHeadroom;
        auto fetchFailed
            = withUserInitiatedWork([store, failedLimit] { return store->fetchFailedDocuments(failedLimit); });
        setFiles(itemsFrom(co_await fetchFailed));

        auto countIgnored = withUserInitiatedWork([store] { return store->ignoredDocumentCount(); });
        setTotalIgnoredCount(co_await countIgnored);
        const qint64 ignoredLimit = m_totalIgnoredCount + fetchHeadroom;
        auto fetchIgnored =
            withUserInitiatedWork([store, ignoredLimit] { return store->fetchIgnoredDocuments(ignoredLimit); });
        setIgnoredFiles(itemsFrom(co_await fetchIgnored));
    } catch (const std::exception &error) {
        setLoadError(errorDescription(error));
        setFiles({});
        setIgnoredFiles({});
    }
}

QCoro::Task<void> FailedFilesViewModel::ignore(qint64 id)
{
    co_await move(id, Move::toIgnored);
}

QCoro::Task<void> FailedFilesViewModel::unignore(qint64 id)
{
    co_await move(id, Move::toFailed);
}

QCoro::Task<void> FailedFilesViewModel::move(qint64 id, Move direction)
{
    const auto self = shared_from_this();
    const bool toIgnored = direction == Move::toIgnored;
    // The reference is used only before the first co_await, to find the row and copy its name.
    const QList<FailedFileItem> &source = toIgnored ? m_files : m_ignoredFiles;
    const qsizetype found = positionOf(source, id);
    if (found < 0)
        co_return;
    // The name is copied because the list may change while the store write is awaited.
    const QString fileName = source.at(found).fileName;

    const std::shared_ptr<SQLiteIndexStore> store = m_store;
    const ExtractionStatus status = toIgnored ? ExtractionStatus::ignored : ExtractionStatus::failed;
    try {
        auto change = withUserInitiatedWork([store, status, id] { store->setExtractionStatus(status, id); });
        co_await change;
    } catch (const std::exception &error) {
        appendLog((toIgnored ? QStringLiteral("  ✗ Could not ignore ") : QStringLiteral("  ✗ Could not un-ignore "))
                  + fileName + QStringLiteral(": ") + errorDescription(error));
        co_return;
    }

    // Looked up again: the list may have been re-sorted or shortened while the store wrote.
    QList<FailedFileItem> from = toIgnored ? m_files : m_ignoredFiles;
    const qsizetype position = positionOf(from, id);
    if (position >= 0) {
        FailedFileItem item = from.takeAt(position);
        // A moved row loses any retry outcome and starts again as pending.
        item.retryStatus = RetryStatus::pending();
        QList<FailedFileItem> to = toIgnored ? m_ignoredFiles : m_files;
        to.append(std::move(item));
        sortByName(to);
        if (toIgnored) {
            // The lists are set before the counts. The decrement is clamped at zero, so a count of
            // 0 stays 0.
            setFiles(std::move(from));
            setIgnoredFiles(std::move(to));
            setTotalFailedCount(std::max<qint64>(m_totalFailedCount - 1, 0));
            setTotalIgnoredCount(m_totalIgnoredCount + 1);
        } else {
            setIgnoredFiles(std::move(from));
            setFiles(std::move(to));
            setTotalIgnoredCount(std::max<qint64>(m_totalIgnoredCount - 1, 0));
            setTotalFailedCount(m_totalFailedCount + 1);
        }
    }
    // Health is refreshed after every successful write, even when the row was no longer in the
    // local list.
    co_await m_coordinator->refreshHealth();
}

QCoro::Task<void> FailedFilesViewModel::ignoreAllFailed()
{
    const auto self = shared_from_this();
    // Ignore All does nothing while a retry runs.
    if (m_isRetrying)
        co_return;
    QList<qint64> candidates;
    // Rows whose retry succeeded are left out. The ids are collected first because each ignore
    // changes m_files.
    for (const FailedFileItem &item : std::as_const(m_files)) {
        if (!item.retryStatus.isSucceeded())
            candidates.append(item.id);
    }
    for (const qint64 id : std::as_const(candidates))
        co_await ignore(id);
    const qsizetype count = candidates.size();
    // The count is the number of ids collected above. For example, 1 gives "Ignored 1 file." and 3
    // gives "Ignored 3 files."
    appendLog(QStringLiteral("Ignored %1 file%2.").arg(count).arg(count == 1 ? QString() : QStringLiteral("s")));
}

QCoro::Task<void> FailedFilesViewModel::retryAll()
{
    const auto self = shared_from_this();
    if (m_isRetrying)
        co_return;
    // The flag is raised before the log is cleared, so a second Retry All or retrySingle started
    // meanwhile returns at once.
    setRetrying(true);
    clearLog();
    // The rows as they are now, each found again by id when its turn comes.
    QList<qint64> ids;
    ids.reserve(m_files.size());
    for (const FailedFileItem &item : std::as_const(m_files))
        ids.append(item.id);
    for (const qint64 id : std::as_const(ids))
        co_await retryRow(id);
    setRetrying(false);
    appendLog(QStringLiteral("Retry complete."));
    // Health is refreshed once, after every row has been tried and the flag has been lowered.
    co_await m_coordinator->refreshHealth();
}

QCoro::Task<void> FailedFilesViewModel::retrySingle(qsizetype position)
{
    const auto self = shared_from_this();
    // It does nothing while another retry runs, or when the position is outside the failed list.
    if (m_isRetrying || position < 0 || position >= m_files.size())
        co_return;
    setRetrying(true);
    co_await retryRow(m_files.at(position).id);
    setRetrying(false);
    co_await m_coordinator->refreshHealth();
}

QCoro::Task<void> FailedFilesViewModel::retryRow(qint64 id)
{
    const qsizetype position = positionOf(m_files, id);
    // An id no longer in the failed list, for example one ignored while earlier rows were retried,
    // is skipped without a log line.
    if (position < 0)
        co_return;
    const QString fileName = m_files.at(position).fileName;
    // The name and path are copied before the await, since m_files may change while the
    // coordinator works.
    const QString path = m_files.at(position).path;
    setStatus(id, RetryStatus::retrying());
    appendLog(QStringLiteral("Retrying ") + fileName + QStringLiteral("..."));

    const FailedFileRetrying::Result result = co_await m_coordinator->retryFailedFile(path);
    // The coordinator's diagnostics are logged before the outcome line for this file.
    for (const QString &line : result.diagnostics)
        appendLog(line);
    if (result.success) {
        setStatus(id, RetryStatus::succeeded());
        appendLog(QStringLiteral("  ✓ ") + fileName + QStringLiteral(": ") + result.message);
    } else {
        // The failure keeps its message, so errorText can show "Retry: " followed by it when it
        // differs from the stored one.
        setStatus(id, RetryStatus::failed(result.message));
        appendLog(QStringLiteral("  ✗ ") + fileName + QStringLiteral(": ") + result.message);
    }
}

void FailedFilesViewModel::setFiles(QList<FailedFileItem> files)
{
    // An equal list emits nothing, so the list models are not asked to follow a change that did
    // not happen.
    if (files == m_files)
        return;
    m_files = std::move(files);
    emit filesChanged();
}

void FailedFilesViewModel::setIgnoredFiles(QList<FailedFileItem> files)
{
    if (files == m_ignoredFiles)
        return;
    m_ignoredFiles = std::move(files);
    emit ignoredFilesChanged();
}

void FailedFilesViewModel::setRetrying(bool retrying)
{
    if (retrying == m_isRetrying)
        return;
    m_isRetrying = retrying;
    emit isRetryingChanged();
}

void FailedFilesViewModel::setTotalFailedCount(qint64 count)
{
    if (count == m_totalFailedCount)
        return;
    m_totalFailedCount = count;
    emit totalFailedCountChanged();
}

void FailedFilesViewModel::setTotalIgnoredCount(qint64 count)
{
    if (count == m_totalIgnoredCount)
        return;
    m_totalIgnoredCount = count;
    emit totalIgnoredCountChanged();
}

void FailedFilesViewModel::setLoadError(std::optional<QString> error)
{
    if (error == m_loadError)
        return;
    m_loadError = std::move(error);
    emit loadErrorChanged();
}

void FailedFilesViewModel::appendLog(const QString &line)
{
    m_retryLog.append(line);
    emit retryLogChanged();
}

void FailedFilesViewModel::clearLog()
{
    // Clearing an already empty log emits nothing.
    if (m_retryLog.isEmpty())
        return;
    m_retryLog.clear();
    emit retryLogChanged();
}

void FailedFilesViewModel::setStatus(qint64 id, const RetryStatus &status)
{
    const qsizetype position = positionOf(m_files, id);
    // An unknown id, or a status equal to the current one, changes nothing and emits no signal.
    if (position < 0 || m_files.at(position).retryStatus == status)
        return;
    m_files[position].retryStatus = status;
    // Only the status changes and the ids keep their order, so a list model following this signal
    // updates just that row.
    emit filesChanged();
}
