#pragma once

#include <QProcessEnvironment>
#include <QString>

// The environment of a child process whose file system refuses locks with ENOLCK, as an NFS
// mount without its lock service does: which names the kinds refused, "flock", "record"
// (fcntl's record locks, the kind SQLite takes) or both. The suites that use it define
// MAROVI_REFUSED_FILE_LOCKS_LIBRARY as the path of the library that plays the file system.
inline QProcessEnvironment refusingFileLocks(const QString &which)
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("LD_PRELOAD"), QStringLiteral(MAROVI_REFUSED_FILE_LOCKS_LIBRARY));
    environment.insert(QStringLiteral("MAROVI_REFUSED_LOCKS"), which);
    // The sanitizers' runtime otherwise insists on being the first library loaded.
    const QString sanitizer = environment.value(QStringLiteral("ASAN_OPTIONS"));
    environment.insert(QStringLiteral("ASAN_OPTIONS"),
                       (sanitizer.isEmpty() ? QString() : sanitizer + u':') + QStringLiteral("verify_asan_link_order=0"));
    return environment;
}
