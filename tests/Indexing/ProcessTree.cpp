/*
 * Reads Linux /proc to find a process's children and whether it has ended. childrenOf reads every
 * thread's children file, each a list of pids separated by spaces. hasEnded reads the state letter
 * from /proc/pid/stat.
 */
#include "ProcessTree.h"

#include <QDir>
#include <QFile>
#include <QString>
#include <QStringList>

namespace ProcessTree {

QList<pid_t> childrenOf(pid_t pid)
{
    QList<pid_t> children;
    const QString tasks = QStringLiteral("/proc/%1/task").arg(pid);
    for (const QString &task : QDir(tasks).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile list(tasks + u'/' + task + QStringLiteral("/children"));
        // A thread may end between listing and opening; it is skipped.
        if (!list.open(QIODevice::ReadOnly))
            continue;
        for (const QByteArray &child : list.readAll().split(' ')) {
            if (!child.trimmed().isEmpty())
                children.append(child.trimmed().toInt());
        }
    }
    return children;
}

bool hasEnded(pid_t pid)
{
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    // No stat file means the process has been reaped, which counts as ended.
    if (!stat.open(QIODevice::ReadOnly))
        return true;
    const QByteArray text = stat.readAll();
    // The command name in parentheses may itself contain ")", so the state letter is taken two
    // characters past the last one; "Z" marks a zombie.
    return text.mid(text.lastIndexOf(')') + 2).startsWith('Z');
}

} // namespace ProcessTree
