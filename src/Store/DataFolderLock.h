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
//
// A file system that refuses flock but keeps fcntl's record locks does not keep anyone from
// their index, as it did not before the folder had a lock: the claim is then made without
// the lock, and notice() says so. One that refuses both (an NFS mount without its lock
// service) cannot hold an index at all: SQLite locks the database with record locks, and
// its unix VFS reads the refusal as another process holding the file, so it would wait out
// its busy time-out and say "database is locked". The claim is refused at once there, with
// noFileLocksMessage().
class DataFolderLock {
public:
    // Takes an exclusive lock on the descriptor without waiting: 0, or the errno of the
    // failure (EWOULDBLOCK while another open file holds it).
    using LockCall = int (*)(int descriptor);

    // Takes the lock on folder's lock file, creating the file when it is missing, or joins
    // the one this process holds there already. Throws SQLiteError with inUseMessage(folder)
    // when another process holds it, SQLiteError with noFileLocksMessage(folder) when the
    // file system keeps neither flock nor record locks, and PosixError when the lock file
    // cannot be opened or locked for another reason.
    explicit DataFolderLock(const QString &folder);
    ~DataFolderLock();
    DataFolderLock(const DataFolderLock &) = delete;
    DataFolderLock &operator=(const DataFolderLock &) = delete;

    // Empty while the lock is held; else the sentence for the console that names the folder
    // and why it was opened without its lock.
    const QString &notice() const { return m_notice; }

    static QString lockFilePath(const QString &folder);
    static QString inUseMessage(const QString &folder);
    static QString noFileLocksMessage(const QString &folder);

    // Whether the file system of folder refuses fcntl's record locks as one without locks
    // does, tried on its lock file: for telling a lock SQLite could not take there from one
    // that another process holds. The lock file must exist; this process must hold no
    // record lock on it, as closing the descriptor tried on lets go of every one.
    static bool refusesRecordLocks(const QString &folder);

    // How every claim made from now on takes its lock, in place of flock(2); returns the
    // call it replaces. For tests that play a file system whose locks behave otherwise.
    static LockCall exchangeLockCall(LockCall call);

private:
    // The device and inode of the lock file.
    std::pair<dev_t, ino_t> m_file;
    QString m_notice;
};
