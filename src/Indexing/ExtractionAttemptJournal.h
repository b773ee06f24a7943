#pragma once

#include <QSet>
#include <QString>
#include <QStringList>

#include <chrono>
#include <condition_variable>
#include <map>
#include <mutex>
#include <optional>
#include <thread>

struct DiscoveredFile;

// Keeps one file from crashing or hanging the indexer again and again. Every extraction
// is recorded on disk before it starts and forgotten as soon as it has ended; a record
// still on disk when the application starts again means the extraction never finished.
// A kill, an out-of-memory end or a power cut says nothing about the file being read at
// that moment, so such a revision gets one more attempt; once a second run has ended in
// the middle of it, or an attempt timed out, the same revision of that file is not tried
// again with the same parser version until the person asks for it (Retry in Failed
// Files), the file changes or the parser does.
//
// One journal per index database. Its operations are synchronous and serialised by the
// journal itself, so each one (begin's check-then-record above all) is atomic with
// respect to the others; they read and write the file, so main-thread code calls them
// through withBackgroundWork.
//
// The file, the database's file name + ".extraction-attempts.json" in the database's
// folder, is one JSON object from file path to {"size": integer, "modifiedAt": seconds
// since 2001-01-01 UTC, "parserVersion": text, "attempts": integer}; a record without
// "attempts" counts one. It exists only while some attempt is open: a change rewrites it
// whole and atomically, or deletes it once no attempt is left. An attempt that begins is
// written before its extraction starts; one that ends is written out with the next
// attempt that begins, once no attempt of this run is left open, or at the latest
// writeDelay after its end, so that each file costs one rewrite while files follow one
// another. A crash in between leaves the record of an attempt that had ended, which then
// counts as interrupted: its file gets the one more attempt, as it would after a crash
// just before its end. The rewrite is not synced to the disk: the journal guards
// against a crash of this process, and the page cache keeps what a killed process wrote;
// after a crash of the machine, a lost record lets one file be tried once more.
class ExtractionAttemptJournal {
public:
    struct Attempt {
        qint64 size = 0;
        // Seconds since 1970, as DiscoveredFile keeps them.
        double modifiedAt = 0;
        QString parserVersion;
        // The attempts at this revision that never ended, this one included; the revision
        // is refused once they reach attemptLimit.
        qint64 attempts = 1;

        friend bool operator==(const Attempt &, const Attempt &) = default;
    };

    // An interrupted attempt and the one more it is allowed.
    static constexpr qint64 attemptLimit = 2;
    // How long an ended attempt's record may stay in the file while another attempt is
    // open and none begins.
    static constexpr std::chrono::milliseconds defaultWriteDelay {50};

    // Loads the journal of the database at databaseURL (a path). Never fails: a missing,
    // unreadable or malformed file gives an empty journal, and a malformed file stays
    // until the next save replaces or deletes it. Every attempt found counts as
    // interrupted. The records of files that no longer exist are dropped, and the file
    // saved without them when that can be done.
    explicit ExtractionAttemptJournal(const QString &databaseURL,
                                      std::chrono::milliseconds writeDelay = defaultWriteDelay);
    // Writes out the ended attempts that wait for a save; a failure leaves them as they are.
    ~ExtractionAttemptJournal();
    ExtractionAttemptJournal(const ExtractionAttemptJournal &) = delete;
    ExtractionAttemptJournal &operator=(const ExtractionAttemptJournal &) = delete;

    static QString journalPath(const QString &databaseURL);
    // The journal file's path; fixed at construction.
    const QString &url() const { return m_url; }

    // Records that the file's present revision is about to be extracted with
    // parserVersion. The key is the path of the file's URL, unchanged. When that path
    // already has a record of the same size, a modification date less than a millisecond
    // apart and the same parser version, the revision is refused with ExtractionError "A
    // previous extraction was interrupted or is still running. Use Retry in Failed Files
    // to try this file again." (nothing changes then) unless an earlier run left the
    // record open with fewer than attemptLimit attempts: that attempt is counted into the
    // new record. Otherwise replaces any record of the path, takes the path out of
    // quarantine and saves; a failed save (PosixError) keeps the change in memory, where
    // the next successful save writes it.
    void begin(const DiscoveredFile &file, const QString &parserVersion);
    // Closes the attempt that begin() recorded for this revision of the file with
    // parserVersion, and forgets its record unless the path is quarantined. An attempt at
    // another revision of the same path, and its record, stay open: one attempt never
    // closes another's. Saves when a record was forgotten and no attempt this run began is
    // left open; otherwise writes nothing, and the next begin() or the journal's own save
    // writeDelay later writes the change (the latter's failure is left to the next save).
    // Records an earlier run left open stay. Throws PosixError when the save fails.
    void complete(const DiscoveredFile &file, const QString &parserVersion);
    // Lifts the refusal of the path before a retry: forgets its quarantine and its record,
    // unless an attempt this run began at the path is still open (the record is then that
    // attempt's, which stays open, and the retry's begin() is refused while it runs), and
    // saves, even when nothing changed. Throws PosixError when the save fails.
    void allowRetry(const QString &path);
    // Keeps the record of this revision of the file through complete(), so that the
    // revision is refused until a retry, also after a restart: for an extraction that
    // timed out. Nothing when the path's record is another revision's. Writes nothing; the
    // record begin() wrote is already on disk, and the next save marks it as spent.
    void quarantine(const DiscoveredFile &file, const QString &parserVersion);

private:
    // Expects the lock to be held.
    void save();
    // The thread that saves what complete() left unsaved once writeDelay has passed.
    void writeBehind();

    std::mutex m_mutex;
    std::condition_variable m_changed;
    const QString m_url;
    const std::chrono::milliseconds m_writeDelay;
    std::map<QString, Attempt> m_attempts;
    // Paths whose records complete() leaves in place; never stored.
    QSet<QString> m_quarantined;
    // Paths whose records an earlier run left open and this run has not begun again.
    QSet<QString> m_interrupted;
    // The revisions this run began and has not completed, by path. A path has more than
    // one only while a file that changed is extracted again before its earlier attempt ends.
    std::multimap<QString, Attempt> m_open;
    // When complete() first forgot in memory only a record that the file still holds.
    std::optional<std::chrono::steady_clock::time_point> m_unsavedSince;
    bool m_stopping = false;
    // Started with the first change that waits for a save.
    std::thread m_writer;
};
