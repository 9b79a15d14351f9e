/*
 * Builds the line shown for a message by putting the chosen columns before its text: time, sender,
 * payload in hex and the mark of a sent message. LogColumnsLength works out the width of those
 * columns without formatting them, and FormatLogLine reserves its space by it. The two must test
 * the same conditions, and each helper must append exactly the width counted for its column.
 */
#include "ui/LogViews.h"

#include <algorithm>
#include <ctime>

namespace {

constexpr std::size_t kTimeOfDayChars = 13; // "HH:MM:SS.mmm "
constexpr std::size_t kRelativeChars = 16;  // "%+15.6f "
constexpr std::size_t kSenderChars = 22;    // "255.255.255.255:65535 "
// The array's size includes its ending null, which is not part of the line.
constexpr std::size_t kSentChars = sizeof kSentMark / sizeof kSentMark[0] - 1;
// Longer spans would widen the column: clamped (days of silence, or the clock set far off).
constexpr std::int64_t kLongestRelativeSeconds = 9'999'999;

// With right set the blanks go before the text, else after it. Text longer than width is appended
// whole, not cut.
void AppendPadded(CString& line, const CString& text, std::size_t width, bool right) {
    const auto pad = width > static_cast<std::size_t>(text.GetLength())
                         ? width - static_cast<std::size_t>(text.GetLength())
                         : 0;
    if (right) {
        for (std::size_t i = 0; i < pad; ++i) {
            line.AppendChar(_T(' '));
        }
    }
    line += text;
    if (!right) {
        for (std::size_t i = 0; i < pad; ++i) {
            line.AppendChar(_T(' '));
        }
    }
}

void AppendTimeOfDay(CString& line, std::int64_t micros) {
    const WallTime time = SplitMicros(micros);
    const std::tm* local = std::localtime(&time.seconds);
    CString part;
    if (local != nullptr) {
        part.Format(_T("%02d:%02d:%02d.%03d "), local->tm_hour, local->tm_min, local->tm_sec,
                    time.micros / 1000);
    } else {
        // As wide as a real time, so the columns after it stay in place.
        part = _T("--:--:--.--- ");
    }
    line += part;
}

void AppendRelative(CString& line, std::int64_t micros) {
    const bool negative = micros < 0;
    // Kept unsigned: the magnitude of the most negative span has no signed form.
    std::uint64_t magnitude =
        negative ? 0 - static_cast<std::uint64_t>(micros) : static_cast<std::uint64_t>(micros);
    // The largest span, 9999999.999999, takes 14 characters and its sign one more, which just
    // fills the 15 before the closing blank. A span of -1500000 becomes "-1.500000" with six
    // blanks before it.
    magnitude = std::min<std::uint64_t>(magnitude, kLongestRelativeSeconds * 1'000'000 + 999'999);
    CString part;
    part.Format(_T("%c%llu.%06llu"), negative ? _T('-') : _T('+'),
                static_cast<unsigned long long>(magnitude / 1'000'000),
                static_cast<unsigned long long>(magnitude % 1'000'000));
    AppendPadded(line, part, kRelativeChars - 1, true);
    line.AppendChar(_T(' '));
}

// The first part of the address is in the highest byte: 0x01020304 is shown as 1, 2, 3 and 4 in
// that order.
void AppendSender(CString& line, std::uint32_t address, std::uint16_t port) {
    CString part;
    part.Format(_T("%u.%u.%u.%u:%u"), address >> 24, (address >> 16) & 0xFF, (address >> 8) & 0xFF,
                address & 0xFF, static_cast<unsigned>(port));
    AppendPadded(line, part, kSenderChars, false);
}

// Three characters a byte and one closing blank, so 2 bytes take 7 and an empty payload still
// takes 1, as LogColumnsLength counts.
void AppendHex(CString& line, std::span<const std::uint8_t> bytes) {
    static constexpr TCHAR kDigits[] = _T("0123456789ABCDEF");
    for (const std::uint8_t byte : bytes) {
        const TCHAR three[] = {kDigits[byte >> 4], kDigits[byte & 0xF], _T(' ')};
        line.Append(three, 3);
    }
    line.AppendChar(_T(' '));
}

} // namespace

WallTime SplitMicros(std::int64_t micros) {
    std::int64_t seconds = micros / 1'000'000;
    std::int64_t rest = micros % 1'000'000;
    // Division truncates toward zero, so a time before the epoch is moved down a second to keep
    // the rest from 0 to 999999: -1 becomes second -1 and 999999 micros.
    if (rest < 0) {
        rest += 1'000'000;
        --seconds;
    }
    return {static_cast<std::time_t>(seconds), static_cast<int>(rest)};
}

std::size_t LogColumnsLength(const LogViews& views, std::size_t payloadBytes, bool outgoing) {
    std::size_t length = 0;
    if (views.time == LogTime::OfDay) {
        length += kTimeOfDayChars;
    } else if (views.time != LogTime::Off) {
        length += kRelativeChars;
    }
    if (views.sender) {
        length += kSenderChars;
    }
    if (views.hex) {
        length += 3 * payloadBytes + 1;
    }
    if (outgoing) {
        length += kSentChars;
    }
    return length;
}

// The relative times count from reference, which is ignored when the time is off or of day. A sent
// message bears its mark whatever the views are.
CString FormatLogLine(const LogViews& views, const LogLineFacts& facts, const CString& text,
                      std::int64_t reference) {
    if (views == LogViews{} && !facts.outgoing) {
        return text;
    }
    CString line;
    line.Preallocate(
        static_cast<INT_PTR>(LogColumnsLength(views, facts.payload.size(), facts.outgoing)) +
        text.GetLength());
    if (views.time == LogTime::OfDay) {
        AppendTimeOfDay(line, facts.timeMicros);
    } else if (views.time != LogTime::Off) {
        AppendRelative(line, facts.timeMicros - reference);
    }
    if (views.sender) {
        AppendSender(line, facts.address, facts.port);
    }
    if (views.hex) {
        AppendHex(line, facts.payload);
    }
    if (facts.outgoing) {
        line += kSentMark;
    }
    line += text;
    return line;
}
