// The system's timer resolution while something is paced: the default on Windows is the 15.6 ms
// scheduler tick, too coarse for a millisecond's pace. Requests nest; each is released once.
#pragma once

namespace detail {

void RequestFineTimers();
void ReleaseFineTimers();

} // namespace detail
