#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QList>
#include <QString>
#include <QStringList>

#include <atomic>
#include <map>
#include <memory>

#include <sys/types.h>
#include <unordered_map>
#include <vector>

class CoalescedFSEvents;
class InotifyInstance;
struct inotify_event;

// The watch sets of the monitored roots over one inotify instance, one recursive set per
// root, and the reading of the kernel's events as the changes of those roots. Folders a
// scan never enters (by the scanner's rules: hidden and excluded names, document
// packages, names that are not UTF-8; and pseudo file systems) and the excluded paths
// are left unwatched. Not thread-safe: the monitor serialises all calls.
class InotifyWatchTable {
public:
    // excludedPaths: folders never watched and never reported, with all below them, in
    // every root.
    InotifyWatchTable(InotifyInstance &inotify, QStringList excludedPaths);
    InotifyWatchTable(const InotifyWatchTable &) = delete;
    InotifyWatchTable &operator=(const InotifyWatchTable &) = delete;

    // The roots watched, in the order they were added.
    QStringList rootPaths() const;
    bool contains(const QString &rootPath) const;
    // Watches the root's folder and every folder below it before it returns, but for
    // excludedPaths, which this root leaves out besides the table's own. Answers 0, or
    // the errno of the root folder's own watch, in which case nothing is watched. A
    // folder below that meets the watch limit makes the root limited and adds a rescan of
    // the root to events.
    // Once abandon is set the walk ends at the next folder, leaving the root watched in
    // part: the caller is about to stop watching altogether.
    int addRoot(const QString &rootPath, const QStringList &excludedPaths, CoalescedFSEvents &events,
                const std::atomic<bool> *abandon = nullptr);
    void removeRoot(const QString &rootPath);
    // The roots whose watch set met the watch limit, in the order of rootPaths().
    QStringList limitedRoots() const;
    // Drops each root whose path no longer leads to the folder it watches (gone, or a
    // drive mounted over it, which the kernel does not report) and adds rootChanged for it
    // to events.
    void dropReplacedRoots(CoalescedFSEvents &events);

    // Adds the changes one kernel event reports to events, and keeps the watch sets in
    // step: folders that appear are watched, folders that go are forgotten, a root whose
    // own folder went is dropped, and after an overflow every set is built anew.
    void take(const inotify_event &event, CoalescedFSEvents &events);

private:
    struct Root {
        QString path;
        QByteArray nativePath;
        // The folders this root leaves out besides the table's, as given.
        QStringList ownExcludedPaths;
        // Excluded folders inside this root, spelled from its path.
        QList<QByteArray> excludedPaths;
        // The root folder watched, as stat() named it when its watch was added.
        dev_t device = 0;
        ino_t inode = 0;
        // From each watched folder to its watch descriptor.
        std::map<QByteArray, int> watches;
        bool limited = false;
    };
    // One root's spelling of the folder behind a watch descriptor. Nested roots share
    // the kernel's watch of a folder, each with its own entry.
    struct Watcher {
        Root *root;
        QByteArray folder;
    };

    Root *find(const QString &rootPath) const;
    void watchFolders(Root &root, std::vector<QByteArray> folders, CoalescedFSEvents &events,
                      const std::atomic<bool> *abandon = nullptr);
    void appendSubfolders(const Root &root, const QByteArray &folder, std::vector<QByteArray> &subfolders) const;
    // False when the root already watches this descriptor, under this or another path.
    bool adopt(Root &root, const QByteArray &folder, int watch);
    void forgetSubtree(Root &root, const QByteArray &folder);
    void forget(Root &root, int watch);
    void release(Root &root, int watch);
    void markLimited(Root &root, CoalescedFSEvents &events);
    bool isExcluded(const Root &root, const QByteArray &path) const;
    void takeNamed(Root &root, const QByteArray &folder, QByteArrayView name, quint32 mask,
                   CoalescedFSEvents &events);
    void takeOwn(Root &root, const QByteArray &folder, int watch, quint32 mask, CoalescedFSEvents &events);
    void dropChangedRoot(Root &root, CoalescedFSEvents &events);
    void rebuildAfterOverflow(CoalescedFSEvents &events);

    InotifyInstance &m_inotify;
    QStringList m_excludedPaths;
    std::vector<std::unique_ptr<Root>> m_roots;
    std::unordered_map<int, std::vector<Watcher>> m_watchers;
};
