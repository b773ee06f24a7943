/*
 * Reaps a child without blocking the caller, passing a still-running one to a detached waiting
 * thread.
 */
#include "Support/ChildReaper.h"

#include <cerrno>
#include <thread>

#include <sys/wait.h>

namespace ChildReaper {

void reap(pid_t pid)
{
    int status = 0;
    pid_t result;
    do
        result = ::waitpid(pid, &status, WNOHANG);
    while (result < 0 && errno == EINTR);
    // Only 0 means still alive.
    if (result != 0)
        return;
    std::thread([pid] {
        int ignored = 0;
        while (::waitpid(pid, &ignored, 0) < 0 && errno == EINTR) {
        }
    }).detach();
}

}
