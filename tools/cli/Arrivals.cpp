// Receiving terminal datagrams for listen and for send --await, and printing them.
#include "codec/EscapeCodec.h"
#include "log/CaptureWriter.h"
#include "platform/WinSock.h"
#include "tools/cli/Cli.h"
#include "transport/TerminalDatagram.h"

#include <algorithm>
#include <charconv>
#include <chrono>
#include <cstdio>
#include <string>

namespace cli {

namespace {

// The payload as the log shows it, for the terminal (ForConsole's rules); ASCII, nearly every
// device's text, straight from the bytes.
void AppendConsoleText(std::string& out, const BYTE* payload, int length) {
    // One byte from 0x80 up sends the whole payload through the log's own conversion. The loop
    // below must give the same text as that path for ASCII, so a change to the log's escapes has
    // to be made here too. For example, the bytes 41 00 09 5C 1B come out as A\t\\\x1B.
    if (!std::all_of(payload, payload + length, [](BYTE b) { return b < 0x80; })) {
        out += ForConsole(EscapeForDisplay(payload, length));
        return;
    }
    static constexpr char kDigits[] = "0123456789ABCDEF";
    for (int i = 0; i < length; ++i) {
        // A run of plain characters in one go.
        int plain = i;
        while (plain < length && payload[plain] >= 0x20 && payload[plain] < 0x7F &&
               payload[plain] != '\\') {
            ++plain;
        }
        if (plain > i) {
            out.append(reinterpret_cast<const char*>(payload + i),
                       static_cast<std::size_t>(plain - i));
            i = plain;
            // The run reached the end of the payload, so there is no byte left to read below.
            if (i == length) {
                break;
            }
        }
        const BYTE b = payload[i];
        switch (b) {
        case 0:
            break; // the log drops zero bytes
        case '\t':
            out += "\\t";
            break;
        case '\n':
            out += "\\n";
            break;
        case '\r':
            out += "\\r";
            break;
        case '\\':
            out += "\\\\";
            break;
        default:
            if (b < 0x20 || b == 0x7F) {
                // Four characters without a terminating zero, hence the append with an explicit
                // size. Byte 0x1B gives \x1B.
                const char escape[] = {'\\', 'x', kDigits[b >> 4], kDigits[b & 0xF]};
                out.append(escape, sizeof escape);
            } else {
                out += static_cast<char>(b);
            }
        }
    }
}

} // namespace

// Prints one message as a plain line, a line with hex bytes, or a JSON object. The plain case has
// its own fast path, so a change to the line's layout must be made in both places.
void PrintMessage(const Message& message, const PrintFormat& format) {
    // A datagram shorter than the header (in a capture) has what it has.
    const int header = std::min(message.length, TERMINAL_HEADER_SIZE);
    // The id and reply port are read only from a complete header; for a shorter datagram both are
    // shown as 0 and the payload is empty.
    const bool whole = header == TERMINAL_HEADER_SIZE;
    const BYTE* d = message.datagram;
    const BYTE* payload = d + header;
    const int length = message.length - header;
    if (!format.json && !format.hex) {
        // The common line, built in one buffer: a long capture is read at millions a second.
        static std::string line;
        line.clear();
        if (format.timestamps) {
            line += message.time;
            line += ' ';
        }
        if (message.sent) {
            line += "sent to ";
        }
        line += message.peer;
        const auto number = [](std::string& out, unsigned long value) {
            // Room for the 20 digits of the largest 64-bit value, so to_chars cannot run out of
            // space.
            char digits[24];
            const auto end = std::to_chars(digits, digits + sizeof digits, value).ptr;
            out.append(digits, end);
        };
        line += ':';
        number(line, static_cast<unsigned long>(message.port));
        line += " id ";
        number(line, whole ? TerminalId(d) : 0);
        line += " reply ";
        number(line, static_cast<unsigned long>(whole ? TerminalReplyPort(d) : 0));
        line += ": ";
        AppendConsoleText(line, payload, length);
        line += '\n';
        WriteConsoleText(stdout, line);
        return;
    }
    std::string text;
    AppendConsoleText(text, payload, length);
    const std::string id = std::to_string(whole ? TerminalId(d) : 0);
    const std::string reply = std::to_string(whole ? TerminalReplyPort(d) : 0);
    std::string line;
    if (format.json) {
        line = "{";
        if (format.timestamps) {
            line += "\"time\":" + JsonString(message.time) + ",";
        }
        line += (message.sent ? "\"to\":" : "\"from\":") + JsonString(message.peer) +
                ",\"port\":" + std::to_string(message.port);
        line += ",\"id\":" + id + ",\"reply_port\":" + reply;
        // This is the display form, not the raw payload: a tab byte appears as a backslash and a
        // t, and zero bytes may be missing. The hex field gives the exact bytes.
        line += ",\"text\":" + JsonString(text);
        if (format.hex) {
            line += ",\"hex\":" + JsonString(Hex(payload, length, ""));
        }
        line += "}";
    } else {
        if (format.timestamps) {
            line = message.time + " ";
        }
        line += (message.sent ? "sent to " : "") + message.peer + ":" +
                std::to_string(message.port) + " id " + id + " reply " + reply + ": " +
                (format.hex ? Hex(payload, length, " ") : text);
    }
    PrintLine(stdout, line);
}

// Opens a non-blocking UDP socket on all local addresses, which the caller must close. A port of 0
// lets the system choose one, and the port actually bound is written back through the reference.
SOCKET BindUdp(int& port) {
    StartSockets();
    const SOCKET s = ws::socket(AF_INET, SOCK_DGRAM, IPPROTO_UDP);
    if (s == INVALID_SOCKET) {
        throw Failure("no socket: " + SocketError());
    }
    // Room for bursts while the output catches up.
    const int buffer = 4 << 20;
    ws::setsockopt(s, SOL_SOCKET, SO_RCVBUF, reinterpret_cast<const char*>(&buffer), sizeof buffer);
    ws::sockaddr_in local{};
    local.sin_family = AF_INET;
    local.sin_port = ws::htons(static_cast<ws::u_short>(port));
    if (ws::bind(s, reinterpret_cast<const ws::sockaddr*>(&local), sizeof local) != 0) {
        // Read before closesocket, which may replace the last error.
        const std::string why = SocketError();
        ws::closesocket(s);
        throw Failure("cannot listen on UDP port " + std::to_string(port) + ": " + why);
    }
    int length = sizeof local;
    ws::getsockname(s, reinterpret_cast<ws::sockaddr*>(&local), &length);
    port = ws::ntohs(local.sin_port);
    // PrintArrivals reads until recvfrom reports that nothing waits. On a blocking socket that
    // last read would hang, and neither a stop nor the deadline would be noticed.
    ws::u_long on = 1;
    ws::ioctlsocket(s, FIONBIO, &on);
    return s;
}

long long PrintArrivals(SOCKET s, double seconds, long long count, const PrintFormat& format) {
    return PrintArrivals(s, seconds, count, format, Capture{});
}

// Alternates between a short wait and reading all that has come, until a stop, the deadline or the
// count. A count of 0 means no limit. Returns how many terminal datagrams were taken, including
// those that capture.quiet kept off the screen. Throws Failure when the capture file cannot be
// written.
long long PrintArrivals(SOCKET s, double seconds, long long count, const PrintFormat& format,
                        const Capture& capture) {
    CatchStopSignals();
    const auto end = std::chrono::steady_clock::now() +
                     std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                         std::chrono::duration<double>(seconds));
    long long printed = 0;
    BYTE buffer[MAX_TERMINAL_DATAGRAM];
    pelko_log::LogRecord record;
    record.localPort = static_cast<std::uint16_t>(capture.localPort);
    auto synced = std::chrono::steady_clock::now();
    // The end time counts only when this is true; with kNoLimit it is not looked at.
    const bool limited = seconds != kNoLimit;
    while (!StopFlag() && (count == 0 || printed < count)) {
        // Short waits, so that a stop is noticed soon; a deadline gets one last look at what
        // is there, however short the time it gave.
        long wait = 100000;
        if (limited) {
            const auto left = std::chrono::duration_cast<std::chrono::microseconds>(
                                  end - std::chrono::steady_clock::now())
                                  .count();
            // Never negative and never above 100 ms: 250000 microseconds left gives 100000, and a
            // deadline already passed gives 0, which makes select a mere poll.
            wait = static_cast<long>(std::clamp<long long>(left, 0, wait));
        }
        ws::fd_set readable{};
        readable.fd_count = 1;
        readable.fd_array[0] = s;
        ws::timeval timeout{0, wait};
        const bool ready = ws::select(1, &readable, nullptr, nullptr, &timeout) > 0;
        // Taken after the wait but before the reading, so a round that begins past the deadline is
        // the last one. With 0 seconds, what is already queued is still read once.
        const bool last = limited && std::chrono::steady_clock::now() >= end;
        if (!ready) {
            if (last) {
                break;
            }
            continue;
        }
        // Everything that waits, before the next wait.
        while (count == 0 || printed < count) {
            ws::sockaddr_in from{};
            int fromLength = sizeof from;
            const int n = ws::recvfrom(s, reinterpret_cast<char*>(buffer), sizeof buffer, 0,
                                       reinterpret_cast<ws::sockaddr*>(&from), &fromLength);
            if (n == SOCKET_ERROR) {
                // Winsock reports a datagram larger than the buffer this way and drops it; others
                // may wait behind it, so reading goes on. Another error, normally that nothing
                // waits, ends the round.
                if (ws::WSAGetLastError() == WSAEMSGSIZE) {
                    continue;
                }
                break;
            }
            // Foreign datagrams are skipped before the counter, so they do not use up the count.
            if (!IsTerminalDatagram(buffer, n)) {
                continue;
            }
            if (capture.file != nullptr) {
                record.timeMicros = std::chrono::duration_cast<std::chrono::microseconds>(
                                        std::chrono::system_clock::now().time_since_epoch())
                                        .count();
                // The record holds address and port in host order, hence the conversions.
                record.remoteAddress = ws::ntohl(from.sin_addr.s_addr);
                record.remotePort = ws::ntohs(from.sin_port);
                record.datagram.assign(buffer, buffer + n);
                if (!capture.file->Append(record)) {
                    throw Failure(capture.file->Error());
                }
            }
            if (!capture.quiet) {
                PrintMessage({buffer, n, Dotted(ws::ntohl(from.sin_addr.s_addr)),
                              ws::ntohs(from.sin_port), false,
                              format.timestamps ? Timestamp() : std::string()},
                             format);
            }
            ++printed;
        }
        // What came is in the file before the next wait; on the disk at least once a second.
        if (capture.file != nullptr) {
            const auto now = std::chrono::steady_clock::now();
            // Each round hands its data to Flush, but asks for the slower write to disk only when
            // a second has passed since the last one.
            const bool toDisk = now - synced >= std::chrono::seconds(1);
            if (!capture.file->Flush(toDisk)) {
                throw Failure(capture.file->Error());
            }
            if (toDisk) {
                synced = now;
            }
        }
        // Tested after the flush, so what the last round received is in the file too.
        if (last) {
            break;
        }
    }
    std::fflush(stdout);
    return printed;
}

} // namespace cli
