#include "Store/DataFolderLock.h"

#include "Model/PosixError.h"
#include "Model/SQLiteError.h"

#include <QDir>
#include <QFile>

#include <cerrno>
#include <map>
#include <mutex>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// flock, not fcntl's record locks: a record lock belongs to the whole process and is let go
// as soon as the process closes any descriptor of the file, and it never refuses the same
// process twice. A flock belongs to one open file description, so this table keeps one
// descriptor per lock file and counts the stores that share it; closing the descriptor of
// a second opening leaves the lock alone. The descriptor is close-on-exec: the tools and
// worker hosts started from here never carry the lock away.
struct HeldLock {
    int descriptor = -1;
    int holders = 0;
};

struct HeldLocks {
    std::mutex mutex;
    std::map<std::pair<dev_t, ino_t>, HeldLock> byFile;
};

// Never destroyed: a store that a static owns may go after every static of this file.
HeldLocks &heldLocks()
{
    static HeldLocks *const locks = new HeldLocks;
    return *locks;
}

int lockWithoutWaiting(int descriptor)
{
    int result;
    do
        result = ::flock(descriptor, LOCK_EX | LOCK_NB);
    while (result != 0 && errno == EINTR);
    return result == 0 ? 0 : errno;
}

}

DataFolderLock::DataFolderLock(const QString &folder)
{
    const int descriptor = ::open(QFile::encodeName(lockFilePath(folder)).constData(),
                                  O_RDONLY | O_CREAT | O_CLOEXEC, 0600);
    if (descriptor < 0)
        throw PosixError::fromErrno(errno);
    struct stat status {};
    if (::fstat(descriptor, &status) != 0) {
        const int code = errno;
        ::close(descriptor);
        throw PosixError::fromErrno(code);
    }
    m_file = {status.st_dev, status.st_ino};

    HeldLocks &locks = heldLocks();
    const std::lock_guard locker(locks.mutex);
    if (const auto held = locks.byFile.find(m_file); held != locks.byFile.end()) {
        ++held->second.holders;
        ::close(descriptor);
        return;
    }
    if (const int code = lockWithoutWaiting(descriptor)) {
        ::close(descriptor);
        if (code == EWOULDBLOCK)
            throw SQLiteError::message(inUseMessage(folder));
        throw PosixError::fromErrno(code);
    }
    locks.byFile.emplace(m_file, HeldLock {descriptor, 1});
}

DataFolderLock::~DataFolderLock()
{
    HeldLocks &locks = heldLocks();
    const std::lock_guard locker(locks.mutex);
    const auto held = locks.byFile.find(m_file);
    if (--held->second.holders > 0)
        return;
    ::close(held->second.descriptor);
    locks.byFile.erase(held);
}

QString DataFolderLock::lockFilePath(const QString &folder)
{
    return QDir(folder).filePath(QStringLiteral("veltora.lock"));
}

QString DataFolderLock::inUseMessage(const QString &folder)
{
    return QStringLiteral("Another running Marovi is using the data folder %1. Quit it, then try again.").arg(folder);
}
