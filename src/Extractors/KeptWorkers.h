#pragma once

#include <QString>

#include <memory>

class WorkerProcess;

// The workers that have answered a file and wait for the next one
// (WorkerStart::keptBetweenFiles), shared by every thread that extracts. A worker is in one
// caller's hands or here, never both.
//
// A worker is handed out only while it has waited for less than half of
// ExtractionWorker::keptWorkerIdleLimit, so that it does not end on its own as its request
// arrives; one that has waited longer is let go by a thread of this module's own, which
// closes its input (and so ends it), so that nothing lingers once indexing pauses. At most
// maximumKept wait at once: beyond that a worker is let go at once.
namespace KeptWorkers {

inline constexpr int maximumKept = 32;

// A waiting worker started from executable that is still running, now the caller's alone;
// null when there is none.
std::shared_ptr<WorkerProcess> take(const QString &executable);

// Keeps worker, started from executable, which has just answered and said that it waits.
void keep(std::shared_ptr<WorkerProcess> worker, const QString &executable);

// How many workers wait now.
int count();

// Lets every waiting worker go now: each ends once it reads the end of its input.
void letGoAll();

}
