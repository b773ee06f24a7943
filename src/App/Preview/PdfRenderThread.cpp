/*
 * Loads a PDF with Poppler on a worker thread and renders its pages there, so only that thread
 * touches the document. The main thread records an open or a page list under the mutex and wakes
 * the worker. The worker keeps the document and page sizes as locals of run(), opens before
 * rendering, and renders the first wanted page on each pass. Every signal carries the generation
 * it was asked under. The destructor raises the stop flag and joins the thread before any member
 * goes.
 */
#include "PdfRenderThread.h"

#include "Support/LocalFileAvailability.h"

#include <poppler-qt6.h>

#include <QScopeGuard>

#include <cmath>

namespace {

// US Letter, for a page that gives no size of its own.
const QSizeF fallbackPageSize(612, 792);

// document is null whenever outline.status is not opened.
struct OpenedDocument {
    std::unique_ptr<Poppler::Document> document;
    PdfDocumentOutline outline;
};

OpenedDocument openForDisplay(const QString &path)
{
    OpenedDocument result;
    try {
        LocalFileAvailability::requireDownloaded(path);
    } catch (const LocalFileAvailability::OnlineOnlyFileError &) {
        result.outline.status = PdfDocumentOutline::Status::onlineOnly;
        return result;
    }
    std::unique_ptr<Poppler::Document> document = Poppler::Document::load(path);
    // Status stays at its default, unreadable, and the document stays null.
    if (!document || document->isLocked())
        return result;
    document->setRenderHint(Poppler::Document::Antialiasing, true);
    document->setRenderHint(Poppler::Document::TextAntialiasing, true);
    document->setRenderHint(Poppler::Document::TextHinting, true);
    const int count = document->numPages();
    result.outline.pageSizes.reserve(count);
    for (int i = 0; i < count; ++i) {
        const std::unique_ptr<Poppler::Page> page = document->page(i);
        const QSizeF size = page ? page->pageSizeF() : QSizeF();
        // A page Poppler cannot give, or one under one point on either side, gets the fallback
        // size, so a 0×792 page is laid out at 612×792.
        result.outline.pageSizes.append(size.width() >= 1 && size.height() >= 1 ? size : fallbackPageSize);
    }
    result.outline.status = PdfDocumentOutline::Status::opened;
    result.document = std::move(document);
    return result;
}

}

// m_thread is declared last, so the worker starts only after the mutex, condition variable and
// lists exist.
PdfRenderThread::PdfRenderThread(QObject *parent)
    : QObject(parent)
    , m_thread([this] { run(); })
{
}

PdfRenderThread::~PdfRenderThread()
{
    {
        const std::lock_guard lock(m_mutex);
        // The flag is set under the lock so the worker's wait predicate cannot miss it between its
        // check and its sleep.
        m_stopping = true;
    }
    m_wake.notify_one();
    m_thread.join();
}

void PdfRenderThread::open(quint64 generation, const QString &path)
{
    {
        const std::lock_guard lock(m_mutex);
        m_pendingOpen = std::pair(generation, path);
        // From here request() accepts only lists of this generation; a later open() before the
        // worker wakes overwrites the pending one.
        m_wantedGeneration = generation;
        m_wanted.clear();
        // Forgetting the page in progress lets a new document's page with the same index and scale
        // be asked for while the old one is still drawn.
        m_rendering.reset();
    }
    m_wake.notify_one();
}

void PdfRenderThread::close(quint64 generation)
{
    // An empty path makes the worker drop its document without emitting opened.
    open(generation, QString());
}

void PdfRenderThread::request(quint64 generation, QList<PageRequest> pages)
{
    {
        const std::lock_guard lock(m_mutex);
        if (generation != m_wantedGeneration)
            return;
        // The page being rendered now arrives without being asked for again.
        if (m_rendering)
            pages.removeAll(*m_rendering);
        m_wanted = std::move(pages);
    }
    m_wake.notify_one();
}

void PdfRenderThread::setBeforeRendering(std::function<void(qsizetype)> seam)
{
    const std::lock_guard lock(m_mutex);
    m_beforeRendering = std::move(seam);
}

// Keeps the pixel count at most maximumPixels (6291456): a 612×792 page at scale 4 is 7755264
// pixels, so it gets 4 × sqrt(6291456 / 7755264) ≈ 3.60.
double PdfRenderThread::cappedScale(QSizeF pageSize, double scale)
{
    const double pixels = pageSize.width() * pageSize.height() * scale * scale;
    if (pixels <= double(maximumPixels))
        return scale;
    return scale * std::sqrt(double(maximumPixels) / pixels);
}

void PdfRenderThread::run()
{
    std::unique_ptr<Poppler::Document> document;
    QList<QSizeF> pageSizes;
    quint64 documentGeneration = 0;
    for (;;) {
        std::unique_lock lock(m_mutex);
        // Pages wait while the wanted list belongs to another generation, as between open() and
        // the worker reaching it.
        m_wake.wait(lock, [this, &documentGeneration] {
            return m_stopping || m_pendingOpen || (!m_wanted.isEmpty() && m_wantedGeneration == documentGeneration);
        });
        if (m_stopping)
            return;
        if (m_pendingOpen) {
            const auto [generation, path] = *m_pendingOpen;
            m_pendingOpen.reset();
            // Unlocked before loading so open() and request() never wait on file reading; the old
            // document goes first, so one is held at a time.
            lock.unlock();
            document.reset();
            pageSizes.clear();
            // Set even on close, so later requests of that generation wake the worker and are
            // skipped because no document is held.
            documentGeneration = generation;
            if (path.isEmpty())
                continue;
            OpenedDocument result = openForDisplay(path);
            document = std::move(result.document);
            pageSizes = result.outline.pageSizes;
            emit opened(generation, result.outline);
            continue;
        }
        const PageRequest wanted = m_wanted.takeFirst();
        m_rendering = wanted;
        // The hook is copied under the lock so setBeforeRendering() can replace it while it runs.
        const std::function<void(qsizetype)> beforeRendering = m_beforeRendering;
        lock.unlock();
        // Clears the in-progress mark on every exit, the early continues included.
        const auto finished = qScopeGuard([this] {
            const std::lock_guard lock(m_mutex);
            m_rendering.reset();
        });
        if (!document || wanted.pageIndex < 0 || wanted.pageIndex >= pageSizes.size())
            continue;
        if (beforeRendering)
            beforeRendering(wanted.pageIndex);
        const std::unique_ptr<Poppler::Page> page = document->page(int(wanted.pageIndex));
        if (!page)
            continue;
        const double scale = cappedScale(pageSizes.at(wanted.pageIndex), wanted.scale);
        // Poppler takes dots per inch and a point is 1/72 inch, so 72 × scale dpi gives scale
        // pixels per point.
        const QImage image = page->renderToImage(72.0 * scale, 72.0 * scale);
        emit rendered(documentGeneration, wanted.pageIndex, wanted.scale, image);
    }
}
