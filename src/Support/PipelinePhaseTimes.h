#pragma once

#include <QtGlobal>

#include <array>
#include <chrono>

// Where an indexing run's time goes, phase by phase, for the bench tools. Each phase's busy
// time is summed over every thread and coroutine that ran it, so phases that overlap (two
// extractions in flight, a write beside the next batch's preparation) can add up to more
// than the run's wall time. A measurement costs two clock reads and two relaxed atomic
// additions; the totals only grow, and reset() is for tools that measure one run in a
// process that ran others.
class PipelinePhaseTimes {
public:
    enum class Phase { walk, decision, journal, workerStart, extraction, write };
    static constexpr int phaseCount = 6;

    struct Total {
        std::chrono::nanoseconds busy {0};
        qint64 count = 0;
    };

    PipelinePhaseTimes() = delete;

    static void add(Phase phase, std::chrono::nanoseconds busy);
    static std::array<Total, phaseCount> totals();
    static void reset();
    static const char *name(Phase phase);

    // Adds the time from its construction to its destruction. Lives in a coroutine's frame
    // as well as on a stack: the time spent suspended counts, as a person waiting would.
    class Scope {
    public:
        explicit Scope(Phase phase);
        ~Scope();
        Scope(const Scope &) = delete;
        Scope &operator=(const Scope &) = delete;

    private:
        Phase m_phase;
        std::chrono::steady_clock::time_point m_started;
    };
};
