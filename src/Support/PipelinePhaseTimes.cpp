/*
 * Keeps one pair of atomic counters per phase in a process-wide array, with no locks. add and
 * Scope feed the counters, totals copies them and reset zeroes them.
 */
#include "Support/PipelinePhaseTimes.h"

#include <atomic>

namespace {

struct Counters {
    std::atomic<qint64> nanoseconds {0};
    std::atomic<qint64> count {0};
};

std::array<Counters, PipelinePhaseTimes::phaseCount> &counters()
{
    // A function-local static, so it is initialised once, on first use from any thread.
    static std::array<Counters, PipelinePhaseTimes::phaseCount> all;
    return all;
}

} // namespace

void PipelinePhaseTimes::add(Phase phase, std::chrono::nanoseconds busy)
{
    Counters &counter = counters()[size_t(phase)];
    // The order is relaxed because each counter stands alone. A call to totals made in the middle
    // of an add may see a phase's time without its count.
    counter.nanoseconds.fetch_add(busy.count(), std::memory_order_relaxed);
    counter.count.fetch_add(1, std::memory_order_relaxed);
}

std::array<PipelinePhaseTimes::Total, PipelinePhaseTimes::phaseCount> PipelinePhaseTimes::totals()
{
    std::array<Total, phaseCount> result;
    for (size_t index = 0; index < result.size(); ++index) {
        // Phase values index the array directly, so phaseCount must equal the number of
        // enumerators.
        result[index].busy = std::chrono::nanoseconds(counters()[index].nanoseconds.load(std::memory_order_relaxed));
        result[index].count = counters()[index].count.load(std::memory_order_relaxed);
    }
    return result;
}

void PipelinePhaseTimes::reset()
{
    for (Counters &counter : counters()) {
        counter.nanoseconds.store(0, std::memory_order_relaxed);
        counter.count.store(0, std::memory_order_relaxed);
    }
}

const char *PipelinePhaseTimes::name(Phase phase)
{
    switch (phase) {
    case Phase::walk:
        return "walk";
    case Phase::decision:
        return "decision";
    case Phase::journal:
        return "journal";
    case Phase::workerStart:
        return "workerStart";
    case Phase::extraction:
        return "extraction";
    case Phase::write:
        return "write";
    }
    // Returned for a value outside the enumerators, such as a cast integer.
    return "unknown";
}

PipelinePhaseTimes::Scope::Scope(Phase phase)
    : m_phase(phase)
    , m_started(std::chrono::steady_clock::now())
{
}

PipelinePhaseTimes::Scope::~Scope()
{
    // This also runs during stack unwinding, so a phase left by an exception still counts.
    add(m_phase, std::chrono::steady_clock::now() - m_started);
}
