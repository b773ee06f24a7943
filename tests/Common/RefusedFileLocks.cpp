// Preloaded into a process (LD_PRELOAD), plays a file system that keeps no locks, as an NFS
// mount without its lock service does: flock(2) and every fcntl(2) record lock, the kind
// SQLite takes, fail with ENOLCK. MAROVI_REFUSED_LOCKS names the kinds refused, "flock" or
// "record" or both; without it both are. Everything else goes to the kernel unchanged.

#include <cerrno>
#include <cstdarg>
#include <cstdlib>
#include <cstring>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace {

bool refuses(const char *kind)
{
    const char *refused = std::getenv("MAROVI_REFUSED_LOCKS");
    return !refused || std::strstr(refused, kind);
}

bool isRecordLock(int command)
{
    switch (command) {
    case F_GETLK:
    case F_SETLK:
    case F_SETLKW:
    case F_OFD_GETLK:
    case F_OFD_SETLK:
    case F_OFD_SETLKW:
        return true;
    default:
        return false;
    }
}

// The argument is read as a pointer whatever the command, as the C library's own fcntl does.
int control(int descriptor, int command, void *argument)
{
    if (isRecordLock(command) && refuses("record")) {
        errno = ENOLCK;
        return -1;
    }
    return static_cast<int>(::syscall(SYS_fcntl, descriptor, command, argument));
}

}

extern "C" {

int fcntl(int descriptor, int command, ...)
{
    va_list arguments;
    va_start(arguments, command);
    void *argument = va_arg(arguments, void *);
    va_end(arguments);
    return control(descriptor, command, argument);
}

// The name SQLite's library and large-file builds call.
int fcntl64(int descriptor, int command, ...)
{
    va_list arguments;
    va_start(arguments, command);
    void *argument = va_arg(arguments, void *);
    va_end(arguments);
    return control(descriptor, command, argument);
}

int flock(int descriptor, int operation)
{
    if (!(operation & LOCK_UN) && refuses("flock")) {
        errno = ENOLCK;
        return -1;
    }
    return static_cast<int>(::syscall(SYS_flock, descriptor, operation));
}
}
