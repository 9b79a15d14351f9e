// Linux's timers are as fine as the hardware's already.
#include "platform/detail/TimerResolution.h"

namespace detail {

void RequestFineTimers() {}

void ReleaseFineTimers() {}

std::chrono::microseconds WaitSlack() {
    return std::chrono::microseconds(0);
}

} // namespace detail
