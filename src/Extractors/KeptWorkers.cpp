#include "Extractors/KeptWorkers.h"

#include "Extractors/ExtractionWorker.h"
#include "Extractors/WorkerProcess.h"

#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

#include <pthread.h>

namespace KeptWorkers {

namespace {

using Clock = std::chrono::steady_clock;

constexpr Clock::duration handOutLimit = ExtractionWorker::keptWorkerIdleLimit / 2;

struct Waiting {
    std::shared_ptr<WorkerProcess> worker;
    QString executable;
    Clock::time_point since;
};

// Never destroyed: a worker may be kept or let go while static objects are being torn
// down, and the thread that lets them go is never joined.
struct State {
    std::mutex mutex;
    std::condition_variable changed;
    // Oldest first.
    std::deque<Waiting> waiting;
    bool letGoStarted = false;
};

State &state()
{
    static auto *kept = new State;
    return *kept;
}

// Moves the workers that have waited too long out of the list, for the caller to let go
// without the lock: letting one go closes its descriptors and may reap it.
void takeExpired(State &kept, Clock::time_point now, std::vector<std::shared_ptr<WorkerProcess>> &expired)
{
    while (!kept.waiting.empty() && now - kept.waiting.front().since >= handOutLimit) {
        expired.push_back(std::move(kept.waiting.front().worker));
        kept.waiting.pop_front();
    }
}

[[noreturn]] void letGoWhenExpired()
{
    ::pthread_setname_np(::pthread_self(), "Marovi kept");
    State &kept = state();
    for (;;) {
        std::vector<std::shared_ptr<WorkerProcess>> expired;
        {
            std::unique_lock lock(kept.mutex);
            if (kept.waiting.empty())
                kept.changed.wait(lock);
            else
                kept.changed.wait_until(lock, kept.waiting.front().since + handOutLimit);
            takeExpired(kept, Clock::now(), expired);
        }
    }
}

} // namespace

std::shared_ptr<WorkerProcess> take(const QString &executable)
{
    State &kept = state();
    std::vector<std::shared_ptr<WorkerProcess>> ended;
    std::shared_ptr<WorkerProcess> taken;
    {
        const std::lock_guard lock(kept.mutex);
        takeExpired(kept, Clock::now(), ended);
        // The newest first: the one whose memory is most likely still in the caches.
        for (size_t index = kept.waiting.size(); index-- > 0;) {
            if (kept.waiting[index].executable != executable)
                continue;
            std::shared_ptr<WorkerProcess> worker = std::move(kept.waiting[index].worker);
            kept.waiting.erase(kept.waiting.begin() + qsizetype(index));
            if (worker->isRunning()) {
                taken = std::move(worker);
                break;
            }
            ended.push_back(std::move(worker));
        }
    }
    return taken;
}

void keep(std::shared_ptr<WorkerProcess> worker, const QString &executable)
{
    State &kept = state();
    std::vector<std::shared_ptr<WorkerProcess>> letGo;
    {
        const std::lock_guard lock(kept.mutex);
        takeExpired(kept, Clock::now(), letGo);
        if (kept.waiting.size() >= size_t(maximumKept)) {
            letGo.push_back(std::move(kept.waiting.front().worker));
            kept.waiting.pop_front();
        }
        kept.waiting.push_back(Waiting {std::move(worker), executable, Clock::now()});
        if (!kept.letGoStarted) {
            kept.letGoStarted = true;
            std::thread(&letGoWhenExpired).detach();
        }
    }
    kept.changed.notify_one();
}

void letGoAll()
{
    State &kept = state();
    std::deque<Waiting> letGo;
    {
        const std::lock_guard lock(kept.mutex);
        letGo.swap(kept.waiting);
    }
}

int count()
{
    State &kept = state();
    const std::lock_guard lock(kept.mutex);
    return int(kept.waiting.size());
}

}
