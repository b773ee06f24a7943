#pragma once

#include <QList>

#include <sys/types.h>

// What the kill tests ask of the process tree under a process they stop.
namespace ProcessTree {

// The processes that pid started, by their parent.
QList<pid_t> childrenOf(pid_t pid);
// Whether pid is gone or a zombie.
bool hasEnded(pid_t pid);

} // namespace ProcessTree
