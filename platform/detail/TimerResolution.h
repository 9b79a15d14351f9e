// The system's timer resolution while something is paced: the default on Windows is the 15.6 ms
// scheduler tick, too coarse for a millisecond's pace. Requests nest; each is released once.
#pragma once

#include <chrono>

namespace detail {

void RequestFineTimers();
void ReleaseFineTimers();
// How late a timed wait may wake even then: the system's wait rounds to whole milliseconds on
// Windows (and under Wine), not on Linux.
std::chrono::microseconds WaitSlack();

} // namespace detail
