#pragma once

#include "Extractors/WordPerfectConverting.h"
#include "Support/TaskHandle.h"

#include <qcoro/qcorotask.h>

#include <QHash>
#include <QString>
#include <QUuid>

#include <memory>

// WordPerfect documents converted to HTML by wpd2html and prepared with
// DocumentPreviewHTML, one page file per document revision: root/<key>.html, key = SHA-256
// of the converter tag, the document's path, inode, size and times, as 64 lower-case hex
// digits. The folder is owner-only (0700) and kept to 64 pages, 128 MiB and 30 days, pruned
// at the first conversion after start or clear() and after each page written. Pages are
// written atomically, so a reader never meets a partial one.
//
// Main thread only, like QuickLookHTMLPreviewCache, and with the same sharing: a started
// conversion runs to its end for every request that joined it; a request whose own task is
// cancelled waits for it and then throws CancellationError; only clear() stops it.
class WordPerfectPreviewCache {
public:
    static constexpr const char *converterTag = "libwpd-0.10.3-librevenge-0.0.6-v2-no-password";
    static constexpr qint64 maximumBytes = 134'217'728;
    static constexpr int maximumEntries = 64;
    static constexpr double maximumAge = 2'592'000;

    WordPerfectPreviewCache(QString root, std::shared_ptr<const WordPerfectConverting> converter);
    ~WordPerfectPreviewCache();

    WordPerfectPreviewCache(const WordPerfectPreviewCache &) = delete;
    WordPerfectPreviewCache &operator=(const WordPerfectPreviewCache &) = delete;

    // "WordPerfectPreviewCache" in the data folder, converting with WordPerfectConverter;
    // made on first use.
    static WordPerfectPreviewCache &shared();

    const QString &root() const;

    // The path of the document's page file, converting it first when it is not there.
    // Throws: PosixError (the document's status, the folder, the page); the converter's
    // errors unchanged; ExtractionError "The WordPerfect file changed while its preview was
    // being generated. Select it again to retry." or DocumentPreviewHTML's sentence;
    // CancellationError when the caller's token is cancelled or clear() stopped the
    // conversion.
    QCoro::Task<QString> previewHTMLURL(QString path, CancellationToken token = CancellationToken());

    // Stops the running conversions and waits for them, deletes the folder, and re-arms the
    // start-up pruning. Throws PosixError when the folder cannot be deleted.
    QCoro::Task<void> clear();

    // The cache key; throws PosixError when the document's status cannot be read.
    static QString key(const QString &path);
    // Keeps the folder within the limits; only regular files named "<64 hex digits>.html"
    // count and are removed, read with lstat: links, folders and other names stay. Never
    // fails: unreadable entries are left alone and failed removals ignored.
    static void prune(const QString &root, const QString &preserving);

    // How many conversions this cache has started; for tests.
    int conversionsStarted() const;

private:
    struct State;

    static QCoro::Task<QString> convert(CancellationToken token, std::shared_ptr<State> state, QString path,
                                        QString documentKey, bool pruneFirst, quint64 id);

    std::shared_ptr<State> m_state;
};
