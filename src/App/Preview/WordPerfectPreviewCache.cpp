/*
 * Turns a WordPerfect document into a cached HTML page file and returns that file's path.
 * previewHTMLURL waits out any clear and computes the document's key off the main thread. It then
 * either joins a conversion already running under that key, or starts convert and registers it in
 * the shared State's conversions table so later requests join it. convert does the file work on
 * its own thread: it makes the folder, prunes once after start or clear, and reuses an existing
 * page, or else converts, checks the key again, prepares the page, writes it and prunes while
 * keeping it. Each conversion holds its own reference to State, and its entry in the table is
 * removed whether it succeeds or fails.
 */
#include "App/Preview/WordPerfectPreviewCache.h"

#include "App/Preview/DocumentPreviewHTML.h"
#include "App/Preview/PreviewCacheConversions.h"
#include "App/Preview/PreviewCacheFiles.h"
#include "Extractors/WordPerfectConverter.h"
#include "Model/AppPaths.h"
#include "Model/ExtractionError.h"
#include "Model/PosixError.h"
#include "Support/AtomicFileWrite.h"
#include "Support/CancellationToken.h"
#include "Support/WithBackgroundWork.h"
#include "Support/WithOwnThread.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <chrono>
#include <vector>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

// Everything a conversion needs. It is held by shared pointer, so a conversion started by
// previewHTMLURL keeps it alive while it runs.
struct WordPerfectPreviewCache::State {
    State(QString root, std::shared_ptr<const WordPerfectConverting> converter)
        : root(std::move(root))
        , converter(std::move(converter))
    {
    }

    // Never changed after construction: read by conversions on their own threads.
    const QString root;
    const std::shared_ptr<const WordPerfectConverting> converter;

    // Main thread only.
    PreviewCacheConversions conversions;
    // False until the first conversion after construction or clear() is started; that conversion
    // prunes before doing its own work.
    bool didPrune = false;
};

namespace {

// Seconds since 1970 as the shortest text that reads back to the same double, always with
// a decimal point: "1734160000.5", "1734160000.0".
QString secondsText(double seconds)
{
    // Room enough for the shortest form of any double.
    char digits[64];
    const auto result = std::to_chars(digits, digits + sizeof digits, seconds);
    QString text = QString::fromLatin1(digits, result.ptr - digits);
    // A whole number prints without a point ("1734160000"), so ".0" is added to give
    // "1734160000.0"; exponent forms such as "1e+22" are left as they are.
    if (!text.contains(QLatin1Char('.')) && !text.contains(QLatin1Char('e')))
        text += QStringLiteral(".0");
    return text;
}

// E.g. tv_sec 1734160000 and tv_nsec 500000000 give 1734160000.5.
double secondsOf(const statx_timestamp &time)
{
    return double(time.tv_sec) + double(time.tv_nsec) / 1e9;
}

bool isPageName(const QString &name)
{
    // 64 hex digits plus ".html" make 69 characters; only lower-case digits pass, as key() writes
    // them.
    if (name.size() != 69 || !name.endsWith(QLatin1String(".html")))
        return false;
    for (qsizetype index = 0; index < 64; ++index) {
        const QChar c = name.at(index);
        if (!((c >= QLatin1Char('0') && c <= QLatin1Char('9')) || (c >= QLatin1Char('a') && c <= QLatin1Char('f'))))
            return false;
    }
    return true;
}

// stat follows symbolic links, so a link to a regular file passes; a missing file, a fifo or a
// device does not.
bool isRegularFileFollowingLinks(const QString &path)
{
    struct stat status {};
    return ::stat(QFile::encodeName(path).constData(), &status) == 0 && S_ISREG(status.st_mode);
}

QString changedSentence()
{
    return QStringLiteral(
        "The WordPerfect file changed while its preview was being generated. Select it again to retry.");
}

}

WordPerfectPreviewCache::WordPerfectPreviewCache(QString root, std::shared_ptr<const WordPerfectConverting> converter)
    : m_state(std::make_shared<State>(std::move(root), std::move(converter)))
{
}

WordPerfectPreviewCache::~WordPerfectPreviewCache() = default;

WordPerfectPreviewCache &WordPerfectPreviewCache::shared()
{
    static WordPerfectPreviewCache cache(
        QDir(AppPaths::dataDirectory()).filePath(QStringLiteral("WordPerfectPreviewCache")),
        std::make_shared<const WordPerfectConverter>());
    return cache;
}

const QString &WordPerfectPreviewCache::root() const
{
    return m_state->root;
}

int WordPerfectPreviewCache::conversionsStarted() const
{
    return m_state->conversions.startedCount();
}

QString WordPerfectPreviewCache::key(const QString &path)
{
    // Absolute and cleaned, so two spellings of one path give one key.
    const QString standardized = QDir::cleanPath(QFileInfo(path).absoluteFilePath());
    // Flags 0 follow links. A field the file system does not report is written as "nil", or as 0
    // seconds for a time.
    struct statx status {};
    if (::statx(AT_FDCWD, QFile::encodeName(path).constData(), 0,
                STATX_INO | STATX_SIZE | STATX_MTIME | STATX_BTIME, &status)
        != 0)
        throw PosixError::fromErrno(errno);
    const QString inode = (status.stx_mask & STATX_INO) ? QString::number(status.stx_ino) : QStringLiteral("nil");
    const QString size = (status.stx_mask & STATX_SIZE) ? QString::number(status.stx_size) : QStringLiteral("nil");
    const double modified = (status.stx_mask & STATX_MTIME) ? secondsOf(status.stx_mtime) : 0;
    const double created = (status.stx_mask & STATX_BTIME) ? secondsOf(status.stx_btime) : 0;
    // E.g. tag|/home/a/x.wpd|1234|5678|1734160000.5|1734150000.0, hashed with SHA-256 and written
    // as 64 lower-case hex digits. Any change to the document's inode, size or times gives a new
    // key, so a stale page is never found again and is left for pruning.
    const QString text = QLatin1String(converterTag) + QLatin1Char('|') + standardized + QLatin1Char('|') + inode
        + QLatin1Char('|') + size + QLatin1Char('|') + secondsText(modified) + QLatin1Char('|')
        + secondsText(created);
    return QString::fromLatin1(QCryptographicHash::hash(text.toUtf8(), QCryptographicHash::Sha256).toHex());
}

void WordPerfectPreviewCache::prune(const QString &root, const QString &preserving)
{
    struct Page {
        QString name;
        qint64 size = 0;
        std::chrono::system_clock::time_point date;
    };
    // A missing or unreadable folder leaves nothing to prune.
    DIR *folder = ::opendir(QFile::encodeName(root).constData());
    if (!folder)
        return;
    // Names are gathered, and the folder closed, before any entry is examined or removed.
    std::vector<QString> names;
    while (const dirent *child = ::readdir(folder)) {
        const QString name = QFile::decodeName(child->d_name);
        if (isPageName(name))
            names.push_back(name);
    }
    ::closedir(folder);

    const QDir base(root);
    std::vector<Page> pages;
    for (const QString &name : names) {
        struct stat status {};
        // lstat: a symbolic link or a folder with a page's name is skipped, neither counted nor
        // removed.
        if (::lstat(QFile::encodeName(base.filePath(name)).constData(), &status) != 0 || !S_ISREG(status.st_mode))
            continue;
        using namespace std::chrono;
        const auto date = system_clock::time_point(duration_cast<system_clock::duration>(
            seconds(status.st_mtim.tv_sec) + nanoseconds(status.st_mtim.tv_nsec)));
        pages.push_back(Page{name, status.st_size, date});
    }
    // Newest first; the stable sort keeps directory order among equal times.
    std::stable_sort(pages.begin(), pages.end(), [](const Page &a, const Page &b) { return a.date > b.date; });

    // maximumAge is in seconds (30 days); a page last modified before cutoff is too old.
    const auto cutoff = std::chrono::system_clock::now()
        - std::chrono::duration_cast<std::chrono::system_clock::duration>(std::chrono::duration<double>(maximumAge));
    qint64 total = 0;
    // The total adds every page from the newest down, whether that page is kept or not. E.g. three
    // 60 MiB pages give totals of 60, 120 and 180 MiB, so only the oldest goes. Position 64 and
    // beyond, i.e. the 65th page onward, always goes.
    for (size_t position = 0; position < pages.size(); ++position) {
        const Page &page = pages[position];
        total += page.size;
        // The page just written is never removed, though its size still counts against older
        // pages.
        if (page.name == preserving)
            continue;
        // A failed unlink is ignored; the page is tried again at the next prune.
        if (position >= size_t(maximumEntries) || total > maximumBytes || page.date < cutoff)
            ::unlink(QFile::encodeName(base.filePath(page.name)).constData());
    }
}

QCoro::Task<QString> WordPerfectPreviewCache::previewHTMLURL(QString path, CancellationToken token)
{
    // A request already cancelled throws at once, before keying or converting.
    token.throwIfCancelled();
    // A copy of the pointer keeps State alive across every suspension below.
    const std::shared_ptr<State> state = m_state;
    // A clear in progress is waited out first, so no conversion starts in a folder that is being
    // deleted.
    co_await state->conversions.waitWhileClearing();
    // key() calls statx and hashes, so it runs off the main thread.
    auto keying = withBackgroundWork([path] { return key(path); });
    const QString documentKey = co_await keying;
    // A clear that began meanwhile is waited for; the key stays what it was.
    co_await state->conversions.waitWhileClearing();

    // A conversion already running for this key is joined instead of starting a second, so
    // conversionsStarted does not grow.
    if (const std::optional<TaskHandle<QString>> running = state->conversions.running(documentKey))
        co_return co_await PreviewCacheConversions::join(*running, token);

    // Set on the main thread before the task starts, so only one conversion after start or clear
    // prunes first.
    const bool pruneFirst = !state->didPrune;
    state->didPrune = true;
    // Passed to convert and given back to finished(), naming this conversion among those started
    // under the same key.
    const quint64 id = state->conversions.nextID();
    const TaskHandle<QString> task
        = TaskHandle<QString>::start(&WordPerfectPreviewCache::convert, state, path, documentKey, pruneFirst, id);
    // Registered before awaiting, so a request that arrives meanwhile finds it through running().
    state->conversions.started(documentKey, id, task);
    co_return co_await PreviewCacheConversions::join(task, token);
}

QCoro::Task<QString> WordPerfectPreviewCache::convert(CancellationToken token, std::shared_ptr<State> state,
                                                      QString path, QString documentKey, bool pruneFirst, quint64 id)
{
    // A failure is held rather than rethrown, so finished() runs once on every outcome before the
    // error passes on unchanged.
    std::exception_ptr failure;
    QString page;
    try {
        // The lambda captures copies, so the file work on its own thread needs nothing from this
        // coroutine frame.
        auto work = withOwnThread(
            [state, path, documentKey, pruneFirst](const CancellationToken &token) {
                token.throwIfCancelled();
                PreviewCacheFiles::makeFolders(state->root);
                if (pruneFirst)
                    prune(state->root, QString());
                const QString name = documentKey + QStringLiteral(".html");
                const QString target = QDir(state->root).filePath(name);
                // A page under this key matches the document as it is now, since the key covers
                // its path, identity, size and times.
                if (PreviewCacheFiles::isRegularFile(target))
                    return target;
                // Reading a pipe or a device under a document's name would never end.
                if (!isRegularFileFollowingLinks(path))
                    throw ExtractionError(QStringLiteral("Only a regular file can be previewed."));
                // Cancellation is checked only before and after this call, not during it.
                const QByteArray output = state->converter->convert(path, WordPerfectConversionFormat::htmlFormat);
                token.throwIfCancelled();
                // The key is computed again: if the document changed while it was read, the output
                // belongs to no stored key and is not kept.
                if (key(path) != documentKey)
                    throw ExtractionError(changedSentence());
                const QString prepared = DocumentPreviewHTML::prepare(output);
                token.throwIfCancelled();
                // Mode 0600 makes the page owner-only, like its folder.
                writeFileAtomically(target, prepared.toUtf8(), 0600, FileDurability::process);
                // Pruning after each write keeps the folder within limits; the new page is
                // preserved.
                prune(state->root, name);
                return target;
            },
            token);
        page = co_await work;
    } catch (...) {
        failure = std::current_exception();
    }
    // Runs on success, failure and cancellation alike, so a later request for this key starts
    // afresh instead of joining a finished task.
    state->conversions.finished(documentKey, id);
    if (failure)
        std::rethrow_exception(failure);
    co_return page;
}

QCoro::Task<void> WordPerfectPreviewCache::clear()
{
    const std::shared_ptr<State> state = m_state;
    co_await state->conversions.clear(state->root);
    // Reached only when the clear succeeded; a clear that throws leaves didPrune as it was.
    state->didPrune = false;
}
