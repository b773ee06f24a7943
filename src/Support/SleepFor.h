#pragma once

#include "Support/CancellationToken.h"

#include <qcoro/qcorotask.h>

#include <chrono>

// Suspends the calling coroutine for duration, measured on BootClock (time asleep
// counts), and continues on the same thread. Cancelling token ends the sleep at once
// with CancellationError; an already-cancelled token throws without sleeping. Needs an
// event loop on the calling thread. Long sleeps wake at least once a minute to compare
// the clock, since the event loop's timers stop while the computer sleeps.
QCoro::Task<void> sleepFor(std::chrono::nanoseconds duration, CancellationToken token = CancellationToken::current());
