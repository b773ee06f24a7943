/*
 * Registers a copy of SQLite's default VFS as the new default. Its xOpen builds the base VFS's
 * file inside a larger wrapper and hands SQLite one shared method table that forwards every call
 * except xWrite to that inner file. xWrite first waits while writes are held, counting waiting
 * writers so a test can wait for one. It then returns a one-shot or standing failure code if one
 * is set, and writes through only otherwise. The hold state sits under one mutex and condition
 * variable shared by the test thread and SQLite's writing threads, while failure codes and the
 * refused count are atomics. Destruction unregisters the copy and makes the base the default
 * again.
 */
#include "FailingDiskFileSystem.h"

#include <stdexcept>

namespace {

// An open file: SQLite's header, then the replaced file system's own file right behind it.
struct WrappedFile {
    // Must stay the first member: SQLite passes this header's address back to every method, and
    // the cast to WrappedFile relies on the two addresses being equal.
    sqlite3_file header;
    // Lets the static write reach its own instance's hold and failure state, so two instances do
    // not share them.
    FailingDiskFileSystem *owner;
    // Points just past this struct, where the base VFS builds its own file in the space szOsFile
    // reserves.
    sqlite3_file *real;
};

// Every forwarded method goes through this to turn SQLite's header back into the base VFS's file.
sqlite3_file *real(sqlite3_file *file)
{
    return reinterpret_cast<WrappedFile *>(file)->real;
}

// Every method but xWrite goes straight to the real file. The system file systems' files all
// have the version 3 methods (shared memory and memory mapping) called here.
sqlite3_io_methods makeMethods(int (*write)(sqlite3_file *, const void *, int, sqlite3_int64))
{
    // Value-initialised, so any entry not set below stays null.
    sqlite3_io_methods methods {};
    // At version 3 SQLite uses the shared-memory and xFetch/xUnfetch entries; at a lower version
    // it would never call them.
    methods.iVersion = 3;
    // Captureless lambdas convert to the plain C function pointers the table holds. They keep no
    // state and find the inner file through real() on each call.
    methods.xClose = [](sqlite3_file *file) { return real(file)->pMethods->xClose(real(file)); };
    methods.xRead = [](sqlite3_file *file, void *data, int amount, sqlite3_int64 offset) {
        return real(file)->pMethods->xRead(real(file), data, amount, offset);
    };
    // The only entry that does more than forward; the caller supplies it so it can reach the
    // class's private state.
    methods.xWrite = write;
    methods.xTruncate = [](sqlite3_file *file, sqlite3_int64 size) {
        return real(file)->pMethods->xTruncate(real(file), size);
    };
    methods.xSync = [](sqlite3_file *file, int flags) { return real(file)->pMethods->xSync(real(file), flags); };
    methods.xFileSize = [](sqlite3_file *file, sqlite3_int64 *size) {
        return real(file)->pMethods->xFileSize(real(file), size);
    };
    methods.xLock = [](sqlite3_file *file, int lock) { return real(file)->pMethods->xLock(real(file), lock); };
    methods.xUnlock = [](sqlite3_file *file, int lock) { return real(file)->pMethods->xUnlock(real(file), lock); };
    methods.xCheckReservedLock = [](sqlite3_file *file, int *reserved) {
        return real(file)->pMethods->xCheckReservedLock(real(file), reserved);
    };
    methods.xFileControl = [](sqlite3_file *file, int operation, void *argument) {
        return real(file)->pMethods->xFileControl(real(file), operation, argument);
    };
    methods.xSectorSize = [](sqlite3_file *file) { return real(file)->pMethods->xSectorSize(real(file)); };
    methods.xDeviceCharacteristics = [](sqlite3_file *file) {
        return real(file)->pMethods->xDeviceCharacteristics(real(file));
    };
    methods.xShmMap = [](sqlite3_file *file, int region, int size, int extend, void volatile **memory) {
        return real(file)->pMethods->xShmMap(real(file), region, size, extend, memory);
    };
    methods.xShmLock = [](sqlite3_file *file, int offset, int count, int flags) {
        return real(file)->pMethods->xShmLock(real(file), offset, count, flags);
    };
    // xShmBarrier returns nothing, so this lambda has no return value to pass on.
    methods.xShmBarrier = [](sqlite3_file *file) { real(file)->pMethods->xShmBarrier(real(file)); };
    methods.xShmUnmap = [](sqlite3_file *file, int deleteFlag) {
        return real(file)->pMethods->xShmUnmap(real(file), deleteFlag);
    };
    methods.xFetch = [](sqlite3_file *file, sqlite3_int64 offset, int amount, void **page) {
        return real(file)->pMethods->xFetch(real(file), offset, amount, page);
    };
    methods.xUnfetch = [](sqlite3_file *file, sqlite3_int64 offset, void *page) {
        return real(file)->pMethods->xUnfetch(real(file), offset, page);
    };
    return methods;
}

} // namespace

FailingDiskFileSystem::FailingDiskFileSystem()
    : m_base(sqlite3_vfs_find(nullptr))
{
    // sqlite3_vfs_find(nullptr) yields the current default VFS, or null when none is registered;
    // without one there is nothing to forward to.
    if (!m_base)
        throw std::runtime_error("SQLite has no default file system to stand in for");
    // Starting from a copy keeps the base's xDelete, xAccess, randomness and time entries as they
    // are.
    m_vfs = *m_base;
    // A name distinct from the base's lets both stay registered side by side.
    m_vfs.zName = "marovi-failing-disk";
    // The static open reads this back to find the instance.
    m_vfs.pAppData = this;
    // pNext is the link in SQLite's list of registered VFSes; the copied link is cleared before
    // this copy joins that list.
    m_vfs.pNext = nullptr;
    // SQLite allocates szOsFile bytes for each open file, so this block holds the wrapper followed
    // by room for the base's own file.
    m_vfs.szOsFile = int(sizeof(WrappedFile)) + m_base->szOsFile;
    // The other entries stay the base's: the system file systems ignore the vfs they are
    // handed there, and opening is the only way to a file.
    m_vfs.xOpen = &FailingDiskFileSystem::open;
    // The second argument 1 makes this copy the default, so connections opened from now on use it.
    sqlite3_vfs_register(&m_vfs, 1);
}

FailingDiskFileSystem::~FailingDiskFileSystem()
{
    sqlite3_vfs_unregister(&m_vfs);
    // Makes the base the default again, as it was before construction.
    sqlite3_vfs_register(m_base, 1);
}

int FailingDiskFileSystem::open(sqlite3_vfs *vfs, sqlite3_filename name, sqlite3_file *file, int flags, int *outFlags)
{
    // Built once on the first open and shared by every file of every instance. Sharing is possible
    // because write takes its state from the wrapper's owner, not from the table.
    static const sqlite3_io_methods methods = makeMethods(&FailingDiskFileSystem::write);
    auto *self = static_cast<FailingDiskFileSystem *>(vfs->pAppData);
    auto *wrapper = reinterpret_cast<WrappedFile *>(file);
    wrapper->owner = self;
    // wrapper + 1 is the first byte after the struct, inside the space reserved by szOsFile.
    wrapper->real = reinterpret_cast<sqlite3_file *>(wrapper + 1);
    // The base fills in the inner file, including its pMethods, and sets outFlags directly.
    const int result = self->m_base->xOpen(self->m_base, name, wrapper->real, flags, outFlags);
    // SQLite closes only a file whose methods are set.
    wrapper->header.pMethods = wrapper->real->pMethods ? &methods : nullptr;
    // The base's result code goes to SQLite unchanged, so open failures look just as they would
    // without this layer.
    return result;
}

void FailingDiskFileSystem::holdWrites()
{
    const std::lock_guard lock(m_holdMutex);
    // Only writes that arrive after this point wait; a write already past the hold check goes on.
    m_holding = true;
}

bool FailingDiskFileSystem::waitForHeldWrite(std::chrono::milliseconds timeout)
{
    std::unique_lock lock(m_holdMutex);
    // The predicate is checked before waiting, so a write already held returns true at once. It
    // returns false only when the timeout passes with no writer waiting.
    return m_holdChanged.wait_for(lock, timeout, [this] { return m_heldWrites > 0; });
}

void FailingDiskFileSystem::releaseWrites()
{
    const std::lock_guard lock(m_holdMutex);
    m_holding = false;
    // Wakes every held writer; each then sees m_holding false and goes on to the failure check.
    m_holdChanged.notify_all();
}

int FailingDiskFileSystem::write(sqlite3_file *file, const void *data, int amount, sqlite3_int64 offset)
{
    auto *wrapper = reinterpret_cast<WrappedFile *>(file);
    FailingDiskFileSystem &owner = *wrapper->owner;
    {
        std::unique_lock lock(owner.m_holdMutex);
        if (owner.m_holding) {
            // Counting before waiting, and notifying, is what lets waitForHeldWrite see that a
            // write has reached the disk.
            ++owner.m_heldWrites;
            owner.m_holdChanged.notify_all();
            // A timeout clears the hold for every writer, so later writes pass at once as well.
            if (!owner.m_holdChanged.wait_for(lock, std::chrono::seconds(30), [&owner] { return !owner.m_holding; }))
                owner.m_holding = false;
            // Taken off only after waking, so the count covers just the writes that are waiting
            // now.
            --owner.m_heldWrites;
        }
    }
    // exchange reads the one-shot code and resets it in one step, so only one write sees it even
    // when writers race.
    const int once = owner.m_nextFailure.exchange(SQLITE_OK);
    // A one-shot code takes precedence over the standing one. With
    // failNextWrite(SQLITE_IOERR_WRITE) and failWrites(SQLITE_FULL), the first write returns
    // SQLITE_IOERR_WRITE and every later one SQLITE_FULL.
    if (const int failure = once != SQLITE_OK ? once : owner.m_failure.load(); failure != SQLITE_OK) {
        // Both one-shot and standing refusals are counted.
        ++owner.m_refusedWrites;
        return failure;
    }
    // Reached only when no failure code applies, so a refused write never touches the file.
    return wrapper->real->pMethods->xWrite(wrapper->real, data, amount, offset);
}
