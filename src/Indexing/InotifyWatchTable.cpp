#include "Indexing/InotifyWatchTable.h"

#include "Indexing/CoalescedFSEvents.h"
#include "Indexing/FSEventFlags.h"
#include "Indexing/FileSystemScanner.h"
#include "Indexing/InotifyInstance.h"
#include "Model/PathCanonicalizer.h"

#include <QFile>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include <dirent.h>
#include <fcntl.h>
#include <linux/magic.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <unistd.h>

namespace {

constexpr quint32 watchedEvents = IN_CREATE | IN_CLOSE_WRITE | IN_MODIFY | IN_ATTRIB | IN_DELETE | IN_MOVED_FROM
    | IN_MOVED_TO | IN_DELETE_SELF | IN_MOVE_SELF | IN_ONLYDIR | IN_EXCL_UNLINK;
// A root given as a link is watched where it leads; below it links are never followed,
// as the scan does not follow them either.
constexpr quint32 rootMask = watchedEvents;
constexpr quint32 folderMask = watchedEvents | IN_DONT_FOLLOW;

// File systems that hold no documents and would only cost watches: the kernel's views of
// itself, and automount points, which a look inside would mount.
bool isPseudoFileSystem(int parent, const char *name)
{
    const int descriptor = ::openat(parent, name, O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (descriptor < 0)
        return true;
    struct statfs status {};
    const bool known = ::fstatfs(descriptor, &status) == 0;
    ::close(descriptor);
    if (!known)
        return true;
    switch (static_cast<unsigned long>(status.f_type)) {
    case PROC_SUPER_MAGIC:
    case SYSFS_MAGIC:
    case DEVPTS_SUPER_MAGIC:
    case DEBUGFS_MAGIC:
    case TRACEFS_MAGIC:
    case SECURITYFS_MAGIC:
    case SELINUX_MAGIC:
    case CGROUP_SUPER_MAGIC:
    case CGROUP2_SUPER_MAGIC:
    case PSTOREFS_MAGIC:
    case BPF_FS_MAGIC:
    case EFIVARFS_MAGIC:
    case BINFMTFS_MAGIC:
    case NSFS_MAGIC:
    case AUTOFS_SUPER_MAGIC:
    case HUGETLBFS_MAGIC:
        return true;
    default:
        return false;
    }
}

QByteArray joined(const QByteArray &folder, QByteArrayView name)
{
    QByteArray path = folder;
    if (!path.endsWith('/'))
        path += '/';
    path += name;
    return path;
}

bool isAtOrBelow(const QByteArray &path, const QByteArray &folder)
{
    if (!path.startsWith(folder))
        return false;
    return path.size() == folder.size() || folder.endsWith('/') || path.at(folder.size()) == '/';
}

// A folder a scan does not enter would only spend watches and start passes that find
// nothing: one with a hidden or an excluded name, a document package (indexed as one
// file), or one whose name is not UTF-8 and so cannot be stored.
bool isWatchableName(QByteArrayView name)
{
    if (!name.isValidUtf8())
        return false;
    const QString decoded = QString::fromUtf8(name);
    return !FileSystemScanner::isExcludedName(decoded) && !FileSystemScanner::isPackageName(decoded);
}

quint32 itemFlags(quint32 mask)
{
    quint32 flags = (mask & IN_ISDIR) ? FSEventFlags::itemIsDir : FSEventFlags::itemIsFile;
    if (mask & IN_CREATE)
        flags |= FSEventFlags::itemCreated;
    if (mask & IN_DELETE)
        flags |= FSEventFlags::itemRemoved;
    if (mask & (IN_MOVED_FROM | IN_MOVED_TO))
        flags |= FSEventFlags::itemRenamed;
    if (mask & (IN_MODIFY | IN_CLOSE_WRITE))
        flags |= FSEventFlags::itemModified;
    if (mask & IN_ATTRIB)
        flags |= FSEventFlags::itemInodeMetaMod;
    return flags;
}

} // namespace

InotifyWatchTable::InotifyWatchTable(InotifyInstance &inotify, QStringList excludedPaths)
    : m_inotify(inotify)
    , m_excludedPaths(std::move(excludedPaths))
{
}

QStringList InotifyWatchTable::rootPaths() const
{
    QStringList paths;
    for (const auto &root : m_roots)
        paths.append(root->path);
    return paths;
}

bool InotifyWatchTable::contains(const QString &rootPath) const
{
    return find(rootPath) != nullptr;
}

QStringList InotifyWatchTable::limitedRoots() const
{
    QStringList paths;
    for (const auto &root : m_roots) {
        if (root->limited)
            paths.append(root->path);
    }
    return paths;
}

int InotifyWatchTable::addRoot(const QString &rootPath, const QStringList &excludedPaths, CoalescedFSEvents &events,
                               const std::atomic<bool> *abandon)
{
    auto root = std::make_unique<Root>();
    root->path = rootPath;
    root->nativePath = QFile::encodeName(rootPath);
    root->ownExcludedPaths = excludedPaths;
    // The excluded folders are found in the file system's spelling and then written in
    // the root's, since every path of the root's set is built from the root's spelling.
    const QString canonicalRoot = PathCanonicalizer::canonicalize(rootPath);
    for (const QString &excluded : m_excludedPaths + excludedPaths) {
        const QString canonicalExcluded = PathCanonicalizer::canonicalize(excluded);
        if (canonicalExcluded == canonicalRoot || !PathCanonicalizer::contains(canonicalExcluded, canonicalRoot))
            continue;
        const qsizetype skipped = canonicalRoot.size() + (canonicalRoot.endsWith(u'/') ? 0 : 1);
        root->excludedPaths.append(joined(root->nativePath, QFile::encodeName(canonicalExcluded.mid(skipped))));
    }

    // Taken before the watch: should another folder take the path in between, the next
    // check of the roots finds the two apart and watches again.
    struct stat status {};
    if (::stat(root->nativePath.constData(), &status) != 0)
        return errno;
    root->device = status.st_dev;
    root->inode = status.st_ino;
    const int watch = m_inotify.addWatch(root->nativePath, rootMask);
    if (watch < 0)
        return errno;
    adopt(*root, root->nativePath, watch);
    std::vector<QByteArray> subfolders;
    appendSubfolders(*root, root->nativePath, subfolders);
    Root &added = *m_roots.emplace_back(std::move(root));
    watchFolders(added, std::move(subfolders), events, abandon);
    return 0;
}

void InotifyWatchTable::removeRoot(const QString &rootPath)
{
    Root *root = find(rootPath);
    if (!root)
        return;
    for (auto watchers = m_watchers.begin(); watchers != m_watchers.end();) {
        std::erase_if(watchers->second, [&](const Watcher &watcher) { return watcher.root == root; });
        if (watchers->second.empty()) {
            m_inotify.removeWatch(watchers->first);
            watchers = m_watchers.erase(watchers);
        } else {
            ++watchers;
        }
    }
    std::erase_if(m_roots, [&](const auto &candidate) { return candidate.get() == root; });
}

void InotifyWatchTable::dropReplacedRoots(CoalescedFSEvents &events)
{
    std::vector<Root *> replaced;
    for (const auto &root : m_roots) {
        struct stat status {};
        if (::stat(root->nativePath.constData(), &status) != 0 || status.st_dev != root->device
            || status.st_ino != root->inode)
            replaced.push_back(root.get());
    }
    for (Root *root : replaced)
        dropChangedRoot(*root, events);
}

void InotifyWatchTable::take(const inotify_event &event, CoalescedFSEvents &events)
{
    if (event.mask & IN_Q_OVERFLOW) {
        rebuildAfterOverflow(events);
        return;
    }
    const auto found = m_watchers.find(event.wd);
    if (found == m_watchers.end())
        return;
    const QByteArrayView name(event.name, event.len > 0 ? qstrnlen(event.name, event.len) : 0);
    // A copy, as taking the event may change who watches the descriptor. Each root
    // appears once, and handling one root's entry never drops another root.
    const std::vector<Watcher> watchers = found->second;
    for (const Watcher &watcher : watchers) {
        if (name.isEmpty())
            takeOwn(*watcher.root, watcher.folder, event.wd, event.mask, events);
        else
            takeNamed(*watcher.root, watcher.folder, name, event.mask, events);
    }
}

InotifyWatchTable::Root *InotifyWatchTable::find(const QString &rootPath) const
{
    const auto found
        = std::find_if(m_roots.begin(), m_roots.end(), [&](const auto &root) { return root->path == rootPath; });
    return found == m_roots.end() ? nullptr : found->get();
}

// Each folder is watched before it is listed: what appears in it after the watch is
// reported by the kernel, and what appeared before is found by the listing.
void InotifyWatchTable::watchFolders(Root &root, std::vector<QByteArray> folders, CoalescedFSEvents &events,
                                     const std::atomic<bool> *abandon)
{
    while (!folders.empty()) {
        if (abandon && abandon->load(std::memory_order_relaxed))
            return;
        const QByteArray folder = std::move(folders.back());
        folders.pop_back();
        const int watch = m_inotify.addWatch(folder, folderMask);
        if (watch < 0) {
            if (errno == ENOSPC) {
                markLimited(root, events);
                return;
            }
            // Gone, replaced by a link, or not readable: a scan cannot enter it either.
            continue;
        }
        if (adopt(root, folder, watch))
            appendSubfolders(root, folder, folders);
    }
}

void InotifyWatchTable::appendSubfolders(const Root &root, const QByteArray &folder,
                                         std::vector<QByteArray> &subfolders) const
{
    DIR *directory = ::opendir(folder.constData());
    if (!directory)
        return;
    const int descriptor = ::dirfd(directory);
    struct stat folderStatus {};
    if (::fstat(descriptor, &folderStatus) != 0) {
        ::closedir(directory);
        return;
    }
    while (const dirent *entry = ::readdir(directory)) {
        const QByteArrayView name(entry->d_name);
        if (name == "." || name == ".." || !isWatchableName(name))
            continue;
        if (entry->d_type != DT_DIR && entry->d_type != DT_UNKNOWN)
            continue;
        struct stat status {};
        if (::fstatat(descriptor, entry->d_name, &status, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISDIR(status.st_mode))
            continue;
        QByteArray path = joined(folder, name);
        if (isExcluded(root, path))
            continue;
        if (status.st_dev != folderStatus.st_dev && isPseudoFileSystem(descriptor, entry->d_name))
            continue;
        subfolders.push_back(std::move(path));
    }
    ::closedir(directory);
}

bool InotifyWatchTable::adopt(Root &root, const QByteArray &folder, int watch)
{
    std::vector<Watcher> &watchers = m_watchers[watch];
    // The kernel gives an existing descriptor back for a folder it already watches: a
    // folder listed and reported at once, or one reached again through a bind mount.
    if (std::any_of(watchers.begin(), watchers.end(), [&](const Watcher &watcher) { return watcher.root == &root; }))
        return false;
    watchers.push_back(Watcher { &root, folder });
    // A folder replaced at the same path keeps its stale descriptor's watcher until the
    // kernel drops that watch; the path now leads to the new one.
    root.watches[folder] = watch;
    return true;
}

void InotifyWatchTable::forgetSubtree(Root &root, const QByteArray &folder)
{
    const QByteArray below = folder.endsWith('/') ? folder : folder + '/';
    std::vector<int> released;
    if (const auto own = root.watches.find(folder); own != root.watches.end()) {
        released.push_back(own->second);
        root.watches.erase(own);
    }
    // Every path below the folder begins with the same prefix, so they lie together.
    auto entry = root.watches.lower_bound(below);
    while (entry != root.watches.end() && entry->first.startsWith(below)) {
        released.push_back(entry->second);
        entry = root.watches.erase(entry);
    }
    for (const int watch : released)
        release(root, watch);
}

// The kernel dropped this watch itself.
void InotifyWatchTable::forget(Root &root, int watch)
{
    for (auto entry = root.watches.begin(); entry != root.watches.end(); ++entry) {
        if (entry->second == watch) {
            root.watches.erase(entry);
            break;
        }
    }
    release(root, watch);
}

void InotifyWatchTable::release(Root &root, int watch)
{
    const auto found = m_watchers.find(watch);
    if (found == m_watchers.end())
        return;
    std::erase_if(found->second, [&](const Watcher &watcher) { return watcher.root == &root; });
    if (found->second.empty()) {
        m_inotify.removeWatch(watch);
        m_watchers.erase(found);
    }
}

void InotifyWatchTable::markLimited(Root &root, CoalescedFSEvents &events)
{
    if (root.limited)
        return;
    root.limited = true;
    events.add(root.path, root.path, FSEventFlags::mustScanSubDirs);
}

bool InotifyWatchTable::isExcluded(const Root &root, const QByteArray &path) const
{
    return std::any_of(root.excludedPaths.begin(), root.excludedPaths.end(),
                       [&](const QByteArray &excluded) { return isAtOrBelow(path, excluded); });
}

void InotifyWatchTable::takeNamed(Root &root, const QByteArray &folder, QByteArrayView name, quint32 mask,
                                  CoalescedFSEvents &events)
{
    if (!name.isValidUtf8())
        return;
    const QByteArray path = joined(folder, name);
    if (isExcluded(root, path))
        return;
    const bool isFolder = mask & IN_ISDIR;
    if (isFolder && (mask & (IN_DELETE | IN_MOVED_FROM)))
        forgetSubtree(root, path);
    events.add(root.path, QString::fromUtf8(path), itemFlags(mask));
    if (!isFolder || !isWatchableName(name))
        return;
    // A folder that appears is watched with all it holds; one whose permissions changed
    // may have become readable.
    const bool appeared = mask & (IN_CREATE | IN_MOVED_TO);
    if (appeared || ((mask & IN_ATTRIB) && !root.watches.contains(path)))
        watchFolders(root, { path }, events);
}

void InotifyWatchTable::takeOwn(Root &root, const QByteArray &folder, int watch, quint32 mask,
                                CoalescedFSEvents &events)
{
    const bool isRootFolder = folder == root.nativePath;
    if (isRootFolder && (mask & (IN_DELETE_SELF | IN_MOVE_SELF | IN_UNMOUNT | IN_IGNORED))) {
        dropChangedRoot(root, events);
        return;
    }
    if (mask & IN_UNMOUNT) {
        // What lay below the mount point is gone; the folder now shows what lies under it.
        events.add(root.path, QString::fromUtf8(folder), FSEventFlags::itemIsDir);
        forgetSubtree(root, folder);
    } else if (mask & IN_IGNORED) {
        forget(root, watch);
    }
}

void InotifyWatchTable::dropChangedRoot(Root &root, CoalescedFSEvents &events)
{
    events.add(root.path, root.path, FSEventFlags::rootChanged);
    removeRoot(root.path);
}

// Folders made, moved or deleted while events were lost are unknown, and a watch set
// that missed them would stay wrong for good: every set is built again from the folders
// as they are now.
void InotifyWatchTable::rebuildAfterOverflow(CoalescedFSEvents &events)
{
    std::vector<std::pair<QString, QStringList>> roots;
    for (const auto &root : m_roots)
        roots.emplace_back(root->path, root->ownExcludedPaths);
    for (const auto &[path, excluded] : roots) {
        events.add(path, path, FSEventFlags::mustScanSubDirs | FSEventFlags::kernelDropped);
        removeRoot(path);
    }
    for (const auto &[path, excluded] : roots) {
        if (addRoot(path, excluded, events) != 0)
            events.add(path, path, FSEventFlags::rootChanged);
    }
}
