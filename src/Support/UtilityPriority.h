#pragma once

// Background threads run at utility priority: behind the interface and the work a person
// waits on, ahead of idle work. On Linux a thread's nice value is its own and a thread
// without privilege can never lower it again, so only threads that do nothing but
// background work take it.
namespace UtilityPriority {

inline constexpr int niceValue = 10;

// Raises the calling thread's nice value to niceValue; a thread already at or above it
// keeps its own. Threads it creates afterwards start with the new value.
void lowerCurrentThread();

}
