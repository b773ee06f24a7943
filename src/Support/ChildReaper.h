#pragma once

#include <sys/types.h>

namespace ChildReaper {

// Reaps the child pid without blocking: at once when it has ended, else on a detached
// thread that waits for it, so that no zombie stays behind. Only a child that even
// SIGKILL did not end yet (stuck in the kernel) needs the thread.
void reap(pid_t pid);

}
