#pragma once

#include <QString>

// The exclusive maintenance lock of one checkpoint root, held from construction to
// destruction. The application and every extraction worker save, remove and prune page
// checkpoints under the same root, so the lock is an advisory flock(2) on the root's
// ".maintenance.lock" file: it works across processes, and because the file is opened
// afresh for every holder, two holders in one process exclude each other too.
//
// Waiting polls every 10 ms and watches the current thread's cancellation token, so a
// cancelled waiter leaves within about one poll. Nothing held under this lock may wait
// for another lock.
class OCRCheckpointLock {
public:
    // Creates the root (mode 0700, with missing parents), refuses a root that is a
    // symbolic link (PosixError EACCES: a link could send page files anywhere), opens the
    // lock file (mode 0600, never through a link) and waits for the lock. Throws
    // PosixError for a failed system call and CancellationError when the caller's token
    // is cancelled while waiting or once the lock is held.
    explicit OCRCheckpointLock(const QString &root);
    ~OCRCheckpointLock();
    OCRCheckpointLock(const OCRCheckpointLock &) = delete;
    OCRCheckpointLock &operator=(const OCRCheckpointLock &) = delete;

    static constexpr const char *lockFileName = ".maintenance.lock";

private:
    int m_descriptor = -1;
};
