#include "Store/DataFolderLock.h"

#include "Model/PosixError.h"
#include "Model/SQLiteError.h"

#include <QDir>
#include <QFile>

#include <atomic>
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
// worker hosts started from here never carry the lock away. It is open for writing: NFS and
// CIFS take a flock as a lock on the file's bytes, and an exclusive one of those is refused
// on a descriptor open only for reading.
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

std::atomic<DataFolderLock::LockCall> lockCall {&lockWithoutWaiting};

// What a file system answers when it keeps no locks at all, rather than refusing this one.
bool meansNoLocks(int code)
{
    return code == ENOLCK || code == EOPNOTSUPP || code == ENOSYS;
}

// 0 when the file system grants a record lock on the descriptor's whole file, which is then
// let go again; else the errno of the refusal. EAGAIN or EACCES, a lock someone else holds,
// still shows that the file system keeps them.
int tryRecordLock(int descriptor)
{
    struct flock whole {};
    whole.l_type = F_WRLCK;
    whole.l_whence = SEEK_SET;
    if (::fcntl(descriptor, F_SETLK, &whole) != 0)
        return errno;
    whole.l_type = F_UNLCK;
    ::fcntl(descriptor, F_SETLK, &whole);
    return 0;
}

QString withoutLockNotice(const QString &folder, int code)
{
    return QStringLiteral("The file system of the data folder %1 refuses locks: %2. Marovi opened the folder "
                          "without its lock and cannot tell whether another Marovi is using it.")
        .arg(folder, PosixError::fromErrno(code).message());
}

}

DataFolderLock::DataFolderLock(const QString &folder)
{
    const int descriptor = ::open(QFile::encodeName(lockFilePath(folder)).constData(),
                                  O_RDWR | O_CREAT | O_CLOEXEC, 0600);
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
    if (const int code = lockCall.load()(descriptor)) {
        // Tried only where flock is refused, so no flock of this process is ever beside it.
        const bool noRecordLocks = meansNoLocks(code) && meansNoLocks(tryRecordLock(descriptor));
        ::close(descriptor);
        if (code == EWOULDBLOCK)
            throw SQLiteError::message(inUseMessage(folder));
        if (!meansNoLocks(code))
            throw PosixError::fromErrno(code);
        if (noRecordLocks)
            throw SQLiteError::message(noFileLocksMessage(folder));
        m_notice = withoutLockNotice(folder, code);
        return;
    }
    locks.byFile.emplace(m_file, HeldLock {descriptor, 1});
}

DataFolderLock::~DataFolderLock()
{
    if (!m_notice.isEmpty())
        return;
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

QString DataFolderLock::noFileLocksMessage(const QString &folder)
{
    return QStringLiteral("The file system of the data folder “%1” offers no file locks, which the index needs: keep "
                          "the data folder on a local disk, or point VELTORA_DATA_DIR at a folder on one, then try "
                          "again.")
        .arg(folder);
}

bool DataFolderLock::refusesRecordLocks(const QString &folder)
{
    const int descriptor = ::open(QFile::encodeName(lockFilePath(folder)).constData(), O_RDWR | O_CLOEXEC);
    if (descriptor < 0)
        return false;
    const bool refused = meansNoLocks(tryRecordLock(descriptor));
    ::close(descriptor);
    return refused;
}

DataFolderLock::LockCall DataFolderLock::exchangeLockCall(LockCall call)
{
    return lockCall.exchange(call);
}
