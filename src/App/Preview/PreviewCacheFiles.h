#pragma once

#include <QString>

// File steps the preview caches share. Each throws PosixError with the failing call's
// errno.
namespace PreviewCacheFiles {

// Creates folder and its missing parents; the folders it creates are owner-only (0700).
void makeFolders(const QString &folder);

// A new owner-only folder inside parent whose name begins with a dot (so pruning never
// takes it for an entry), removed with everything in it when the object goes.
class WorkFolder {
public:
    explicit WorkFolder(const QString &parent);
    ~WorkFolder();
    WorkFolder(const WorkFolder &) = delete;
    WorkFolder &operator=(const WorkFolder &) = delete;

    const QString &path() const { return m_path; }

private:
    QString m_path;
};

// Removes the work folders in parent that a conversion ended by a crash left behind: those
// older than an hour, well past any converter's time-out, so a running conversion's
// folder is never taken. Failures are ignored.
void removeAbandonedWorkFolders(const QString &parent);

// True for a regular file (not a link) at path.
bool isRegularFile(const QString &path);
// True for a folder (not a link) at path.
bool isFolder(const QString &path);

// The file's content, at most limit bytes plus one, so a caller can tell an overlong file.
QByteArray readAtMost(const QString &path, qsizetype limit);

// Sets the modification time of path itself (never a link's target) to now; failures
// are ignored.
void touch(const QString &path);

} // namespace PreviewCacheFiles
