/*
 * Chooses the ranges and steps of a graph's axes and writes their labels. For values, ValueRange
 * widens the data's range, ValueTicks places round ticks in such a range, and TickText needs the
 * distance between ticks to decide how many digits to write. For times, in microseconds, the step
 * likewise decides how fine TimeText's label is. The functions share no state, and unusable value
 * ranges get a default range or no ticks.
 */
#include "platform/graphcontrol/GraphScale.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <limits>

namespace detail {

// Changes both ends in place: 0 to 100 becomes -5 to 105, a margin of a twentieth of the span, and
// a constant 5 becomes 4 to 6.
void ValueRange(double& least, double& most) {
    // Written as a negation so that NaN is caught too, since any comparison with NaN is false.
    if (!(most >= least) || !std::isfinite(least) || !std::isfinite(most)) {
        least = 0;
        most = 1;
        return;
    }
    const double magnitude = std::max(std::abs(least), std::abs(most));
    // Halves, so that a span wider than the largest double stays finite.
    double margin = most == least ? std::max(1.0, magnitude * 1e-9) : (most / 2 - least / 2) / 10;
    // No narrower than thousands of doubles apart at these values: a scale that doubles cannot
    // split would have ticks and points on top of each other.
    margin = std::max({margin, magnitude * 1e-12, 1e-300});
    constexpr double kLargest = std::numeric_limits<double>::max();
    // At the far ends of double's range the margin could overflow to infinity, which ValueTicks
    // refuses.
    least = std::max(least - margin, -kLargest);
    most = std::min(most + margin, kLargest);
}

std::vector<double> ValueTicks(double least, double most, int count) {
    std::vector<double> ticks;
    if (!(most > least) || count < 1 || !std::isfinite(least) || !std::isfinite(most)) {
        return ticks;
    }
    // Each end is divided before subtracting, so that the span itself, which may exceed the
    // largest double, is never formed.
    const double rough = most / count - least / count;
    if (!(rough > 0) || !std::isfinite(rough)) {
        return ticks;
    }
    const double power = std::pow(10.0, std::floor(std::log10(rough)));
    double step = power;
    // Takes the first multiple that reaches rough: for 0 to 23 and a count of 5, rough is 4.6 and
    // power 1, so the step is 5 and the ticks are 0, 5, 10, 15 and 20. If the next multiple
    // overflows, the last finite step stays.
    for (const double multiple : {1.0, 2.0, 5.0, 10.0}) {
        if (!std::isfinite(multiple * power)) {
            break;
        }
        step = multiple * power;
        if (step >= rough) {
            break;
        }
    }
    const double first = std::ceil(least / step);
    // For a tiny span the power can underflow to 0, and the division above then gives no usable
    // index.
    if (!(step > 0) || !std::isfinite(first)) {
        return ticks;
    }
    // By index, not by adding the step again and again: a step below a double's spacing at the
    // tick would never move it on. A step no shorter than count's share of the span makes
    // count + 1 ticks at most; the bound holds however the doubles round.
    const int mostTicks = count + 2;
    for (int i = 0; i <= mostTicks; ++i) {
        double tick = (first + i) * step;
        // The small allowance keeps a tick that belongs on the upper end but rounds just past it,
        // as three steps of 0.1 come to slightly more than 0.3 in doubles.
        if (!(tick <= most + step * 1e-9) || !std::isfinite(tick)) {
            break;
        }
        if (std::abs(tick) < step * 1e-9) {
            tick = 0.0;
        }
        // Neighbouring indexes can round to the same double when values are huge beside the step;
        // the repeat is dropped so that ticks strictly rise.
        if (ticks.empty() || tick > ticks.back()) {
            ticks.push_back(tick);
        }
    }
    return ticks;
}

// The table must stay in rising order, because the first entry that is long enough is returned: 40
// seconds gives a minute. A step of 0 or less gives 1, so the result is always positive.
std::int64_t TimeStep(std::int64_t step) {
    static constexpr std::int64_t kSteps[] = {1,
                                              2,
                                              5,
                                              10,
                                              20,
                                              50,
                                              100,
                                              200,
                                              500,
                                              1'000,
                                              2'000,
                                              5'000,
                                              10'000,
                                              20'000,
                                              50'000,
                                              100'000,
                                              200'000,
                                              500'000,
                                              1'000'000,
                                              2'000'000,
                                              5'000'000,
                                              10'000'000,
                                              15'000'000,
                                              30'000'000,
                                              60'000'000,
                                              120'000'000,
                                              300'000'000,
                                              600'000'000,
                                              900'000'000,
                                              1'800'000'000,
                                              3'600'000'000,
                                              7'200'000'000,
                                              10'800'000'000,
                                              21'600'000'000,
                                              43'200'000'000,
                                              86'400'000'000};
    for (const std::int64_t round : kSteps) {
        if (round >= step) {
            return round;
        }
    }
    const std::int64_t day = 86'400'000'000;
    // Beyond a day it rounds up to whole days: 100'000'000'000, nearly 28 hours, becomes two days.
    return (step + day - 1) / day * day;
}

CString ValueText(double value) {
    char text[32];
    std::snprintf(text, sizeof text, "%.6g", value);
    return CString(text);
}

CString TickText(double value, double step) {
    // Digits enough to tell a tick from the next: 1718000000500000000 is not 1.718e+18.
    int digits = 6;
    if (step > 0 && std::isfinite(step)) {
        // Raising the value to at least one step keeps the ratio at 1 or more, so that a tick at 0
        // does not ask for the logarithm of 0.
        const double ratio = std::max(std::abs(value), step) / step;
        // A value of 1718000000500000000 with a step of 500000000 has a ratio of about 3.4e9,
        // whose logarithm rounds up to 10; one more makes 11 digits, giving 1.7180000005e+18. The
        // upper limit, 17, is enough to tell any two doubles apart.
        digits = std::clamp(static_cast<int>(std::ceil(std::log10(ratio))) + 1, 6, 17);
    }
    char text[40];
    std::snprintf(text, sizeof text, "%.*g", digits, value);
    return CString(text);
}

CString TimeText(std::int64_t micros, std::int64_t step, bool withDate) {
    std::int64_t seconds = micros / 1'000'000;
    std::int64_t fraction = micros % 1'000'000;
    // Division truncates toward zero, so a time before 1970 leaves a negative fraction. Borrowing
    // a second mends it: -1 becomes second -1 with fraction 999999.
    if (fraction < 0) {
        fraction += 1'000'000;
        --seconds;
    }
    const std::time_t when = static_cast<std::time_t>(seconds);
    std::tm local{};
#ifdef _WIN32
    localtime_s(&local, &when);
#else
    localtime_r(&when, &local);
#endif
    char text[64];
    int length = 0;
    if (withDate) {
        length = std::snprintf(text, sizeof text, "%04d-%02d-%02d ", local.tm_year + 1900,
                               local.tm_mon + 1, local.tm_mday);
    }
    // A format is used only if the step is a whole number of its units, or labels would hide part
    // of the time: 90 seconds is longer than a minute but still needs HH:MM:SS. A step of 0 falls
    // through to microseconds.
    if (step >= 60'000'000 && step % 60'000'000 == 0) {
        std::snprintf(text + length, sizeof text - static_cast<std::size_t>(length), "%02d:%02d",
                      local.tm_hour, local.tm_min);
    } else if (step >= 1'000'000 && step % 1'000'000 == 0) {
        std::snprintf(text + length, sizeof text - static_cast<std::size_t>(length),
                      "%02d:%02d:%02d", local.tm_hour, local.tm_min, local.tm_sec);
    } else if (step >= 1'000 && step % 1'000 == 0) {
        // The fraction is cut, not rounded, so 999999 microseconds shows as .999 and never as a
        // fourth digit.
        std::snprintf(text + length, sizeof text - static_cast<std::size_t>(length),
                      "%02d:%02d:%02d.%03d", local.tm_hour, local.tm_min, local.tm_sec,
                      static_cast<int>(fraction / 1000));
    } else {
        std::snprintf(text + length, sizeof text - static_cast<std::size_t>(length),
                      "%02d:%02d:%02d.%06d", local.tm_hour, local.tm_min, local.tm_sec,
                      static_cast<int>(fraction));
    }
    return CString(text);
}

CString SpanText(std::int64_t micros) {
    struct Unit {
        std::int64_t length;
        const char* one;
        const char* many;
    };
    static constexpr Unit kUnits[] = {
        {86'400'000'000, "day", "days"},        {3'600'000'000, "hour", "hours"},
        {60'000'000, "minute", "minutes"},      {1'000'000, "second", "seconds"},
        {1'000, "millisecond", "milliseconds"}, {1, "microsecond", "microseconds"}};
    for (const Unit& unit : kUnits) {
        // Units run from longest to shortest and the first that fits wins, so 90'000'000 reads
        // "1.5 minutes". The microsecond entry takes whatever is left, zero included, so the loop
        // always returns.
        if (micros >= unit.length || unit.length == 1) {
            const double count = static_cast<double>(micros) / static_cast<double>(unit.length);
            char text[64];
            std::snprintf(text, sizeof text, "%.3g %s", count, count == 1 ? unit.one : unit.many);
            return CString(text);
        }
    }
    return CString();
}

} // namespace detail
