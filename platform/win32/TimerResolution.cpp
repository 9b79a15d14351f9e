/*
 * Switches one-millisecond system timers on and off; each timeBeginPeriod needs a timeEndPeriod
 * with the same value.
 */
#include "platform/detail/TimerResolution.h"

#include "platform/Types.h"

#include <timeapi.h>

namespace detail {

void RequestFineTimers() {
    timeBeginPeriod(1);
}

void ReleaseFineTimers() {
    timeEndPeriod(1);
}

std::chrono::microseconds WaitSlack() {
    return std::chrono::microseconds(1500);
}

} // namespace detail
