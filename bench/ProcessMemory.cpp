/*
 * Reads Linux /proc files to report memory figures. statusKilobytes parses one field of a
 * process's status file. The public functions apply it to this process or to every descendant
 * found by walking parent links, or reset the peak through clear_refs. A figure is 0 when its file
 * or field cannot be read.
 */
#include "ProcessMemory.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QHash>
#include <QSet>

#include <unistd.h>

namespace ProcessMemory {

namespace {

// Finds the first line that starts with field and returns the number after it: "VmRSS:\t  5120 kB"
// gives 5120. A value that does not parse also gives 0.
qint64 statusKilobytes(const QByteArray &field, const QString &process = QStringLiteral("self"))
{
    QFile status(QStringLiteral("/proc/%1/status").arg(process));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith(field))
            return line.mid(field.size()).trimmed().split(' ').first().toLongLong();
    }
    return 0;
}

}

qint64 residentKilobytes()
{
    return statusKilobytes("VmRSS:");
}

qint64 peakResidentKilobytes()
{
    return statusKilobytes("VmHWM:");
}

qint64 descendantsResidentKilobytes()
{
    // Each process's parent, from the fourth field of its stat line (after the command in
    // parentheses, which may itself hold spaces).
    QHash<qint64, QList<qint64>> children;
    for (const QString &entry : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        bool number = false;
        const qint64 pid = entry.toLongLong(&number);
        if (!number)
            continue;
        QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
        if (!stat.open(QIODevice::ReadOnly))
            continue;
        const QByteArray line = stat.readAll();
        // Cuts after the last ')' and the space that follows it, so fields[0] is the state and
        // fields[1] the parent's pid, whatever the command name contains.
        const QList<QByteArray> fields = line.mid(line.lastIndexOf(')') + 2).split(' ');
        if (fields.size() > 1)
            children[fields.at(1).toLongLong()].append(pid);
    }
    qint64 total = 0;
    QList<qint64> pending = children.value(qint64(getpid()));
    QSet<qint64> seen;
    // Depth-first walk that starts from this process's direct children; seen stops any pid from
    // being counted twice.
    while (!pending.isEmpty()) {
        const qint64 pid = pending.takeLast();
        if (seen.contains(pid))
            continue;
        seen.insert(pid);
        // A process that exited after the scan adds 0.
        total += statusKilobytes("VmRSS:", QString::number(pid));
        pending += children.value(pid);
    }
    return total;
}

bool resetPeak()
{
    QFile clearRefs(QStringLiteral("/proc/self/clear_refs"));
    // True only if the single byte "5" was written to clear_refs.
    return clearRefs.open(QIODevice::WriteOnly) && clearRefs.write("5") == 1;
}

}
