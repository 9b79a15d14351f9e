// The graph's axes: round steps for values and for times, and how a time or a value is written.
#pragma once

#include "platform/CString.h"

#include <cstdint>
#include <vector>

namespace detail {

// A pane's scale for values from least to most: a margin either side, a constant widened, and
// never narrower than doubles can split or wider than they hold.
void ValueRange(double& least, double& most);
// Ticks at round values (1, 2 or 5 times a power of ten) from least to most, about count of them
// and never more than count + 3; rising, finite, and none for a span that is not.
std::vector<double> ValueTicks(double least, double most, int count);
// A time step (microseconds) of round length (a millisecond, a second, five minutes, a day...)
// no shorter than step.
std::int64_t TimeStep(std::int64_t step);
// A value as a label or a screen reader reads it: six significant digits at most.
CString ValueText(double value);
// A time of day in local time, to the precision a step needs: HH:MM, HH:MM:SS, HH:MM:SS.mmm or
// HH:MM:SS.mmmmmm; with the date when withDate.
CString TimeText(std::int64_t micros, std::int64_t step, bool withDate);
// A tick's label: as ValueText, with the digits that tell it from a tick step away.
CString TickText(double value, double step);
// The length of a stretch of time in words: "1 minute", "10 seconds", "2.5 milliseconds".
CString SpanText(std::int64_t micros);

} // namespace detail
