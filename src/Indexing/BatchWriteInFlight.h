#pragma once

#include "Support/CancellationSource.h"
#include "Support/CoroutineWaitList.h"

#include <exception>

// A batch's write running on its own while the next batch is prepared.
struct BatchWriteInFlight {
    // Completed when the write and its bookkeeping have ended, however they ended.
    CoroutineWaitList finished;
    std::exception_ptr failure;
    // Cancels the next batch's preparations once this write fails: nothing they yield
    // may be stored after it.
    CancellationSource nextBatch;
};
