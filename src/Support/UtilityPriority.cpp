#include "Support/UtilityPriority.h"

#include <cerrno>

#include <sys/resource.h>
#include <unistd.h>

void UtilityPriority::lowerCurrentThread()
{
    const auto thread = static_cast<id_t>(::gettid());
    // -1 is also a valid nice value, so only errno tells a failure apart.
    errno = 0;
    const int current = ::getpriority(PRIO_PROCESS, thread);
    if (errno == 0 && current >= niceValue)
        return;
    ::setpriority(PRIO_PROCESS, thread, niceValue);
}
