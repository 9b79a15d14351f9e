// The log's lines, made from its records in one place: the views' columns a user turns on before
// each message's text (its time, its sender, its bytes in hexadecimal), the messages the user
// sent shown among the received ones, and the rows of a CSV file.
// Every column but the hexadecimal one has a fixed width, so that a line's length follows from
// its text, its payload's length and its direction alone: a view switch re-measures a long log
// from per-block sums instead of reading it again.
#pragma once

#include "log/CaptureFormat.h"
#include "platform/CString.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <ctime>
#include <span>
#include <string>
#include <vector>

enum class LogTime { Off, OfDay, SinceFirst, SincePrevious };

struct LogViews {
    LogTime time = LogTime::Off;
    bool sender = false;
    bool hex = false;
    bool sent = false;

    bool operator==(const LogViews&) const = default;
};

// The payload of a terminal datagram: what follows its header.
std::span<const std::uint8_t> PayloadOf(const std::vector<std::uint8_t>& datagram);

// A message as the views need it.
struct LogLineFacts {
    std::int64_t timeMicros = 0;
    std::uint32_t address = 0; // the device: sender, or addressee of a sent message
    std::uint16_t port = 0;
    bool outgoing = false;
    std::span<const std::uint8_t> payload;
    // An IPv6 device's address (address is then 0); null for IPv4.
    const std::array<std::uint8_t, 16>* address6 = nullptr;
};
// A record's facts.
LogLineFacts FactsOf(const pelko_log::LogRecord& record);

// What a message's line takes whatever the views: what a long log's index sums per block.
struct LogLineSize {
    std::int64_t timeMicros = 0;
    std::uint32_t textChars = 0;
    std::uint32_t payloadBytes = 0;
    // The sender column's characters beyond its fixed width: an IPv6 address's.
    std::uint16_t senderExtra = 0;
    bool outgoing = false;
};
LogLineSize MeasureLine(const LogLineFacts& facts);
// The same with the display text's length known.
LogLineSize MeasureLine(const LogLineFacts& facts, std::size_t textChars);

// A wall-clock time in microseconds since 1970 as whole seconds, toward the past (so that a time
// before 1970 keeps its fraction right), and the microseconds after them.
struct WallTime {
    std::time_t seconds;
    int micros;
};
WallTime SplitMicros(std::int64_t micros);

// The mark a sent message's text follows.
inline constexpr TCHAR kSentMark[] = _T("Sent: ");

// The line of a message under the views: the columns, then its display text. reference is the
// time the relative time counts from: the first message's, or the previous line's.
CString FormatLogLine(const LogViews& views, const LogLineFacts& facts, const CString& text,
                      std::int64_t reference);

// Every character the views' columns before a message's text can hold (its time, its sender, an
// IPv6 one or not, its bytes, the sent mark): a match that begins with none of them begins in the
// text.
std::basic_string<TCHAR> LogColumnCharacters(const LogViews& views, bool outgoing, bool ipv6);

// The characters FormatLogLine puts before a text of a message of payloadBytes bytes, its
// sender an IPv4 address (an IPv6 one takes LogLineSize::senderExtra more).
std::size_t LogColumnsLength(const LogViews& views, std::size_t payloadBytes, bool outgoing);

// 10000000 as 10,000,000, for the window.
CString Thousands(std::uint64_t number);

// The CSV file's first row.
inline constexpr char kCsvHeader[] = "time,sender,port,id,reply port,length,text,hex,direction\r\n";
// A message's row: its time (ISO 8601, UTC, milliseconds), sender, port, the header's id and
// reply port, its length, text and bytes, and whether it was sent or received.
void AppendCsvRow(std::string& out, const pelko_log::LogRecord& record);
// A CSV field as RFC 4180 quotes it: in quotes, quotes doubled, when it holds a comma, a quote or
// a line break. One that begins as a spreadsheet formula does (=, +, -, @, TAB, CR) is quoted
// after a single quote mark, so that it is shown as text and never run.
std::string CsvField(const std::string& text);
