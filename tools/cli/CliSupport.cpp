/*
 * Turns command line text into checked numbers, addresses and targets, and turns received text,
 * bytes and times into forms fit for a terminal or for JSON. Input that does not pass ends in a
 * Failure, so callers use the returned values without checking them again. Text bound for JSON
 * passes through ForConsole first and then JsonString, which relies on the well-formed UTF-8 that
 * the first one builds. The stop flag and the started socket interface are state shared by the
 * whole process.
 */
#include "platform/CodePage.h"
#include "platform/WinSock.h"
#include "tools/cli/Cli.h"
#include "transport/Protocol.h"

#include <sys/stat.h>

#include <charconv>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

namespace cli {

// strtoll stops at the first character it cannot use, so "80x" leaves end short of the terminator
// and is refused. Empty text needs its own test, because there end is at the terminator too. A
// value too large for the type comes back as the type's limit, which the range check refuses as
// long as high lies below it.
long long Number(const char* text, const char* what, long long low, long long high) {
    char* end = nullptr;
    const long long value = std::strtoll(text, &end, 10);
    if (*text == 0 || *end != 0 || value < low || value > high) {
        throw Failure(std::string(what) + " must be a whole number from " + std::to_string(low) +
                      " to " + std::to_string(high) + ", not \"" + text + "\"");
    }
    return value;
}

double Seconds(const char* text, const char* what) {
    char* end = nullptr;
    const double value = std::strtod(text, &end);
    // The range is written as a negated "inside" test because strtod also reads "nan": every
    // comparison with it is false, so it is refused here, where value < 0 || value > 86400 would
    // let it pass.
    if (*text == 0 || *end != 0 || !(value >= 0 && value <= 86400)) {
        throw Failure(std::string(what) + " must be a number of seconds from 0 to 86400, not \"" +
                      text + "\"");
    }
    return value;
}

std::uint32_t Address(const std::string& text) {
    // The system resolves an empty name to this host: never what a script meant.
    if (text.find_first_not_of(" \t") == std::string::npos) {
        throw Failure("no address given: name a device by its IPv4 address or host name");
    }
    unsigned parts[4];
    char rest = 0;
    if (std::sscanf(text.c_str(), "%3u.%3u.%3u.%3u%c", &parts[0], &parts[1], &parts[2], &parts[3],
                    &rest) == 4 &&
        parts[0] < 256 && parts[1] < 256 && parts[2] < 256 && parts[3] < 256) {
        return parts[0] << 24 | parts[1] << 16 | parts[2] << 8 | parts[3];
    }
    // Only a name needs the sockets running; a dotted address has returned by now.
    StartSockets();
    ws::hostent* host = ws::gethostbyname(text.c_str());
    if (host == nullptr || host->h_addrtype != AF_INET || host->h_addr_list[0] == nullptr) {
        throw Failure("no IPv4 address for \"" + text + "\"");
    }
    // The resolver's entry is a char pointer to four bytes in network order, so they are copied
    // out rather than read through a cast pointer, then turned to host order.
    std::uint32_t network;
    std::memcpy(&network, host->h_addr_list[0], 4);
    return ws::ntohl(network);
}

std::string Dotted(std::uint32_t a) {
    char text[16];
    char* at = text;
    for (int shift = 24; shift >= 0; shift -= 8) {
        at = std::to_chars(at, text + sizeof text, a >> shift & 0xFF).ptr;
        if (shift > 0) {
            *at++ = '.';
        }
    }
    return std::string(text, at);
}

Target ParseTarget(const std::string& text) {
    const size_t colon = text.rfind(':');
    Target target{0, DEVICE_PORT};
    if (colon != std::string::npos) {
        target.port = static_cast<int>(Number(text.c_str() + colon + 1, "PORT", 1, 65535));
    }
    target.address = Address(text.substr(0, colon));
    return target;
}

// Call it right after the call that failed: a later socket call, even closing the socket, may
// replace the stored error.
std::string SocketError() {
    return AfxSocketErrorText(ws::WSAGetLastError());
}

// The error text promises that nothing was sent, so a command has to convert its text before its
// first datagram goes out.
CString FromConsole(const std::string& text, ConsoleSource source) {
    std::optional<CString> read = ConsoleToText(text, source);
    if (!read) {
        // Never a character guessed at: a '?' would go out and the command report success.
        throw Failure("the text is not " + ConsoleCharsetName(source) +
                      ", the character set of the locale (LANG, LC_ALL); nothing was sent");
    }
    return *read;
}

void PrintLine(std::FILE* stream, const std::string& utf8) {
    WriteConsoleText(stream, utf8 + "\n");
}

std::string ForConsole(const CString& text) {
    std::string out;
    const auto units = text.View();
    for (size_t i = 0; i < units.size(); ++i) {
        char32_t c = units[i];
        // Joins a surrogate pair into one code point and skips its second half: D83D DE00 gives
        // 0x10000 + 0xF400 + 0x200 = 0x1F600. Written one by one, the halves would not be valid
        // UTF-8.
        if (c >= 0xD800 && c < 0xDC00 && i + 1 < units.size() && units[i + 1] >= 0xDC00 &&
            units[i + 1] < 0xE000) {
            c = 0x10000 + ((c - 0xD800) << 10) + (units[++i] - 0xDC00);
        }
        if (c < 0x20 || (c >= 0x7F && c < 0xA0) || (c >= 0xD800 && c < 0xE000)) {
            char hex[8];
            std::snprintf(hex, sizeof hex, "\\x%02X", static_cast<unsigned>(c & 0xFF));
            out += c >= 0xD800 ? std::string("\\uFFFD") : std::string(hex);
        } else if (c < 0x80) {
            out += static_cast<char>(c);
        } else if (c < 0x800) {
            out += static_cast<char>(0xC0 | c >> 6);
            out += static_cast<char>(0x80 | (c & 0x3F));
        } else if (c < 0x10000) {
            out += static_cast<char>(0xE0 | c >> 12);
            out += static_cast<char>(0x80 | (c >> 6 & 0x3F));
            out += static_cast<char>(0x80 | (c & 0x3F));
        } else {
            out += static_cast<char>(0xF0 | c >> 18);
            out += static_cast<char>(0x80 | (c >> 12 & 0x3F));
            out += static_cast<char>(0x80 | (c >> 6 & 0x3F));
            out += static_cast<char>(0x80 | (c & 0x3F));
        }
    }
    return out;
}

std::string JsonString(const std::string& utf8) {
    std::string out = "\"";
    auto escape = [&](unsigned unit) {
        char text[16];
        std::snprintf(text, sizeof text, "\\u%04x", unit & 0xFFFF);
        out += text;
    };
    for (size_t i = 0; i < utf8.size();) {
        const auto c = static_cast<unsigned char>(utf8[i]);
        if (c < 0x80) {
            if (c == '"' || c == '\\') {
                out += '\\';
                out += static_cast<char>(c);
            } else if (c < 0x20) {
                escape(c);
            } else {
                out += static_cast<char>(c);
            }
            ++i;
            continue;
        }
        // ForConsole's UTF-8 is well formed: a lead byte tells the length.
        const int length = c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : 2;
        char32_t code = c & (0x3F >> (length - 1));
        for (int k = 1; k < length && i + static_cast<size_t>(k) < utf8.size(); ++k) {
            code =
                code << 6 | (static_cast<unsigned char>(utf8[i + static_cast<size_t>(k)]) & 0x3F);
        }
        i += static_cast<size_t>(length);
        if (code >= 0x10000) {
            escape(0xD800 + ((code - 0x10000) >> 10));
            escape(0xDC00 + ((code - 0x10000) & 0x3FF));
        } else {
            escape(code);
        }
    }
    return out + "\"";
}

std::string Hex(const BYTE* bytes, int length, const char* separator) {
    std::string out;
    for (int i = 0; i < length; ++i) {
        char pair[4];
        std::snprintf(pair, sizeof pair, "%02x", bytes[i]);
        if (i > 0) {
            out += separator;
        }
        out += pair;
    }
    return out;
}

std::string Timestamp() {
    return Timestamp(std::chrono::duration_cast<std::chrono::microseconds>(
                         std::chrono::system_clock::now().time_since_epoch())
                         .count());
}

// For -1 microsecond the division gives 0 and a rest of -1; the correction makes it second -1 and
// 999999, printed as .999. Milliseconds are cut off, not rounded, so they never reach 1000.
std::string Timestamp(std::int64_t micros) {
    // Whole seconds toward the past, so that a time before 1970 keeps its fraction right.
    std::int64_t seconds = micros / 1'000'000;
    std::int64_t rest = micros % 1'000'000;
    if (rest < 0) {
        rest += 1'000'000;
        --seconds;
    }
    const auto time = static_cast<std::time_t>(seconds);
    std::tm parts{};
#ifdef _WIN32
    const bool known = localtime_s(&parts, &time) == 0;
#else
    const bool known = localtime_r(&time, &parts) != nullptr;
#endif
    // Stays in place when the system cannot convert the time, so the line keeps its shape and the
    // milliseconds still follow.
    char text[40] = "----------T--:--:--";
    if (known) {
        std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%S", &parts);
    }
    char result[48];
    std::snprintf(result, sizeof result, "%s.%03d", text, static_cast<int>(rest / 1000));
    return result;
}

// Has to run before the first output, since setvbuf may only be used on a stream that nothing has
// been written to. If fstat fails, the output counts as being read along.
void FlushLinesWhenRead() {
    struct stat status {};
    const bool file = fstat(fileno(stdout), &status) == 0 && (status.st_mode & S_IFMT) == S_IFREG;
    if (!file) {
        // Windows' C library has no line buffering: no buffering is the nearest.
#ifdef _WIN32
        std::setvbuf(stdout, nullptr, _IONBF, 0);
#else
        std::setvbuf(stdout, nullptr, _IOLBF, 0);
#endif
    }
}

namespace {
std::atomic<bool> g_stop{false};

// Storing to the atomic flag is all the handler does, because little else is allowed inside a
// signal handler; the work of stopping is left to code that polls StopFlag.
void OnSignal(int) {
    g_stop = true;
}
} // namespace

void CatchStopSignals() {
    std::signal(SIGINT, OnSignal);
    std::signal(SIGTERM, OnSignal);
}

const std::atomic<bool>& StopFlag() {
    return g_stop;
}

void StartSockets() {
    // The static makes the start happen once, even with several threads calling. A failed start is
    // remembered too, so every later call throws again instead of retrying.
    static const bool started = [] {
        ws::WSADATA data;
        return ws::WSAStartup(MAKEWORD(2, 2), &data) == 0;
    }();
    if (!started) {
        throw Failure("the socket interface did not start");
    }
}

} // namespace cli

namespace cli {

int ParseOptions(int argc, char** argv, std::initializer_list<Option> options, const char* usage,
                 const std::function<void(int letter, const char* value)>& take) {
    return tools::ParseOptions(argc, argv, "pelko-cli", options, usage, take);
}

// Picks the member that belongs to the letter. An unknown letter changes nothing and returns
// false, so a command can tell its own options apart.
bool PrintFormat::Take(int letter) {
    bool* flag = letter == kHex.letter          ? &hex
                 : letter == kJson.letter       ? &json
                 : letter == kTimestamps.letter ? &timestamps
                                                : nullptr;
    if (flag != nullptr) {
        *flag = true;
    }
    return flag != nullptr;
}

} // namespace cli
