/*
 * Tests FSEventMonitor against real temporary folders watched through Linux inotify, checking
 * which paths and flags reach the handler and which folders get watches. DeliveryRecorder gathers
 * the batches the monitor delivers on its own thread under a mutex, and lets a test block until a
 * matching event arrives or the bound runs out. ScriptedInotify wraps the real InotifyInstance: it
 * logs every watched path and every removal into a shared InotifyScript and, when asked, refuses a
 * watch with ENOSPC or appends a queue-overflow record to a read. scripted() hands that wrapper to
 * the monitor as its opener. Each test makes folders, starts the monitor on roots, changes files,
 * then waits for events and checks the watch log, failedRoots() and limitedRoots().
 */
#include "Common/TemporaryFolder.h"

#include "Indexing/FSEventFlags.h"
#include "Indexing/FSEventMonitor.h"
#include "Indexing/InotifyInstance.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <functional>
#include <mutex>

#include <cstdio>

#include <sys/inotify.h>

using namespace std::chrono_literals;

namespace {

// A bound on waiting for a delivery that should come within about a second; reached
// only when the monitor is broken.
constexpr auto deliveryLimit = 30s;

// Collects the batches the monitor delivers on its own thread.
class DeliveryRecorder {
public:
    // The lambda captures this, so it may be called only while the recorder lives; it appends each
    // batch, then wakes every waiter.
    FSEventMonitor::Handler handler()
    {
        return [this](const QList<MonitoredFSEvent> &events) {
            {
                std::lock_guard lock(m_mutex);
                m_events += events;
            }
            // Notifying after the lock is released lets a woken waiter take the mutex at once.
            m_changed.notify_all();
        };
    }

    // Waits until a delivered event for the path has all of the flags.
    std::optional<MonitoredFSEvent> waitFor(const QString &changedPath, quint32 flags = 0)
    {
        std::unique_lock lock(m_mutex);
        std::optional<MonitoredFSEvent> found;
        // The predicate rescans every event held so far on each wake-up, so an event delivered
        // before waitFor was called is still found; after deliveryLimit it gives up and found
        // stays empty.
        m_changed.wait_for(lock, deliveryLimit, [&] {
            for (const MonitoredFSEvent &event : m_events) {
                // All requested bits must be set, and flags of 0 match any event for the path;
                // with itemIsDir | itemCreated, an event carrying only itemCreated is passed over.
                if (event.changedPath == changedPath && (event.flags & flags) == flags) {
                    found = event;
                    return true;
                }
            }
            return false;
        });
        return found;
    }

    // Returns a copy taken under the lock, so callers can iterate while the monitor keeps
    // delivering.
    QList<MonitoredFSEvent> events() const
    {
        std::lock_guard lock(m_mutex);
        return m_events;
    }

    bool sawPathBelow(const QString &folder) const
    {
        const QList<MonitoredFSEvent> all = events();
        return std::any_of(all.begin(), all.end(), [&](const MonitoredFSEvent &event) {
            // The appended slash keeps sibling names out: with folder "/t/Data", "/t/Data/x"
            // matches but "/t/Database" does not.
            return event.changedPath == folder || event.changedPath.startsWith(folder + u'/');
        });
    }

private:
    mutable std::mutex m_mutex;
    std::condition_variable m_changed;
    QList<MonitoredFSEvent> m_events;
};

// What the scripted kernel was asked, and the faults it is to show.
struct InotifyScript {
    // Guards watchedPaths, removedWatches and refusedSuffix, which the monitor's calls and the
    // test's checks reach from different threads.
    std::mutex mutex;
    // Every path passed to addWatch, in call order, refused ones included.
    QList<QByteArray> watchedPaths;
    int removedWatches = 0;
    // A folder whose path ends in this is refused as if the watch limit were reached.
    QByteArray refusedSuffix;
    // Atomic because the test sets it while the monitor's thread may be reading.
    std::atomic<bool> overflowPending = false;

    QList<QByteArray> watched()
    {
        std::lock_guard lock(mutex);
        return watchedPaths;
    }
    int removed()
    {
        std::lock_guard lock(mutex);
        return removedWatches;
    }
};

// The kernel's inotify, with a full watch table and an overflowing queue on demand.
class ScriptedInotify : public InotifyInstance {
public:
    explicit ScriptedInotify(std::shared_ptr<InotifyScript> script) : m_script(std::move(script)) {}

    int addWatch(const QByteArray &path, quint32 mask) override
    {
        {
            std::lock_guard lock(m_script->mutex);
            m_script->watchedPaths.append(path);
            // The path is logged before the refusal, so refused folders still show in watched();
            // an empty suffix refuses nothing.
            if (!m_script->refusedSuffix.isEmpty() && path.endsWith(m_script->refusedSuffix)) {
                // ENOSPC with -1 is how inotify_add_watch reports that the per-user watch limit is
                // reached.
                errno = ENOSPC;
                return -1;
            }
        }
        return InotifyInstance::addWatch(path, mask);
    }

    void removeWatch(int watch) override
    {
        {
            std::lock_guard lock(m_script->mutex);
            ++m_script->removedWatches;
        }
        InotifyInstance::removeWatch(watch);
    }

    // The overflow record follows the real events of the read that finds it pending.
    qsizetype read(char *buffer, qsizetype capacity) override
    {
        // One inotify_event's worth of room is held back so the overflow record always fits after
        // the real data; with capacity 4096 and the 16-byte Linux record, at most 4080 bytes are
        // read.
        qsizetype length = InotifyInstance::read(buffer, capacity - static_cast<qsizetype>(sizeof(inotify_event)));
        // exchange takes and clears the flag in one step, so exactly one read carries the overflow
        // record.
        if (!m_script->overflowPending.exchange(false))
            return length;
        // A negative result is treated as empty, so the record then lands at the start of the
        // buffer.
        length = std::max<qsizetype>(length, 0);
        inotify_event overflow {};
        // wd -1 with IN_Q_OVERFLOW is the form of the kernel's own overflow record; len stays 0
        // from the zero initialisation, so no name follows.
        overflow.wd = -1;
        overflow.mask = IN_Q_OVERFLOW;
        std::memcpy(buffer + length, &overflow, sizeof overflow);
        return length + static_cast<qsizetype>(sizeof overflow);
    }

private:
    std::shared_ptr<InotifyScript> m_script;
};

// Each instance the monitor opens shares the one script, and the test keeps its own pointer to
// read what was asked.
FSEventMonitor::InotifyOpener scripted(const std::shared_ptr<InotifyScript> &script)
{
    return [script] { return std::make_unique<ScriptedInotify>(script); };
}

class FSEventMonitorTest : public ::testing::Test {
protected:
    // mkpath creates any missing parents; the path is returned even if creation fails.
    QString makeFolder(const QString &name) const
    {
        const QString path = temporary.filePath(name);
        QDir().mkpath(path);
        return path;
    }
    // Appends rather than truncates, so writing an existing file counts as a modification; a
    // failure is recorded without stopping the test, and the path is returned either way.
    QString write(const QString &path, const QByteArray &bytes = "text") const
    {
        QDir().mkpath(QFileInfo(path).absolutePath());
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly | QIODevice::Append) || file.write(bytes) != bytes.size())
            ADD_FAILURE() << "cannot write " << path.toStdString();
        return path;
    }

    TemporaryFolder temporary;
    // Declared before any monitor of a test, so it outlives every delivery.
    DeliveryRecorder recorder;
};

// prepare runs before the monitor starts, so its changes are not expected; change runs after, and
// changedPaths, relative to the case's root, must each be reported.
struct ChangeCase {
    const char *name;
    std::function<void(const QString &root)> prepare;
    std::function<void(const QString &root)> change;
    QStringList changedPaths;
};

TEST_F(FSEventMonitorTest, ReportsEveryChangedPathUnderItsRoot)
{
    // Builds a step that writes one file under whichever root it is later given.
    const auto writeAt = [this](const QString &relative) {
        return [this, relative](const QString &root) { write(root + u'/' + relative); };
    };
    const auto nothing = [](const QString &) {};
    const QList<ChangeCase> cases {
        { "create", nothing, writeAt("a.txt"), { "a.txt" } },
        { "create in a subfolder", [](const QString &root) { QDir().mkpath(root + "/docs"); }, writeAt("docs/a.txt"),
          { "docs/a.txt" } },
        { "modify", writeAt("a.txt"), writeAt("a.txt"), { "a.txt" } },
        { "rename within a folder", writeAt("docs/a.txt"),
          [](const QString &root) { QFile::rename(root + "/docs/a.txt", root + "/docs/b.txt"); },
          { "docs/a.txt", "docs/b.txt" } },
        { "rename across folders",
          [this](const QString &root) {
              write(root + "/docs/a.txt");
              QDir().mkpath(root + "/other");
          },
          [](const QString &root) { QFile::rename(root + "/docs/a.txt", root + "/other/a.txt"); },
          { "docs/a.txt", "other/a.txt" } },
        { "delete", writeAt("docs/a.txt"), [](const QString &root) { QFile::remove(root + "/docs/a.txt"); },
          { "docs/a.txt" } },
        { "delete a folder", writeAt("docs/sub/a.txt"),
          [](const QString &root) { QDir(root + "/docs").removeRecursively(); },
          { "docs/sub/a.txt", "docs/sub", "docs" } },
    };
    // One root per case lets a single monitor run every case while each event is still told apart
    // by its root path.
    QList<FSEventRoot> roots;
    for (qsizetype index = 0; index < cases.size(); ++index) {
        roots.append(FSEventRoot { makeFolder(QStringLiteral("case%1").arg(index)), 0 });
        cases[index].prepare(roots.last().path);
    }
    FSEventMonitor monitor;
    // Every change is made after start, so every listed path must arrive.
    monitor.start(roots, recorder.handler());
    for (qsizetype index = 0; index < cases.size(); ++index)
        cases[index].change(roots[index].path);

    for (qsizetype index = 0; index < cases.size(); ++index) {
        SCOPED_TRACE(cases[index].name);
        for (const QString &relative : cases[index].changedPaths) {
            // No flags are required here: any event for the path counts.
            const auto event = recorder.waitFor(roots[index].path + u'/' + relative);
            ASSERT_TRUE(event) << relative.toStdString();
            EXPECT_EQ(event->rootPath, roots[index].path);
            // Plain changes must not ask for a rescan.
            EXPECT_EQ(event->flags & FSEventFlags::rescanMask, 0u);
        }
    }
}

// The kernel reports only the top folder of "mkdir -p"; the levels below exist before
// their parents are watched and are found by listing each folder once it is watched.
TEST_F(FSEventMonitorTest, WatchesEveryLevelOfATreeMadeAtOnce)
{
    const QString root = makeFolder("root");
    FSEventMonitor monitor;
    monitor.start({ { root, 0 } }, recorder.handler());
    ASSERT_TRUE(QDir().mkpath(root + "/a/b/c/d"));
    write(root + "/a/b/c/early.txt");

    // Waiting for the top folder first gives the monitor time to watch and list the levels below;
    // the file then written in d arrives only if d itself was watched.
    ASSERT_TRUE(recorder.waitFor(root + "/a", FSEventFlags::itemIsDir | FSEventFlags::itemCreated));
    const QString deepest = write(root + "/a/b/c/d/deep.txt");
    EXPECT_TRUE(recorder.waitFor(deepest, FSEventFlags::itemIsFile));
}

TEST_F(FSEventMonitorTest, ReportsAFolderMovedInAsAFolderTargetAndWatchesIt)
{
    const QString root = makeFolder("root");
    write(temporary.filePath("outside/moving/sub/inner.txt"));
    FSEventMonitor monitor;
    monitor.start({ { root, 0 } }, recorder.handler());
    // The folder comes from outside the root, so its subtree existed before any watch reached it.
    ASSERT_TRUE(QDir().rename(temporary.filePath("outside/moving"), root + "/moved"));

    ASSERT_TRUE(recorder.waitFor(root + "/moved", FSEventFlags::itemIsDir | FSEventFlags::itemRenamed));
    // later.txt goes two levels down, so it arrives only if the moved folder's subfolders were
    // listed and watched too.
    const QString later = write(root + "/moved/sub/later.txt");
    EXPECT_TRUE(recorder.waitFor(later));
}

TEST_F(FSEventMonitorTest, ReportsTheRootFolderItselfGoingAsRootChanged)
{
    // Each case gets its own root named after it, so one recorder serves both without mixing their
    // events.
    const QList<std::pair<const char *, std::function<bool(const QString &root)>>> cases {
        { "deleted", [](const QString &root) { return QDir(root).removeRecursively(); } },
        { "moved", [](const QString &root) { return QDir().rename(root, root + "-elsewhere"); } },
    };
    for (const auto &[name, removeRoot] : cases) {
        SCOPED_TRACE(name);
        const QString root = makeFolder(QString::fromLatin1(name));
        write(root + "/docs/a.txt");
        // A monitor per iteration, destroyed at its end; the shared recorder is safe since the
        // test fixture outlives it.
        FSEventMonitor monitor;
        monitor.start({ { root, 0 } }, recorder.handler());
        ASSERT_TRUE(removeRoot(root));

        const auto event = recorder.waitFor(root, FSEventFlags::rootChanged);
        ASSERT_TRUE(event);
        EXPECT_EQ(event->rootPath, root);
        // The root's watch set is gone; watching it again finds nothing to watch.
        monitor.start({ { root, 0 } }, recorder.handler());
        // The root no longer exists at its path, so the restart lists it as failed.
        EXPECT_EQ(monitor.failedRoots(), QStringList { root });
    }
}

// The data folder lies inside the root, named through a link to the root as the owner
// may spell it.
TEST_F(FSEventMonitorTest, NeverWatchesOrReportsTheExcludedFolder)
{
    const QString root = makeFolder("root");
    write(root + "/Data/index.sqlite");
    // The link leads to root, so link/Data names the same folder as root/Data.
    ASSERT_TRUE(QFile::link(root, temporary.filePath("link")));
    const auto script = std::make_shared<InotifyScript>();
    // The first argument lists the folders to exclude, here spelled through the link rather than
    // the real path.
    FSEventMonitor monitor({ temporary.filePath("link/Data") }, scripted(script));
    monitor.start({ { root, 0 } }, recorder.handler());
    write(root + "/Data/index.sqlite-wal");
    write(root + "/Data/OCRCheckpoints/page.txt");
    QFile::remove(root + "/Data/index.sqlite");
    // The marker is written last, so once it arrives the earlier writes in Data have had their
    // chance to be reported.
    const QString marker = write(root + "/marker.txt");

    ASSERT_TRUE(recorder.waitFor(marker));
    EXPECT_FALSE(recorder.sawPathBelow(root + "/Data"));
    // Checks the scripted log, not just the deliveries: no watch was ever asked for at or below
    // Data.
    for (const QByteArray &path : script->watched())
        EXPECT_FALSE(path.startsWith(QFile::encodeName(root + "/Data"))) << path.toStdString();
}

// Hidden folders are never indexed, so they cost no watches; a hidden file is still
// reported and left to the owner's rules.
TEST_F(FSEventMonitorTest, WatchesNoHiddenFolder)
{
    const QString root = makeFolder("root");
    // The .git tree exists before start; .cache is made after, to cover both the first walk and a
    // folder appearing later.
    makeFolder("root/.git/objects/ab");
    makeFolder("root/docs");
    const auto script = std::make_shared<InotifyScript>();
    FSEventMonitor monitor({}, scripted(script));
    monitor.start({ { root, 0 } }, recorder.handler());
    makeFolder("root/.cache/new");
    const QString hiddenFile = write(root + "/.notes.txt");

    ASSERT_TRUE(recorder.waitFor(hiddenFile));
    // A new hidden folder is still reported as a folder event, though it is not watched.
    EXPECT_TRUE(recorder.waitFor(root + "/.cache", FSEventFlags::itemIsDir));
    // Exactly two watches in call order: neither .git nor .cache nor anything below them.
    EXPECT_EQ(script->watched(), (QList<QByteArray> { QFile::encodeName(root), QFile::encodeName(root + "/docs") }));
}

// Folders of excluded names, document packages and the places a root leaves out are
// never walked by a scan: they cost no watches, and what happens inside them is never
// reported. A folder of an excluded name that appears is reported, as a hidden file is,
// and stays unwatched.
TEST_F(FSEventMonitorTest, WatchesOnlyTheFoldersAScanWalks)
{
    const QString root = makeFolder("root");
    for (const char *folder : {"root/docs/sub", "root/node_modules/pkg", "root/docs/build/out", "root/Report.pages/Data",
                               "root/vendor", "root/system/lib"})
        makeFolder(QString::fromLatin1(folder));
    const auto script = std::make_shared<InotifyScript>();
    FSEventMonitor monitor({}, scripted(script));
    // The third member of FSEventRoot lists places under the root to leave out; here system, with
    // lib inside it.
    monitor.start({ { root, 0, { root + "/system" } } }, recorder.handler());
    // Of the six folders made, only root, docs and docs/sub are walked and watched.
    EXPECT_EQ(script->watched(), (QList<QByteArray> { QFile::encodeName(root), QFile::encodeName(root + "/docs"),
                                                      QFile::encodeName(root + "/docs/sub") }));

    makeFolder("root/docs/dist/inner");
    // dist is reported on creation because docs is watched, but being of an excluded name it gets
    // no watch, so inner is never seen.
    ASSERT_TRUE(recorder.waitFor(root + "/docs/dist", FSEventFlags::itemIsDir | FSEventFlags::itemCreated));
    for (const char *file : {"node_modules/pkg/index.txt", "docs/build/out/a.txt", "Report.pages/Data/page.txt",
                             "vendor/b.txt", "system/lib/c.txt", "docs/dist/inner/d.txt"})
        write(root + u'/' + QString::fromLatin1(file));
    const QString marker = write(root + "/docs/sub/marker.txt");

    ASSERT_TRUE(recorder.waitFor(marker));
    for (const char *folder : {"node_modules", "docs/build", "Report.pages", "vendor", "system/lib", "docs/dist/inner"})
        EXPECT_FALSE(recorder.sawPathBelow(root + u'/' + QString::fromLatin1(folder))) << folder;
    // Still three: nothing made after start added a watch.
    EXPECT_EQ(script->watched().size(), 3);
}

// A root gone from its path is looked for again, and so is whether its path still leads
// to the folder watched: a folder put back, or another one now at the path (as a drive
// mounted over it, which the kernel does not report), is watched anew and reported for
// a rescan.
TEST_F(FSEventMonitorTest, WatchesARootAgainOnceItIsBackOrReplaced)
{
    const QString root = makeFolder("root");
    const QString away = temporary.filePath("away");
    FSEventMonitor monitor;
    // A short check interval lets the periodic search for the missing root run many times within
    // the test.
    monitor.setRootCheckInterval(100ms);
    monitor.start({ { root, 0 } }, recorder.handler());
    ASSERT_TRUE(QDir().rename(root, away));
    ASSERT_TRUE(recorder.waitFor(root, FSEventFlags::rootChanged));
    // The owner restarts the monitor after the root's rescan, which finds nothing.
    DeliveryRecorder back;
    // A fresh recorder, so the rootChanged from the move away cannot satisfy the later wait.
    monitor.start({ { root, 0 } }, back.handler());
    // At this restart the root is away, so it is failed until the periodic check finds it.
    ASSERT_EQ(monitor.failedRoots(), QStringList { root });

    ASSERT_TRUE(QDir().rename(away, root));
    // Moving the folder back is noticed only by the periodic check, which reports it again as
    // rootChanged.
    ASSERT_TRUE(back.waitFor(root, FSEventFlags::rootChanged));
    EXPECT_TRUE(monitor.failedRoots().isEmpty());
    EXPECT_TRUE(back.waitFor(write(root + "/after.txt")));

    // The root is named through a link, which is then turned to another folder at once.
    const QString first = makeFolder("first");
    const QString second = makeFolder("second");
    const QString link = temporary.filePath("link");
    ASSERT_TRUE(QFile::link(first, link));
    DeliveryRecorder replaced;
    FSEventMonitor linked;
    linked.setRootCheckInterval(100ms);
    linked.start({ { link, 0 } }, replaced.handler());
    ASSERT_TRUE(QFile::link(second, link + "-new"));
    // rename(2) swaps the link in one step, so the path never goes missing; only the periodic
    // check can see that it now leads to another folder.
    ASSERT_EQ(::rename(QFile::encodeName(link + "-new").constData(), QFile::encodeName(link).constData()), 0);
    ASSERT_TRUE(replaced.waitFor(link, FSEventFlags::rootChanged));
    write(second + "/new.txt");
    // A file in the new target is reported, so the watches now follow the path's current folder.
    EXPECT_TRUE(replaced.waitFor(link + "/new.txt"));
}

// The owner restarts the monitor after each scan: a root that went away and is back by
// then is watched by the restart, and its changes while it was gone must still be scanned.
TEST_F(FSEventMonitorTest, ARootBackByTheNextStartIsReportedForItsRescan)
{
    const QString root = makeFolder("root");
    const QString away = temporary.filePath("away");
    FSEventMonitor monitor;
    // An hour-long interval keeps the periodic check from finding the root back; only the restart
    // can.
    monitor.setRootCheckInterval(1h);
    monitor.start({ { root, 0 } }, recorder.handler());
    ASSERT_TRUE(QDir().rename(root, away));
    ASSERT_TRUE(recorder.waitFor(root, FSEventFlags::rootChanged));
    // A change made while the root was away, which only a rescan can catch.
    write(away + "/while-away.txt");
    ASSERT_TRUE(QDir().rename(away, root));

    DeliveryRecorder back;
    monitor.start({ { root, 0 } }, back.handler());
    EXPECT_TRUE(monitor.failedRoots().isEmpty());
    // The restart itself reports the returned root so its missed changes get scanned.
    EXPECT_TRUE(back.waitFor(root, FSEventFlags::rootChanged));
    EXPECT_TRUE(back.waitFor(write(root + "/after.txt")));

    // A restart that finds its roots watched reports nothing of its own.
    DeliveryRecorder again;
    // A third start with the root already watched must add no rootChanged of its own.
    monitor.start({ { root, 0 } }, again.handler());
    const QString marker = write(root + "/marker.txt");
    ASSERT_TRUE(again.waitFor(marker));
    for (const MonitoredFSEvent &event : again.events())
        EXPECT_FALSE(event.flags & FSEventFlags::rootChanged) << event.changedPath.toStdString();
}

TEST_F(FSEventMonitorTest, AsksEveryRootToBeRescannedWhenTheQueueOverflows)
{
    const QString first = makeFolder("first");
    // second has a subfolder, so after the overflow its rebuilt watch set must cover sub as well.
    const QString second = makeFolder("second/sub");
    const QString secondRoot = temporary.filePath("second");
    const auto script = std::make_shared<InotifyScript>();
    FSEventMonitor monitor({}, scripted(script));
    monitor.start({ { first, 0 }, { secondRoot, 0 } }, recorder.handler());
    // Set after start, so the overflow record rides on a read carrying real events from a.txt.
    script->overflowPending = true;
    write(first + "/a.txt");

    constexpr quint32 overflowFlags = FSEventFlags::mustScanSubDirs | FSEventFlags::kernelDropped;
    const auto firstRescan = recorder.waitFor(first, overflowFlags);
    // second saw no change, yet it too must be asked for a rescan, as lost events could belong to
    // any root.
    const auto secondRescan = recorder.waitFor(secondRoot, overflowFlags);
    ASSERT_TRUE(firstRescan);
    ASSERT_TRUE(secondRescan);
    EXPECT_EQ(firstRescan->rootPath, first);
    EXPECT_EQ(secondRescan->rootPath, secondRoot);
    // Folders made while events were lost would be unwatched: the sets are built anew.
    const QString later = write(second + "/later.txt");
    EXPECT_TRUE(recorder.waitFor(later));
}

TEST_F(FSEventMonitorTest, ReportsTheWatchLimitAndAsksForARescan)
{
    const QString limited = makeFolder("limited");
    makeFolder("limited/full/inner");
    makeFolder("limited/ok");
    const QString refused = makeFolder("refused/full");
    const auto script = std::make_shared<InotifyScript>();
    // Refuses limited/full, a subfolder, and refused/full, the root itself, while limited and
    // limited/ok are accepted.
    script->refusedSuffix = "/full";
    FSEventMonitor monitor({}, scripted(script));
    monitor.start({ { limited, 0 }, { refused, 0 } }, recorder.handler());

    // Only the root whose own watch was refused fails; limited keeps its partial set.
    EXPECT_EQ(monitor.failedRoots(), QStringList { refused });
    QStringList limitedRoots = monitor.limitedRoots();
    // Sorted so the check does not depend on the order roots are listed in.
    limitedRoots.sort();
    EXPECT_EQ(limitedRoots, (QStringList { limited, refused }));
    const QString message = monitor.watchLimitMessage();
    EXPECT_TRUE(message.contains(u"fs.inotify.max_user_watches")) << message.toStdString();
    EXPECT_TRUE(message.contains(limited)) << message.toStdString();
    EXPECT_TRUE(message.contains(refused)) << message.toStdString();

    // The partly watched root is asked for a full rescan, since changes under full go unseen.
    const auto rescan = recorder.waitFor(limited, FSEventFlags::mustScanSubDirs);
    ASSERT_TRUE(rescan);
    EXPECT_EQ(rescan->rootPath, limited);
    const QString stillWatched = write(limited + "/ok/a.txt");
    EXPECT_TRUE(recorder.waitFor(stillWatched));
}

TEST_F(FSEventMonitorTest, ListsTheRootsThatCannotBeWatchedAndWatchesTheOthers)
{
    const QString missing = temporary.filePath("missing");
    // A plain file, not a folder, given as a root.
    const QString file = write(temporary.filePath("file.txt"));
    const QString root = makeFolder("root");
    FSEventMonitor monitor;
    monitor.start({ { missing, 0 }, { root, 0 }, { file, 0 } }, recorder.handler());

    // Listed in the order the roots were given, with the valid root left out.
    EXPECT_EQ(monitor.failedRoots(), (QStringList { missing, file }));
    EXPECT_TRUE(monitor.limitedRoots().isEmpty());
    EXPECT_TRUE(monitor.watchLimitMessage().isEmpty());
    const QString changed = write(root + "/a.txt");
    EXPECT_TRUE(recorder.waitFor(changed));

    // Starting with no roots clears the failed list.
    monitor.start({}, recorder.handler());
    EXPECT_TRUE(monitor.failedRoots().isEmpty());
}

TEST_F(FSEventMonitorTest, KeepsTheWatchesOfRootsThatStayAcrossARestart)
{
    const QString staying = makeFolder("staying/sub");
    const QString stayingRoot = temporary.filePath("staying");
    const QString added = makeFolder("added");
    const auto script = std::make_shared<InotifyScript>();
    DeliveryRecorder earlier;
    FSEventMonitor monitor({}, scripted(script));
    monitor.start({ { stayingRoot, 0 } }, earlier.handler());
    const QList<QByteArray> firstWatches = script->watched();
    // The root and its one subfolder.
    ASSERT_EQ(firstWatches.size(), 2);

    // Same roots and same handler: no new watches.
    monitor.start({ { stayingRoot, 0 } }, earlier.handler());
    // Adding a root asks for one watch only, and the handler is replaced by recorder's.
    monitor.start({ { stayingRoot, 0 }, { added, 0 } }, recorder.handler());
    EXPECT_EQ(script->watched(), firstWatches + QList<QByteArray> { QFile::encodeName(added) });
    // No watch of the staying root was removed and added again.
    EXPECT_EQ(script->removed(), 0);
    const QString kept = write(staying + "/a.txt");
    ASSERT_TRUE(recorder.waitFor(kept));
    // Events after the replacement go only to the latest handler.
    EXPECT_TRUE(earlier.events().isEmpty());

    monitor.start({ { added, 0 } }, recorder.handler());
    // Dropping the staying root removes both of its watches.
    EXPECT_EQ(script->removed(), 2);
    write(staying + "/b.txt");
    const QString marker = write(added + "/marker.txt");
    ASSERT_TRUE(recorder.waitFor(marker));
    // Once its watches are gone, b.txt is not reported.
    EXPECT_FALSE(recorder.sawPathBelow(staying + "/b.txt"));
}

TEST_F(FSEventMonitorTest, EventIDsStartAboveTheStoredOnesAndGrow)
{
    const QString root = makeFolder("root");
    FSEventMonitor monitor;
    // With no start yet, the current ID becomes the value given.
    monitor.continueEventIDsAfter(700);
    EXPECT_EQ(monitor.currentEventID(), 700u);
    // The root's stored ID of 1000 is higher than 700, so the current ID moves up to it.
    monitor.start({ { root, 1000 } }, recorder.handler());
    EXPECT_EQ(monitor.currentEventID(), 1000u);

    const QString first = write(root + "/first.txt");
    ASSERT_TRUE(recorder.waitFor(first));
    // A lower value does not move IDs back; the next event still comes after the first.
    monitor.continueEventIDsAfter(5);
    const QString second = write(root + "/second.txt");
    ASSERT_TRUE(recorder.waitFor(second));

    const QList<MonitoredFSEvent> events = recorder.events();
    // Every ID must be strictly above the last, starting above the root's 1000.
    quint64 previous = 1000;
    for (const MonitoredFSEvent &event : events) {
        EXPECT_GT(event.eventID, previous) << event.changedPath.toStdString();
        previous = event.eventID;
    }
    // The current ID is that of the last event delivered.
    EXPECT_EQ(monitor.currentEventID(), events.last().eventID);
}

TEST_F(FSEventMonitorTest, WatchesAgainAfterStopping)
{
    const QString root = makeFolder("root");
    FSEventMonitor monitor;
    // stop before any start, stop twice, and start after stop must all be accepted, and the final
    // start must watch again.
    monitor.stop();
    monitor.start({ { root, 0 } }, recorder.handler());
    monitor.stop();
    monitor.stop();
    monitor.start({ { root, 0 } }, recorder.handler());
    const QString changed = write(root + "/a.txt");
    EXPECT_TRUE(recorder.waitFor(changed));
}

} // namespace
