/*
 * Turns a captured record into text in two shapes: the line a window shows and a CSV row. For the
 * window, FactsOf borrows what it needs from the record and FormatLogLine puts the columns in a
 * fixed order: time, sender, bytes, sent mark, then text. MeasureLine and LogColumnsLength work
 * out that line's length without building it, and LogColumnCharacters names the characters its
 * columns can hold, so a change to an Append helper has to be made in them too. AppendCsvRow takes
 * the record itself, ignores the views and gives its time in UTC where the window's is local.
 * Nothing is kept between calls.
 */
#include "log/LogFormatter.h"

#include "codec/EscapeCodec.h"
#include "log/PacketDecoder.h"
#include "log/Utf8.h"
#include "platform/Thousands.h"
#include "transport/TerminalDatagram.h"

#include <algorithm>
#include <ctime>

namespace {

// The widths count the space that ends each column; the helpers below must write exactly this many
// characters, since LogColumnsLength adds these numbers up.
constexpr std::size_t kTimeOfDayChars = 13; // "HH:MM:SS.mmm "
constexpr std::size_t kRelativeChars = 16;  // "%+15.6f "
constexpr std::size_t kSenderChars = 22;    // "255.255.255.255:65535 "
// Less one for the terminating null, which sizeof counts: 6 for "Sent: ".
constexpr std::size_t kSentChars = sizeof kSentMark / sizeof kSentMark[0] - 1;
// Longer spans would widen the column: clamped (days of silence, or the clock set far off).
constexpr std::int64_t kLongestRelativeSeconds = 9'999'999;

// Pads with spaces to width, on the left when right is true. Longer text is kept whole, and the
// test before the subtraction stops the unsigned difference from wrapping to a huge count.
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

// The broken-down time, local or UTC; null when the system cannot give it. Safe on any thread:
// searches format lines off the window's thread.
const std::tm* BrokenDown(std::time_t seconds, bool local, std::tm& out) {
#ifdef _WIN32
    // The two platforms differ in argument order and in result: here 0 means success, while the
    // POSIX calls return the pointer itself or null. Either way the result points into the
    // caller's out.
    return (local ? localtime_s(&out, &seconds) : gmtime_s(&out, &seconds)) == 0 ? &out : nullptr;
#else
    return local ? localtime_r(&seconds, &out) : gmtime_r(&seconds, &out);
#endif
}

void AppendTimeOfDay(CString& line, std::int64_t micros) {
    const WallTime time = SplitMicros(micros);
    std::tm parts{};
    const std::tm* local = BrokenDown(time.seconds, true, parts);
    CString part;
    if (local != nullptr) {
        part.Format(_T("%02d:%02d:%02d.%03d "), local->tm_hour, local->tm_min, local->tm_sec,
                    time.micros / 1000);
    } else {
        // As wide as a real time, 13 characters, so the line keeps its measured length.
        part = _T("--:--:--.--- ");
    }
    line += part;
}

void AppendRelative(CString& line, std::int64_t micros) {
    const bool negative = micros < 0;
    // Kept unsigned: the magnitude of the most negative span has no signed form.
    std::uint64_t magnitude =
        negative ? 0 - static_cast<std::uint64_t>(micros) : static_cast<std::uint64_t>(micros);
    // The largest span shown is 9999999.999999: with its sign that is 1 + 7 + 1 + 6 = 15
    // characters, which fills the column up to its closing space.
    magnitude = std::min<std::uint64_t>(magnitude, kLongestRelativeSeconds * 1'000'000 + 999'999);
    CString part;
    part.Format(_T("%c%llu.%06llu"), negative ? _T('-') : _T('+'),
                static_cast<unsigned long long>(magnitude / 1'000'000),
                static_cast<unsigned long long>(magnitude % 1'000'000));
    AppendPadded(line, part, kRelativeChars - 1, true);
    line.AppendChar(_T(' '));
}

// The sender as the column shows it: 10.0.0.2:3860, or [2001:db8::2]:3860.
CString SenderText(const LogLineFacts& facts) {
    CString part;
    if (facts.address6 != nullptr) {
        part.Format(_T("[%hs]:%u"), pelko_log::Ipv6Text(*facts.address6).c_str(),
                    static_cast<unsigned>(facts.port));
    } else {
        const std::uint32_t address = facts.address;
        part.Format(_T("%u.%u.%u.%u:%u"), address >> 24, (address >> 16) & 0xFF,
                    (address >> 8) & 0xFF, address & 0xFF, static_cast<unsigned>(facts.port));
    }
    return part;
}

void AppendSender(CString& line, const LogLineFacts& facts) {
    const CString part = SenderText(facts);
    // An IPv4 sender has at most 21 characters, so padding to 22 leaves it at least one space.
    AppendPadded(line, part, kSenderChars, false);
    // A sender longer than the column keeps a space before the text.
    if (static_cast<std::size_t>(part.GetLength()) >= kSenderChars) {
        line.AppendChar(_T(' '));
    }
}

// Three characters a byte and one more space at the end, 3n + 1 in all: the bytes 0A FF give "0A
// FF" and two spaces, 7 characters. An empty payload still gives the one space.
void AppendHex(CString& line, std::span<const std::uint8_t> bytes) {
    static constexpr TCHAR kDigits[] = _T("0123456789ABCDEF");
    for (const std::uint8_t byte : bytes) {
        const TCHAR three[] = {kDigits[byte >> 4], kDigits[byte & 0xF], _T(' ')};
        line.Append(three, 3);
    }
    line.AppendChar(_T(' '));
}

} // namespace

std::span<const std::uint8_t> PayloadOf(const std::vector<std::uint8_t>& datagram) {
    // A datagram shorter than the header gives an empty payload. The span points into the vector,
    // so it holds only while the vector lives unchanged.
    const std::size_t header =
        std::min(datagram.size(), static_cast<std::size_t>(TERMINAL_HEADER_SIZE));
    return std::span<const std::uint8_t>(datagram).subspan(header);
}

WallTime SplitMicros(std::int64_t micros) {
    std::int64_t seconds = micros / 1'000'000;
    std::int64_t rest = micros % 1'000'000;
    // Division rounds toward zero, so a negative remainder borrows a second: -1 becomes second -1
    // and 999999 microseconds.
    if (rest < 0) {
        rest += 1'000'000;
        --seconds;
    }
    return {static_cast<std::time_t>(seconds), static_cast<int>(rest)};
}

// The payload and the IPv6 address are borrowed: the record must outlive the facts and stay
// unchanged. The values follow the order of LogLineFacts' members.
LogLineFacts FactsOf(const pelko_log::LogRecord& record) {
    return LogLineFacts{record.timeMicros,          record.remoteAddress,
                        record.remotePort,          record.outgoing,
                        PayloadOf(record.datagram), record.ipv6 ? &record.remoteAddress6 : nullptr};
}

LogLineSize MeasureLine(const LogLineFacts& facts, std::size_t textChars) {
    LogLineSize size;
    size.timeMicros = facts.timeMicros;
    size.textChars = static_cast<std::uint32_t>(textChars);
    size.payloadBytes = static_cast<std::uint32_t>(facts.payload.size());
    size.outgoing = facts.outgoing;
    if (facts.address6 != nullptr) {
        // The 1 is the space after the sender. A sender of 30 characters takes 31, so 9 extra; one
        // of 18 fits the column and has none. This is measured whatever the views, and so counts
        // only when the sender column is on.
        const auto sender = static_cast<std::size_t>(SenderText(facts).GetLength()) + 1;
        size.senderExtra =
            static_cast<std::uint16_t>(sender > kSenderChars ? sender - kSenderChars : 0);
    }
    return size;
}

LogLineSize MeasureLine(const LogLineFacts& facts) {
    return MeasureLine(facts, DisplayLength(facts.payload.data(), facts.payload.size()));
}

CString Thousands(std::uint64_t number) {
    return CString(GroupedThousands(number).c_str());
}

// Mirrors FormatLogLine column by column. With the time of day, the sender and the bytes on, a
// sent message of 4 bytes has 13 + 22 + 13 + 6 = 54 characters before its text.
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

// The result is a set, in which repeats do no harm. The spaces that pad and end the columns belong
// to it too; a character left out would break the promise that a match beginning with none of
// these begins in the text.
std::basic_string<TCHAR> LogColumnCharacters(const LogViews& views, bool outgoing, bool ipv6) {
    std::basic_string<TCHAR> characters;
    const auto add = [&](const TCHAR* some) { characters += some; };
    if (views.time == LogTime::OfDay) {
        add(_T("0123456789:.- ")); // "--:--:--.---" when the system cannot give the time
    } else if (views.time != LogTime::Off) {
        add(_T("0123456789+-. "));
    }
    if (views.sender) {
        add(_T("0123456789.: "));
        if (ipv6) {
            add(_T("[]abcdef"));
        }
    }
    if (views.hex) {
        add(_T("0123456789ABCDEF "));
    }
    if (outgoing) {
        add(kSentMark);
    }
    return characters;
}

CString FormatLogLine(const LogViews& views, const LogLineFacts& facts, const CString& text,
                      std::int64_t reference) {
    // The comparison includes views.sent, which adds no column: with only that on, a received
    // message takes the longer way and comes out as the same text.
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
        // A message earlier than the reference gives a negative span, shown with a minus sign.
        AppendRelative(line, facts.timeMicros - reference);
    }
    if (views.sender) {
        AppendSender(line, facts);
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

namespace {

// ISO 8601 in UTC with milliseconds: 2026-12-16T23:45:01.123Z.
std::string IsoTime(std::int64_t micros) {
    const WallTime time = SplitMicros(micros);
    std::tm parts{};
    const std::tm* utc = BrokenDown(time.seconds, false, parts);
    char text[80] = "";
    if (utc != nullptr) {
        std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:%02d.%03dZ", utc->tm_year + 1900,
                      utc->tm_mon + 1, utc->tm_mday, utc->tm_hour, utc->tm_min, utc->tm_sec,
                      time.micros / 1000);
    }
    // Empty when the system cannot give the time, which leaves the row's first field empty.
    return text;
}

} // namespace

std::string CsvField(const std::string& text) {
    // Any host that reaches the port writes the text: a field a spreadsheet would take for a
    // formula starts with a quote mark, which it shows as text.
    const bool formula =
        !text.empty() && std::string_view("=+-@\t\r").find(text[0]) != std::string_view::npos;
    if (!formula && text.find_first_of(",\"\r\n") == std::string::npos) {
        return text;
    }
    // Quotes inside are doubled in the loop: a"b becomes "a""b", and =1+1 becomes "'=1+1". A
    // formula is quoted even when it holds no comma, quote or line break.
    std::string quoted = formula ? "\"'" : "\"";
    for (const char c : text) {
        quoted += c;
        if (c == '"') {
            quoted += '"';
        }
    }
    return quoted + "\"";
}

void AppendCsvRow(std::string& out, const pelko_log::LogRecord& record) {
    const std::vector<std::uint8_t>& datagram = record.datagram;
    // A datagram cut short within its header has no payload: its length is 0, its text and bytes
    // are empty, and its id and reply port are written as 0, because those are read only from a
    // whole header.
    const std::size_t header = std::min(datagram.size(), std::size_t{TERMINAL_HEADER_SIZE});
    const BYTE* payload = datagram.data() + header;
    const int length = static_cast<int>(datagram.size() - header);
    std::string sender;
    if (record.ipv6) {
        sender = pelko_log::Ipv6Text(record.remoteAddress6);
    } else {
        const std::uint32_t a = record.remoteAddress;
        // Room for the longest address, 15 characters, and the terminating null.
        char dotted[16];
        std::snprintf(dotted, sizeof dotted, "%u.%u.%u.%u", a >> 24, (a >> 16) & 0xFF,
                      (a >> 8) & 0xFF, a & 0xFF);
        sender = dotted;
    }
    char fields[160];
    std::snprintf(fields, sizeof fields, "%s,%s,%u,%lu,%d,%d,", IsoTime(record.timeMicros).c_str(),
                  sender.c_str(), static_cast<unsigned>(record.remotePort),
                  header == TERMINAL_HEADER_SIZE
                      ? static_cast<unsigned long>(TerminalId(datagram.data()))
                      : 0ul,
                  header == TERMINAL_HEADER_SIZE ? TerminalReplyPort(datagram.data()) : 0, length);
    out += fields;
    std::string text;
    AppendUtf8(text, EscapeForDisplay(payload, length));
    out += CsvField(text);
    out += ',';
    static constexpr char kDigits[] = "0123456789ABCDEF";
    for (int i = 0; i < length; ++i) {
        // The space goes between bytes only, so unlike the window's column the field has none at
        // its end.
        if (i > 0) {
            out += ' ';
        }
        out += kDigits[payload[i] >> 4];
        out += kDigits[payload[i] & 0xF];
    }
    out += record.outgoing ? ",sent\r\n" : ",received\r\n";
}
