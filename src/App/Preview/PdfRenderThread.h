#pragma once

#include <QImage>
#include <QList>
#include <QObject>
#include <QSizeF>
#include <QString>

#include <condition_variable>
#include <functional>
#include <mutex>
#include <optional>
#include <thread>

// What opening a PDF for display gave.
struct PdfDocumentOutline {
    enum class Status {
        opened,
        // Poppler could not read the file, or it is locked with a password.
        unreadable,
        // The content is not on this computer; nothing is shown and nothing reported.
        onlineOnly,
    };
    Status status = Status::unreadable;
    // Each page's size in points, in page order.
    QList<QSizeF> pageSizes;
};

// The thread that owns the shown PDF. Poppler's documents must not be used from two threads,
// so the document is opened, measured and rendered here and nowhere else. The main thread
// names the pages it wants, most wanted first, and replaces that list whenever the view
// moves: pages scrolled past are never rendered, and a new document drops every wish for the
// old one. Results come back as signals, queued to the receiver's thread, each with the
// generation it was asked under so that the receiver can drop what a newer document made stale.
class PdfRenderThread : public QObject {
    Q_OBJECT

public:
    struct PageRequest {
        qsizetype pageIndex = 0;
        // Device pixels per point.
        double scale = 1.0;
        bool operator==(const PageRequest &) const = default;
    };

    // Images larger than this many pixels are rendered at a lower scale: a poster-sized page
    // at a high zoom would otherwise take hundreds of megabytes.
    static constexpr qint64 maximumPixels = qint64(24) * 1024 * 1024 / 4;

    explicit PdfRenderThread(QObject *parent = nullptr);
    ~PdfRenderThread() override;

    // Replaces the document by the one at path; every render still wanted is forgotten.
    void open(quint64 generation, const QString &path);
    // Closes the document.
    void close(quint64 generation);
    // The pages wanted for the document of generation, replacing the earlier list.
    void request(quint64 generation, QList<PageRequest> pages);

    // Runs, for tests, on the render thread before each page is rendered.
    void setBeforeRendering(std::function<void(qsizetype pageIndex)> seam);

    // The scale a page of size (in points) is rendered at when scale is asked for.
    static double cappedScale(QSizeF pageSize, double scale);

signals:
    void opened(quint64 generation, const PdfDocumentOutline &outline);
    // image carries the scale it was asked for; it may hold fewer pixels (cappedScale).
    void rendered(quint64 generation, qsizetype pageIndex, double scale, const QImage &image);

private:
    void run();

    std::mutex m_mutex;
    std::condition_variable m_wake;
    bool m_stopping = false;
    std::optional<std::pair<quint64, QString>> m_pendingOpen;
    quint64 m_wantedGeneration = 0;
    QList<PageRequest> m_wanted;
    std::optional<PageRequest> m_rendering;
    std::function<void(qsizetype)> m_beforeRendering;
    std::thread m_thread;
};
