#pragma once

#include <QByteArray>
#include <QtGlobal>

// One inotify instance of the kernel, the file-event monitor's only way to its events.
// The calls are virtual so that a test can make the kernel do what it only does under
// load: refuse a watch because the watch limit is reached, or overflow its event queue.
class InotifyInstance {
public:
    // Non-blocking and closed on exec. Throws PosixError when the kernel refuses one
    // (fs.inotify.max_user_instances reached).
    InotifyInstance();
    virtual ~InotifyInstance();
    InotifyInstance(const InotifyInstance &) = delete;
    InotifyInstance &operator=(const InotifyInstance &) = delete;

    // Readable while events wait.
    int descriptor() const { return m_descriptor; }

    // As inotify_add_watch(2): the watch descriptor, the same one again for a folder
    // already watched, or -1 with errno set.
    virtual int addWatch(const QByteArray &path, quint32 mask);
    // Failures are ignored: the kernel may have dropped the watch already.
    virtual void removeWatch(int watch);
    // As read(2): the bytes of whole inotify_event records, or -1 with errno set (EAGAIN
    // when no event waits).
    virtual qsizetype read(char *buffer, qsizetype capacity);

private:
    int m_descriptor;
};
