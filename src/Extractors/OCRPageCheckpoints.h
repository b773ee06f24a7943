#pragma once

#include "Model/OCRPageCheckpoint.h"
#include "Support/LocalFileAvailability.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

// The page checkpoints of OCR on disk, shared by the application and its extraction
// workers:
//
//   root/.maintenance.lock                              (OCRCheckpointLock)
//   root/<sha256 of the source's standardised path>/    one folder per source file
//       <sha256 of its revision's JSON>-accurate-v1/    one folder per revision and level
//           0.txt 1.txt ...                             one UTF-8 text per recognised page
//
// Folders are created with mode 0700. A revision folder only ever receives pages read
// from that revision: a save checks the file first, so a changed file can never mix old
// and new pages. Saving, removing and pruning take the root's maintenance lock; reading
// and creating do not. Everything blocks the calling thread, checks the thread's current
// cancellation token where it may wait, and throws on failure.
namespace OCRPageCheckpoints {

// The application's checkpoint root: the folder "OCRCheckpoints" in the data folder.
QString standardRoot();

using OnlineOnlyTest = std::function<bool(const QString &path)>;

// The checkpoint of the source's current revision at the accurate or the fast level.
// Creates nothing on disk. Throws PosixError when the source's status cannot be read.
OCRPageCheckpoint make(const QString &sourcePath, const QString &root, bool accurate);

// The lower-case hex SHA-256 of the path with "." and ".." components removed (links are
// not resolved), so every spelling of one path shares a folder.
QString sourceFolderName(const QString &sourcePath);
// The lower-case hex SHA-256 of the revision's JSON with sorted keys on one line (device,
// inode, modifiedNanoseconds, modifiedSeconds, size), then "-accurate-v1" or "-fast-v1".
QString revisionFolderName(const OCRFileRevision &revision, bool accurate);

// The saved text of a 0-based page, or nothing when that page was never saved. Throws
// ExtractionError when the page file exists but cannot be read as UTF-8.
std::optional<QString> text(const OCRPageCheckpoint &checkpoint, qint64 page);

// Saves one page's text (an empty text too, so a page without readable text is not
// recognised again) atomically: a reader sees the old page file or the new one, never
// part of one. Throws ExtractionError "File changed during OCR; its saved text was
// retained for retry." when the source no longer has the checkpoint's revision, leaving
// the pages saved before in place.
void save(const OCRPageCheckpoint &checkpoint, const QString &text, qint64 page, const QString &sourcePath);

// Deletes the revision folder, and the source folder once it is empty. Nothing to do when
// the source folder does not exist.
void remove(const OCRPageCheckpoint &checkpoint);

// Deletes the whole root with its lock file. Takes no lock: it is for a reset, when no
// extraction runs.
void clear(const QString &root);

// For each source, deletes the revision folders of revisions other than its current one
// (either level) and answers how many were deleted. A source that is online-only, cannot
// be examined or whose folder is a symbolic link is skipped, and a source that changes
// while it is pruned keeps the rest of its folders. A root that is missing or a symbolic
// link gives 0. Holds the lock for one source at a time.
qint64 pruneObsoleteRevisions(const QStringList &sources, const QString &root,
                              const OnlineOnlyTest &isOnlineOnly = LocalFileAvailability::isOnlineOnly);

}
