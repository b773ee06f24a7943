#pragma once

#include <QString>

#include <sys/types.h>

#include <utility>

// One process's claim on a data folder: an exclusive lock on the lock file inside it, held
// as long as the object lives. Two processes writing one index delete each other's
// documents (each scan's clean-up removes the rows the other wrote) and rewrite each
// other's attempt journal, so the write store takes this before it opens its connection.
//
// The lock belongs to the process, not to one store: the stores of a process over the same
// folder share it, and it is let go when the last of them goes. The kernel lets it go when
// the process dies, however it dies, so a crash never leaves a folder locked.
class DataFolderLock {
public:
    // Takes the lock on folder's lock file, creating the file when it is missing, or joins
    // the one this process holds there already. Throws SQLiteError with inUseMessage(folder)
    // when another process holds it, and PosixError when the lock file cannot be opened or
    // locked.
    explicit DataFolderLock(const QString &folder);
    ~DataFolderLock();
    DataFolderLock(const DataFolderLock &) = delete;
    DataFolderLock &operator=(const DataFolderLock &) = delete;

    static QString lockFilePath(const QString &folder);
    static QString inUseMessage(const QString &folder);

private:
    // The device and inode of the lock file.
    std::pair<dev_t, ino_t> m_file;
};
