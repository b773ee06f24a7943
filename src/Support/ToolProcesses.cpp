/*
 * Finds and signals the processes that belong to one spawned tool, reading /proc afresh on each
 * look. readProcessStatus parses one /proc/<pid>/stat and processTable collects them all. live()
 * picks the members either by process group or by following parent links, recording each newly
 * found descendant in m_descendants. signal() and waitForEnd() both start from live(), and
 * toolHasExited() covers a /proc that cannot be read.
 */
#include "Support/ToolProcesses.h"

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <thread>

#include <dirent.h>
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

struct ProcessStatus {
    pid_t pid = 0;
    pid_t parent = 0;
    pid_t group = 0;
    char state = 0;
    unsigned long long startTime = 0;

    // Zombies (Z) and dead entries (X) are still listed but no longer run, so they do not count as
    // live.
    bool isLive() const { return state != 'Z' && state != 'X'; }
};

// The fields of /proc/<pid>/stat that tell a process apart. The command name in brackets
// may hold spaces and brackets itself, so the fields are read after its last ")".
std::optional<ProcessStatus> readProcessStatus(pid_t pid)
{
    char path[64];
    std::snprintf(path, sizeof path, "/proc/%d/stat", int(pid));
    const int fd = ::open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return std::nullopt;
    char text[1024];
    const ssize_t length = ::read(fd, text, sizeof text - 1);
    ::close(fd);
    if (length <= 0)
        return std::nullopt;
    text[length] = '\0';
    const char *end = std::strrchr(text, ')');
    ProcessStatus status;
    int parent = 0;
    int group = 0;
    // After the state come the parent and group ids; the starred conversions skip the sixteen
    // fields before the start time, field 22 of the stat line, and anything short of all four
    // conversions rejects the entry.
    if (!end
        || std::sscanf(end + 1, " %c %d %d %*d %*d %*d %*u %*u %*u %*u %*u %*u %*u %*d %*d %*d %*d %*d %*d %llu",
                       &status.state, &parent, &group, &status.startTime)
            != 4)
        return std::nullopt;
    status.pid = pid;
    status.parent = parent;
    status.group = group;
    return status;
}

// Every process /proc lists now; nothing when /proc cannot be read.
std::optional<std::vector<ProcessStatus>> processTable()
{
    DIR *processes = ::opendir("/proc");
    if (!processes)
        return std::nullopt;
    std::vector<ProcessStatus> table;
    while (const dirent *entry = ::readdir(processes)) {
        if (entry->d_name[0] < '0' || entry->d_name[0] > '9')
            continue;
        // A process that ends between the listing and the read is left out.
        if (const std::optional<ProcessStatus> status = readProcessStatus(pid_t(std::atoi(entry->d_name))))
            table.push_back(*status);
    }
    ::closedir(processes);
    return table;
}

} // namespace

ToolProcesses::ToolProcesses(pid_t tool, ProcessSpawn::Group group)
    : m_tool(tool)
    , m_group(group)
{
}

bool ToolProcesses::signal(int number)
{
    const std::vector<pid_t> processes = live();
    if (processes.empty())
        return false;
    // The tool leads its own group, so its pid is the group id and one killpg reaches every
    // member.
    if (m_group == ProcessSpawn::Group::own) {
        ::killpg(m_tool, number);
        return true;
    }
    for (const pid_t pid : processes)
        ::kill(pid, number);
    return true;
}

bool ToolProcesses::waitForEnd(int milliseconds)
{
    using namespace std::chrono;
    const auto deadline = steady_clock::now() + std::chrono::milliseconds(milliseconds);
    // The deadline is checked only after a look, so a limit of 0 still looks once, and a wait can
    // end up to one 50 ms sleep past its limit.
    while (!live().empty()) {
        if (steady_clock::now() >= deadline)
            return false;
        std::this_thread::sleep_for(50ms);
    }
    return true;
}

std::vector<pid_t> ToolProcesses::live()
{
    const std::optional<std::vector<ProcessStatus>> table = processTable();
    if (!table) {
        // Without /proc only the tool itself can be checked, through its unreaped exit status.
        if (toolHasExited())
            return {};
        return {m_tool};
    }
    std::vector<pid_t> processes;
    if (m_group == ProcessSpawn::Group::own) {
        for (const ProcessStatus &status : *table) {
            if (status.group == m_tool && status.isLive())
                processes.push_back(status.pid);
        }
        return processes;
    }

    const auto isMember = [this](const ProcessStatus &status) {
        return status.pid == m_tool || m_descendants.contains({status.pid, status.startTime});
    };
    // Zombies are kept in members so that children still listed with them as parent are reached;
    // liveness is applied only when the result is built.
    std::set<pid_t> members;
    for (const ProcessStatus &status : *table) {
        if (isMember(status))
            members.insert(status.pid);
    }
    // A child may be listed before its parent, so the table is walked until it yields no
    // new descendant.
    for (bool grew = true; grew;) {
        grew = false;
        for (const ProcessStatus &status : *table) {
            if (!members.contains(status.pid) && members.contains(status.parent)) {
                // For a table listing grandchild 30 (parent 20) before child 20 (parent tool 10),
                // the first pass adds 20 after passing 30, the second adds 30, and a third finds
                // nothing and ends the loop.
                m_descendants.insert({status.pid, status.startTime});
                members.insert(status.pid);
                grew = true;
            }
        }
    }
    for (const ProcessStatus &status : *table) {
        if (members.contains(status.pid) && status.isLive())
            processes.push_back(status.pid);
    }
    return processes;
}

bool ToolProcesses::toolHasExited() const
{
    siginfo_t info;
    // si_pid is zeroed first because a WNOHANG call that finds the tool still running returns 0
    // and leaves it untouched; WNOWAIT keeps the tool unreaped and EINTR retries.
    std::memset(&info, 0, sizeof info);
    int result;
    do
        result = ::waitid(P_PID, id_t(m_tool), &info, WEXITED | WNOHANG | WNOWAIT);
    while (result < 0 && errno == EINTR);
    // ECHILD means someone else reaped it: it has exited either way.
    return result != 0 || info.si_pid != 0;
}
