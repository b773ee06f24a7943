/*
 * Caches LibreOffice renderings of documents on disk, one entry per document revision and
 * renderer. A request computes the key and looks for the page on a background thread. It then
 * joins a running conversion for that key, or starts one. Conversions run on their own threads and
 * stage their output in a work folder before renaming it into place. Shared state is held through
 * a shared_ptr so that coroutines outlive no data they use. A prune runs at most every five
 * minutes and spares the keys in flight.
 */
#include "App/Preview/QuickLookHTMLPreviewCache.h"

#include "App/Preview/DocumentPreviewHTML.h"
#include "App/Preview/PreviewCacheConversions.h"
#include "App/Preview/PreviewCacheError.h"
#include "App/Preview/PreviewCacheFiles.h"
#include "Model/AppPaths.h"
#include "Model/ExtractionError.h"
#include "Model/OCRFileRevision.h"
#include "Model/PosixError.h"
#include "Support/AtomicFileWrite.h"
#include "Support/CancellationToken.h"
#include "Support/CommandRunnerError.h"
#include "Support/FileTreeRemoval.h"
#include "Support/LocalFileAvailability.h"
#include "Support/WithBackgroundWork.h"
#include "Support/WithOwnThread.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>

#include <stdio.h>

namespace {

// Requests prune only when this long has passed since the last successful prune, or when none has
// run since construction or clear().
constexpr auto pruneInterval = std::chrono::seconds(300);

QString changedSentence()
{
    return QStringLiteral("The Word document changed while its preview was being generated. Select it again to retry.");
}

}

// Kept behind a shared_ptr that every coroutine copies, so a suspended request or conversion still
// has its table and settings after the cache object is gone.
struct QuickLookHTMLPreviewCache::State {
    explicit State(Settings settings)
        : settings(std::move(settings))
    {
    }

    // Never changed after construction: read by conversions on their own threads.
    const Settings settings;

    // Main thread only.
    PreviewCacheConversions conversions;
    // Set only when a prune finishes without throwing. It is empty until then and again after
    // clear(), which makes the next request prune.
    std::optional<PreviewCachePolicy::Clock::time_point> lastPrune;
    // Keeps a second prune from starting while one is still awaiting its background work.
    bool pruneRunning = false;

    // An explicit cacheRoot wins. Otherwise the subdirectory sits under the application's data
    // folder.
    QString root() const
    {
        if (!settings.cacheRoot.isEmpty())
            return settings.cacheRoot;
        return QDir(AppPaths::dataDirectory()).filePath(settings.subdirectory);
    }

    // Every key with a running conversion, plus the one being requested, so a prune never removes
    // an entry that is being written or is about to be returned.
    QSet<QString> preserved(const QString &key) const
    {
        QSet<QString> names = conversions.keys();
        if (!key.isEmpty())
            names.insert(key);
        return names;
    }
};

// Result of the background lookup: the key, the page path it implies, and whether that page
// already exists as a regular file.
struct QuickLookHTMLPreviewCache::KeyLookup {
    QString key;
    QString page;
    bool pageExists = false;
};

namespace {

// The page folder is named after the document's file name, for example "Deck.pptx" gives
// "Deck.pptx.qlpreview".
QString pageFolderName(const QString &path)
{
    return QFileInfo(path).fileName() + QStringLiteral(".qlpreview");
}

QuickLookHTMLPreviewCache::Settings presentationSettings()
{
    QuickLookHTMLPreviewCache::Settings settings;
    settings.subdirectory = QStringLiteral("PresentationPreviewCache");
    settings.errorDomain = QStringLiteral("VeltoraPresentationPreview");
    settings.timeoutDescription
        = QStringLiteral("Presentation preview generation timed out. Large decks may take longer on first open.");
    settings.missingPreviewDescription = QStringLiteral("LibreOffice did not produce a presentation preview.");
    settings.renderer = QuickLookHTMLPreviewCache::Renderer::pdf;
    settings.converter = std::make_shared<const LibreOfficeConverter>();
    return settings;
}

QuickLookHTMLPreviewCache::Settings wordDocumentSettings()
{
    QuickLookHTMLPreviewCache::Settings settings;
    settings.subdirectory = QStringLiteral("WordDocumentPreviewCache");
    settings.errorDomain = QStringLiteral("VeltoraWordDocumentPreview");
    settings.timeoutDescription
        = QStringLiteral("Word document preview generation timed out. Large documents may take longer on first open.");
    settings.missingPreviewDescription = QStringLiteral("LibreOffice did not produce a Word document preview.");
    settings.renderer = QuickLookHTMLPreviewCache::Renderer::wordHTML;
    settings.converter = std::make_shared<const LibreOfficeConverter>();
    return settings;
}

}

QuickLookHTMLPreviewCache::QuickLookHTMLPreviewCache(Settings settings)
    : m_state(std::make_shared<State>(std::move(settings)))
{
}

QuickLookHTMLPreviewCache::~QuickLookHTMLPreviewCache() = default;

QuickLookHTMLPreviewCache &QuickLookHTMLPreviewCache::presentations()
{
    static QuickLookHTMLPreviewCache cache(presentationSettings());
    return cache;
}

QuickLookHTMLPreviewCache &QuickLookHTMLPreviewCache::wordDocuments()
{
    static QuickLookHTMLPreviewCache cache(wordDocumentSettings());
    return cache;
}

QString QuickLookHTMLPreviewCache::rendererValue(Renderer renderer)
{
    return renderer == Renderer::pdf ? QStringLiteral("libreOfficePDF") : QStringLiteral("libreOfficeHTML");
}

QString QuickLookHTMLPreviewCache::pageFileName(Renderer renderer)
{
    return renderer == Renderer::pdf ? QStringLiteral("Preview.pdf") : QStringLiteral("Preview.html");
}

const QuickLookHTMLPreviewCache::Settings &QuickLookHTMLPreviewCache::settings() const
{
    return m_state->settings;
}

int QuickLookHTMLPreviewCache::conversionsStarted() const
{
    return m_state->conversions.startedCount();
}

QString QuickLookHTMLPreviewCache::cacheRoot() const
{
    return m_state->root();
}

// FNV-1a over the bytes, XOR then multiply for each byte, with the standard 64-bit offset basis
// and prime. Unsigned overflow wraps modulo 2^64.
quint64 QuickLookHTMLPreviewCache::fnv1a64(const QByteArray &bytes)
{
    quint64 hash = 0xcbf29ce484222325ULL;
    for (const char byte : bytes) {
        hash ^= quint64(quint8(byte));
        hash *= 0x100000001b3ULL;
    }
    return hash;
}

// Reading the revision touches the file system, so callers run this off the main thread. The
// renderer name is part of the hashed text, so the two renderers never share a key. Any change in
// size, modification time, inode or device gives a new key, and the old entry is left for the
// prune.
QString QuickLookHTMLPreviewCache::cacheKey(const QString &path, Renderer renderer)
{
    const OCRFileRevision revision = OCRFileRevision::read(path);
    const QString text = QStringLiteral("v2|") + rendererValue(renderer) + QLatin1Char('|') + path
        + QLatin1Char('|') + QString::number(revision.size) + QLatin1Char('|')
        + QString::number(revision.modifiedSeconds) + QLatin1Char('|')
        + QString::number(revision.modifiedNanoseconds) + QLatin1Char('|') + QString::number(revision.inode)
        + QLatin1Char('|') + QString::number(revision.device);
    // "%016llx" zero-pads to exactly 16 lower-case digits. A hash of 0xab, for example, becomes
    // "00000000000000ab", which isEntryName accepts.
    char digits[17];
    ::snprintf(digits, sizeof digits, "%016llx", static_cast<unsigned long long>(fnv1a64(text.toUtf8())));
    return QString::fromLatin1(digits);
}

// Only names in cacheKey's form count as entries for the prune. Any other name, such as a work
// folder, upper-case hex or a shorter name, is rejected here.
bool QuickLookHTMLPreviewCache::isEntryName(const QString &name)
{
    if (name.size() != 16)
        return false;
    for (const QChar c : name) {
        if (!((c >= QLatin1Char('0') && c <= QLatin1Char('9')) || (c >= QLatin1Char('a') && c <= QLatin1Char('f'))))
            return false;
    }
    return true;
}

QCoro::Task<QString> QuickLookHTMLPreviewCache::previewHTMLURL(QString path, CancellationToken token)
{
    token.throwIfCancelled();
    // The copy keeps State alive across every suspension below.
    const std::shared_ptr<State> state = m_state;
    const QString root = state->root();
    const Renderer renderer = state->settings.renderer;
    // Keys and files must not be read while clear() is deleting the root.
    co_await state->conversions.waitWhileClearing();
    // Runs on a background thread. It creates the root, computes the key and checks for the page.
    // A hit touches the entry folder and still requires the document to be downloaded, so an
    // online-only file fails here as it would when converting.
    const auto lookUp = [root, path, renderer] {
        PreviewCacheFiles::makeFolders(root);
        KeyLookup found;
        found.key = cacheKey(path, renderer);
        found.page = QDir(root).filePath(found.key + QLatin1Char('/') + pageFolderName(path) + QLatin1Char('/')
                                         + pageFileName(renderer));
        found.pageExists = PreviewCacheFiles::isRegularFile(found.page);
        if (found.pageExists) {
            PreviewCacheFiles::touch(QDir(root).filePath(found.key));
            LocalFileAvailability::requireDownloaded(path);
        }
        return found;
    };
    auto lookup = withBackgroundWork(lookUp);
    KeyLookup found = co_await lookup;
    // A clear that began during the lookup removed what it found: look again after it.
    while (state->conversions.isClearing()) {
        co_await state->conversions.waitWhileClearing();
        auto again = withBackgroundWork(lookUp);
        found = co_await again;
    }

    // A conversion already running for this key is shared. The caller's token cancels only its own
    // wait, not the conversion.
    if (const std::optional<TaskHandle<QString>> running = state->conversions.running(found.key))
        co_return co_await PreviewCacheConversions::join(*running, token);

    const auto now = PreviewCachePolicy::Clock::now();
    // The found key is preserved, so a cached page found above survives the prune.
    if (!state->lastPrune || now - *state->lastPrune >= pruneInterval)
        co_await pruneEntries(state, root, found.key);
    token.throwIfCancelled();

    if (found.pageExists)
        co_return found.page;
    // While the prune ran, another request may have started this key's conversion.
    if (const std::optional<TaskHandle<QString>> running = state->conversions.running(found.key))
        co_return co_await PreviewCacheConversions::join(*running, token);

    const quint64 id = state->conversions.nextID();
    // TaskHandle supplies convert's leading CancellationToken, which clear() uses to stop it. The
    // id lets finished() drop only this run's entry from the table.
    const TaskHandle<QString> task = TaskHandle<QString>::start(&QuickLookHTMLPreviewCache::convert, state, path,
                                                                root, found.key, id);
    state->conversions.started(found.key, id, task);
    co_return co_await PreviewCacheConversions::join(task, token);
}

QCoro::Task<void> QuickLookHTMLPreviewCache::pruneEntries(std::shared_ptr<State> state, QString root,
                                                          QString preserving)
{
    // A prune already running covers this call. Neither the flag nor lastPrune changes here.
    if (state->pruneRunning)
        co_return;
    state->pruneRunning = true;
    const QSet<QString> preserved = state->preserved(preserving);
    // Settings and the preserved set are copied into the background lambda, so it reads no State
    // from its thread.
    const PreviewCachePolicy policy = state->settings.cachePolicy;
    auto prune = withBackgroundWork([policy, root, preserved] {
        PreviewCacheFiles::removeAbandonedWorkFolders(root);
        policy.prune(root, preserved, PreviewCachePolicy::Clock::now(), &QuickLookHTMLPreviewCache::isEntryName);
    });
    try {
        co_await prune;
        state->lastPrune = PreviewCachePolicy::Clock::now();
    } catch (const std::exception &) {
        // A prune that failed did not happen; the next request tries again.
    }
    state->pruneRunning = false;
}

QCoro::Task<QString> QuickLookHTMLPreviewCache::convert(CancellationToken token, std::shared_ptr<State> state,
                                                        QString path, QString root, QString key, quint64 id)
{
    // The failure is held rather than rethrown at once, so that finished() runs on every path.
    std::exception_ptr failure;
    QString page;
    try {
        auto work = withOwnThread(
            [state, path, root, key](const CancellationToken &) {
                LocalFileAvailability::requireDownloaded(path);
                return generatePreviewHTMLURL(*state, path, root, key);
            },
            token);
        page = co_await work;
    } catch (...) {
        failure = std::current_exception();
    }
    // Leaving the table before rethrowing means a failed key is not joined again. The next request
    // for it starts a new conversion.
    state->conversions.finished(key, id);
    if (failure)
        std::rethrow_exception(failure);
    // After a successful conversion the cache may have grown, so it prunes, keeping this key.
    co_await pruneEntries(state, root, key);
    co_return page;
}

// Runs on the conversion's own thread and reads only the immutable settings. The cancellation
// checks between steps let clear() stop it before anything is moved into the entry.
QString QuickLookHTMLPreviewCache::generatePreviewHTMLURL(const State &state, const QString &path,
                                                          const QString &root, const QString &key)
{
    const Settings &settings = state.settings;
    const CancellationToken token = CancellationToken::current();
    const QDir rootFolder(root);
    const QString entry = rootFolder.filePath(key);
    const QString relativePage = pageFolderName(path) + QLatin1Char('/') + pageFileName(settings.renderer);
    const QString page = entry + QLatin1Char('/') + relativePage;
    // Another run may already have completed this key, in which case no conversion is needed.
    if (PreviewCacheFiles::isRegularFile(page))
        return page;

    PreviewCacheFiles::makeFolders(root);
    // The work folder lies inside root, so the renames below stay on one file system.
    const PreviewCacheFiles::WorkFolder work(root);
    const QString conversionFolder = QDir(work.path()).filePath(QStringLiteral("conversion"));
    PreviewCacheFiles::makeFolders(conversionFolder);
    const auto format = settings.renderer == Renderer::pdf ? LibreOfficeConverter::Format::pdf
                                                           : LibreOfficeConverter::Format::html;
    std::optional<QString> output;
    try {
        output = settings.converter->convert(path, format, conversionFolder);
    } catch (const CommandRunnerError &error) {
        // Only a time-out becomes a PreviewCacheError. Every other command failure passes on
        // unchanged.
        if (error.kind() == CommandRunnerError::Kind::TimedOut)
            throw PreviewCacheError(settings.errorDomain, PreviewCacheError::timedOut, settings.timeoutDescription);
        throw;
    }
    if (!output)
        throw PreviewCacheError(settings.errorDomain, PreviewCacheError::missingPreview,
                                settings.missingPreviewDescription);
    token.throwIfCancelled();

    const QString stagedEntry = QDir(work.path()).filePath(QStringLiteral("entry"));
    const QString stagedPage = stagedEntry + QLatin1Char('/') + relativePage;
    PreviewCacheFiles::makeFolders(QFileInfo(stagedPage).path());
    if (settings.renderer == Renderer::wordHTML) {
        // The key is recomputed from the document's current revision. If the document changed
        // during the conversion the key differs, and the HTML is thrown away instead of being
        // cached under the old revision.
        if (cacheKey(path, settings.renderer) != key)
            throw ExtractionError(changedSentence());
        const QString prepared
            = DocumentPreviewHTML::prepare(PreviewCacheFiles::readAtMost(*output, DocumentPreviewHTML::maximumInputSize));
        writeFileAtomically(stagedPage, prepared.toUtf8(), 0600, FileDurability::process);
    } else if (::rename(QFile::encodeName(*output).constData(), QFile::encodeName(stagedPage).constData()) != 0) {
        throw PosixError::fromErrno(errno);
    }
    token.throwIfCancelled();

    // A broken earlier attempt goes; then the whole entry appears in one step.
    if (PreviewCacheFiles::isRegularFile(page))
        return page;
    // A leftover entry folder without its page is removed first, because a rename onto a directory
    // that is not empty fails.
    removeFileTree(entry);
    if (::rename(QFile::encodeName(stagedEntry).constData(), QFile::encodeName(entry).constData()) != 0)
        throw PosixError::fromErrno(errno);
    return page;
}

QCoro::Task<void> QuickLookHTMLPreviewCache::clear()
{
    const std::shared_ptr<State> state = m_state;
    // Waits until every conversion has stopped and the root is deleted. Only then is lastPrune
    // cleared, so the first request afterwards prunes.
    co_await state->conversions.clear(state->root());
    state->lastPrune.reset();
}
