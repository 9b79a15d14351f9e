// pelko-cli: the terminal's jobs for scripts, CI rigs and SSH sessions. Each subcommand is a
// function of its own; this header holds what they share.
#pragma once

#include "platform/CString.h"
#include "platform/ConsoleText.h"
#include "platform/Types.h"
#include "platform/WinSock.h"
#include "tools/common/CommandLine.h"

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <initializer_list>
#include <string>

namespace pelko_log {
class CaptureWriter;
}

namespace cli {

// Exit statuses: done; done but nothing answered or came; the command could not run.
inline constexpr int kDone = 0;
inline constexpr int kNothing = 1;
inline constexpr int kFailed = 2;

using tools::Failure;
using tools::NoOperands;
using tools::Option;

int Discover(int argc, char** argv);
int Send(int argc, char** argv);
int Listen(int argc, char** argv);
int Read(int argc, char** argv);
int Replay(int argc, char** argv);

// A whole number from low to high, or a Failure naming what.
long long Number(const char* text, const char* what, long long low, long long high);
// A number of seconds, fractions allowed, from 0 to a day.
double Seconds(const char* text, const char* what);
// An IPv4 address (dotted, or a host name) in host order, or a Failure.
std::uint32_t Address(const std::string& text);
std::string Dotted(std::uint32_t hostOrder);
// ADDRESS[:PORT], the port 3860 (a device's) when not given.
struct Target {
    std::uint32_t address;
    int port;
};
Target ParseTarget(const std::string& text);
// The last socket error in the system's words.
std::string SocketError();

// Text from the command line or standard input, in the user's character set; a Failure where
// it is not text in that character set.
CString FromConsole(const std::string& text, ConsoleSource source);
// Writes one line of UTF-8 text to standard output or standard error in the terminal's
// character set.
void PrintLine(std::FILE* stream, const std::string& utf8);
// Text for the terminal as UTF-8. Control characters other than the escapes the log uses are
// written as \xNN, so that bytes from the network never drive the terminal.
std::string ForConsole(const CString& text);
// A JSON string of UTF-8 text, all ASCII: other characters as \u escapes, so that it reads the
// same in every character set.
std::string JsonString(const std::string& utf8);
std::string Hex(const BYTE* bytes, int length, const char* separator);
// Local time with milliseconds, ISO 8601: now, or a time in microseconds since 1970.
std::string Timestamp();
std::string Timestamp(std::int64_t micros);

// Standard output goes out line by line where someone or something reads along (a terminal or
// a pipe), in blocks into a file.
void FlushLinesWhenRead();

// From now on Ctrl+C and SIGTERM raise the stop flag instead of ending the program, so that a
// command can finish what it does and say what it did.
void CatchStopSignals();
const std::atomic<bool>& StopFlag();

// Starts the socket interface once.
void StartSockets();

// tools::ParseOptions for pelko-cli's commands.
int ParseOptions(int argc, char** argv, std::initializer_list<Option> options, const char* usage,
                 const std::function<void(int letter, const char* value)>& take);

// How received terminal datagrams are printed, one line each.
struct PrintFormat {
    bool hex = false;
    bool json = false;
    bool timestamps = false;
    // The options that choose it: --hex, --json, --timestamps.
    static constexpr Option kHex{"hex", false, 'x'};
    static constexpr Option kJson{"json", false, 'j'};
    static constexpr Option kTimestamps{"timestamps", false, 't'};
    // True when letter was one of them.
    bool Take(int letter);
};

// A UDP socket bound to all addresses and port (0: the system chooses); the port it got is
// stored back. Throws a Failure in the system's words.
SOCKET BindUdp(int& port);
// Prints the terminal datagrams that arrive on s until seconds have passed (kNoLimit: no
// limit; 0: only what is there already), count of them came (0: no limit), or a stop was asked
// for (Ctrl+C, SIGTERM); returns how many were printed.
// Datagrams without the magic, without payload or over 2048 bytes are dropped, as the window's
// link drops them.
inline constexpr double kNoLimit = -1;
long long PrintArrivals(SOCKET s, double seconds, long long count, const PrintFormat& format);

// listen --capture: each datagram that arrives is also kept, whole, with its time and sender,
// in a capture file (the window's log format); with quiet nothing is printed.
struct Capture {
    pelko_log::CaptureWriter* file = nullptr;
    int localPort = 0;
    bool quiet = false;
};
long long PrintArrivals(SOCKET s, double seconds, long long count, const PrintFormat& format,
                        const Capture& capture);

// A terminal datagram as listen prints it, one line: its peer (an address as text) and port,
// its header's id and reply port, its payload. A message the user sent names its addressee
// ("sent to" the peer; "to" in JSON). time: the timestamp, when the format asks for one.
struct Message {
    const BYTE* datagram;
    int length;
    std::string peer;
    int port;
    bool sent = false;
    std::string time;
};
void PrintMessage(const Message& message, const PrintFormat& format);

} // namespace cli
