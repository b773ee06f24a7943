#pragma once

// The time of day as the design stores it: seconds since 1970 on the wall clock, with the
// fraction. Scan start times, last-seen and last-indexed times and retry dates are taken
// from here.
double wallClockSeconds();
