/*
 * Reads a /proc stat file with a single read into a fixed buffer and keeps only the text after the
 * last closing bracket. state() and number() answer from that text by counting blanks. A missing
 * process, a failed read or text without a bracket gives nothing.
 */
#include "Support/ProcessStatFields.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <utility>

#include <fcntl.h>
#include <unistd.h>

ProcessStatFields::ProcessStatFields(std::string afterName)
    : m_afterName(std::move(afterName))
{
}

std::optional<ProcessStatFields> ProcessStatFields::read(pid_t pid)
{
    // 32 bytes hold "/proc/", any int pid, "/stat" and the terminator.
    char path[32];
    std::snprintf(path, sizeof path, "/proc/%d/stat", int(pid));
    return readPath(path);
}

std::optional<ProcessStatFields> ProcessStatFields::readOwn()
{
    return readPath("/proc/self/stat");
}

std::optional<ProcessStatFields> ProcessStatFields::readPath(const char *path)
{
    const int fd = ::open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return std::nullopt;
    // The name holds at most 64 bytes and the 50-odd numbers after it well under 20 each.
    char text[1024];
    ssize_t length;
    // A read interrupted by a signal is retried; a short read is accepted as it is.
    do
        length = ::read(fd, text, sizeof text - 1);
    while (length < 0 && errno == EINTR);
    ::close(fd);
    if (length <= 0)
        return std::nullopt;
    // The read left one byte free for this terminator, which strrchr needs.
    text[length] = '\0';
    // strrchr, not strchr, because the command name may itself contain ')'.
    const char *end = std::strrchr(text, ')');
    if (!end)
        return std::nullopt;
    return ProcessStatFields(std::string(end + 1));
}

char ProcessStatFields::state() const
{
    // m_afterName starts with the blank before the state, so the state sits at index 1.
    return m_afterName.size() >= 2 && m_afterName[0] == ' ' ? m_afterName[1] : '\0';
}

long ProcessStatFields::number(int field) const
{
    // Field 3 follows the first blank after the name, each later one the next blank.
    size_t blank = 0;
    // Example: in " S 1234 5678", number(4) moves blank from 0 to 2 and reads "1234"; number(3)
    // keeps blank at 0 and reads "S", which gives 0.
    for (int index = 3; index < field && blank != std::string::npos; ++index)
        blank = m_afterName.find(' ', blank + 1);
    // A field below 3, or one past the last blank, gives 0.
    if (field < 3 || blank == std::string::npos || blank + 1 >= m_afterName.size())
        return 0;
    return std::strtol(m_afterName.c_str() + blank + 1, nullptr, 10);
}
