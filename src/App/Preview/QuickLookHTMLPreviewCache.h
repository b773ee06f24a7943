#pragma once

#include "App/Preview/LibreOfficeConverter.h"
#include "Support/PreviewCachePolicy.h"
#include "Support/TaskHandle.h"

#include <qcoro/qcorotask.h>

#include <QHash>
#include <QString>

#include <chrono>
#include <memory>
#include <optional>

// Documents rendered by LibreOffice, kept on disk so that each version of a document is
// converted once and shown again at once. Main thread only: the in-flight table and the
// prune time are touched there; file work runs as background work and conversions on
// threads of their own.
//
// Layout: root/<key>/<file name>.qlpreview/Preview.html (Preview.pdf for the pdf renderer),
// key = 16 lower-case hex digits of the FNV-1a hash of the document's path and revision and
// the renderer. An entry appears whole or not at all: a conversion works in a hidden
// temporary folder inside root, and only a checked page is renamed into place as the entry.
//
// A started conversion is shared by every request for its key and runs to its end (at most
// the converter's time-out) whatever happens to the requests: a request whose own task is
// cancelled still waits for it and then throws CancellationError, while every other request
// gets the page. Only clear() stops it.
class QuickLookHTMLPreviewCache {
public:
    enum class Renderer {
        // LibreOffice's PDF export, for presentations: "libreOfficePDF"
        pdf,
        // LibreOffice's HTML export, prepared with DocumentPreviewHTML: "libreOfficeHTML"
        wordHTML,
    };

    struct Settings {
        QString subdirectory;
        QString errorDomain;
        QString timeoutDescription;
        QString missingPreviewDescription;
        Renderer renderer = Renderer::pdf;
        // Empty: subdirectory in the data folder.
        QString cacheRoot;
        std::shared_ptr<const LibreOfficeConverter> converter;
        PreviewCachePolicy cachePolicy = PreviewCachePolicy::standard();
    };

    explicit QuickLookHTMLPreviewCache(Settings settings);
    ~QuickLookHTMLPreviewCache();

    QuickLookHTMLPreviewCache(const QuickLookHTMLPreviewCache &) = delete;
    QuickLookHTMLPreviewCache &operator=(const QuickLookHTMLPreviewCache &) = delete;

    // Presentations as PDF ("PresentationPreviewCache") and Word documents as HTML
    // ("WordDocumentPreviewCache"), each made on first use.
    static QuickLookHTMLPreviewCache &presentations();
    static QuickLookHTMLPreviewCache &wordDocuments();

    static QString rendererValue(Renderer renderer);
    // The page's file name in its page folder: "Preview.html" or "Preview.pdf".
    static QString pageFileName(Renderer renderer);

    const Settings &settings() const;
    QString cacheRoot() const;

    // The path of the document's page (Preview.html, or Preview.pdf for the pdf renderer),
    // converting it first when it is not cached. Throws: PosixError (the cache folder, or
    // the document's status); OnlineOnlyFileError; ConverterUnavailableError;
    // PreviewCacheError code 2 (time-out) or 1 (no acceptable page); CommandRunnerError
    // (non-zero exit); ExtractionError (the Word document changed while converting, or an
    // unreadable HTML page); CancellationError when the caller's token is cancelled or
    // clear() stopped the conversion.
    QCoro::Task<QString> previewHTMLURL(QString path, CancellationToken token = CancellationToken());

    // Stops every running conversion and waits for each, then deletes the cache folder.
    // Throws PosixError when it cannot be deleted.
    QCoro::Task<void> clear();

    // "v2|<renderer>|<path>|<size>|<seconds>|<nanoseconds>|<inode>|<device>" hashed.
    static QString cacheKey(const QString &path, Renderer renderer);
    static quint64 fnv1a64(const QByteArray &bytes);
    static bool isEntryName(const QString &name);

    // How many conversions this cache has started; for tests.
    int conversionsStarted() const;

private:
    struct State;
    struct KeyLookup;

    static QCoro::Task<void> pruneEntries(std::shared_ptr<State> state, QString root, QString preserving);
    static QCoro::Task<QString> convert(CancellationToken token, std::shared_ptr<State> state, QString path,
                                        QString root, QString key, quint64 id);
    static QString generatePreviewHTMLURL(const State &state, const QString &path, const QString &root,
                                          const QString &key);

    std::shared_ptr<State> m_state;
};
