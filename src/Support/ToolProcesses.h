#pragma once

#include "Support/ProcessSpawn.h"

#include <set>
#include <utility>
#include <vector>

#include <sys/types.h>

// The processes that stopping one started tool must end, found afresh in /proc on every
// look. For a tool that leads its own group, every member of that group, which includes a
// grandchild that outlived an exited tool. For a tool in the caller's group, the tool and
// its descendants as their parent ids link them, never the rest of that group: the caller
// is in it. A descendant is remembered once found, by pid and start time, so it is still
// found after its parent has gone and a pid reused since is never taken for it; one that
// already outlived its exited parent when first looked for is beyond reach and ends with
// the caller's group.
//
// The tool itself must stay unreaped meanwhile, so that its pid names nothing else.
class ToolProcesses {
public:
    ToolProcesses(pid_t tool, ProcessSpawn::Group group);

    // Sends the signal to every live process; false when none was live.
    bool signal(int number);
    // Waits until none is live, looking every 50 ms; false when some still is after the
    // given time.
    bool waitForEnd(int milliseconds);

private:
    std::vector<pid_t> live();
    bool toolHasExited() const;

    pid_t m_tool;
    ProcessSpawn::Group m_group;
    // Pid and start time of each descendant found so far.
    std::set<std::pair<pid_t, unsigned long long>> m_descendants;
};
