// pelko-cli replay: the terminal datagrams of a capture sent again, each at its original offset
// from the first, on the steady clock send --every paces by.
#include "log/CaptureReader.h"
#include "platform/NetworkInterfaces.h"
#include "platform/Pacer.h"
#include "platform/WinSock.h"
#include "tools/cli/Cli.h"
#include "transport/TerminalDatagram.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>

namespace cli {
namespace {

// Reads a capture message by message and sends each chosen datagram again through one UDP socket,
// at a time worked out from its capture time and the speed. Options, file and socket are settled
// first, and a Failure there leaves the command at once. In the sending loop the answers are
// printed in the gaps between sends, on the same thread and socket. A Failure inside the loop is
// kept as text instead, so that the socket is still closed and the summary still printed before
// the exit status is chosen.
const char kUsage[] =
    "usage: pelko-cli replay FILE --to ADDRESS[:PORT] [--speed X] [--sent | --received]\n"
    "                        [--local-port N] [--await SECONDS] [--hex] [--json] [--timestamps]\n"
    "Sends the terminal datagrams of a capture (any file pelko-cli read reads) again, each whole\n"
    "as it was captured, to ADDRESS (PORT 3860 when not given), each at its original offset from\n"
    "the first on a steady clock: a late one never delays those after it. A summary goes to\n"
    "standard error: sent, late (over 5 ms, or the gap before it, after its time), answered.\n"
    "Ctrl+C stops it.\n"
    "\n"
    "  --to ADDRESS[:PORT]  where they go\n"
    "  --speed X            X times as fast (default 1); 0: as fast as they can go\n"
    "  --sent               only the messages the capture has as sent\n"
    "  --received           only those it has as received\n"
    "  --local-port N       the port they go from (default: with --await, the reply port the\n"
    "                       first datagram names, where a device answers; else one the\n"
    "                       system chooses)\n"
    "  --await SECONDS      print the answers as they come, and for SECONDS after the last send\n"
    "  --hex, --json, --timestamps   print answers as pelko-cli listen does\n"
    "  --help               show this text\n"
    "\n"
    "Exit status: 0 sent (and with --await, an answer came), 1 no answer came, 2 not sent.\n";

constexpr auto kMostLate = std::chrono::milliseconds(5);
// The time before a send that answers are no longer waited for in.
constexpr auto kAnswerMargin = std::chrono::milliseconds(2);

// Sends a datagram; a full send buffer is waited out (as fast as possible fills it).
void SendDatagram(SOCKET s, const ws::sockaddr_in& to, const std::vector<std::uint8_t>& datagram) {
    // Comes round again only after a full buffer; a sent datagram returns, and other errors leave
    // by the throw.
    for (;;) {
        if (ws::sendto(s, reinterpret_cast<const char*>(datagram.data()),
                       static_cast<int>(datagram.size()), 0,
                       reinterpret_cast<const ws::sockaddr*>(&to), sizeof to) != SOCKET_ERROR) {
            return;
        }
        // A stop asked for while the buffer is full leaves by the Failure too, or a buffer that
        // never drains would hold Ctrl+C off.
        if (ws::WSAGetLastError() != WSAEWOULDBLOCK || StopFlag()) {
            throw Failure("cannot send to " + Dotted(ws::ntohl(to.sin_addr.s_addr)) + ":" +
                          std::to_string(ws::ntohs(to.sin_port)) + ": " + SocketError());
        }
        // Waits at most 10 ms (10000 microseconds) for room, so the stop flag is looked at again
        // soon. The result of select is not needed: sendto is tried again either way and tells
        // what is wrong.
        ws::fd_set writable{};
        writable.fd_count = 1;
        writable.fd_array[0] = s;
        ws::timeval timeout{0, 10000};
        ws::select(1, nullptr, &writable, nullptr, &timeout);
    }
}

} // namespace

int Replay(int argc, char** argv) {
    std::string target;
    double speed = 1;
    // Holds the option letter itself; 0 lets both directions through.
    int direction = 0; // 'S' sent only, 'R' received only
    // 0 means not given, as the option takes 1 to 65535 only.
    int localPort = 0;
    // kNoLimit stands for no --await at all, since 0 seconds is a wait one can ask for.
    double awaitSeconds = kNoLimit;
    PrintFormat format;
    const int first =
        ParseOptions(argc, argv,
                     {{"to", true, 'o'},
                      {"speed", true, 'v'},
                      {"sent", false, 'S'},
                      {"received", false, 'R'},
                      {"local-port", true, 'l'},
                      {"await", true, 'a'},
                      PrintFormat::kHex,
                      PrintFormat::kJson,
                      PrintFormat::kTimestamps},
                     kUsage, [&](int letter, const char* value) {
                         if (letter == 'o') {
                             target = value;
                         } else if (letter == 'v') {
                             // Seconds serves here to parse a decimal number; the speed is a
                             // factor, not a time.
                             speed = Seconds(value, "--speed");
                         } else if (letter == 'S' || letter == 'R') {
                             // The same option given twice is accepted; only the opposite one
                             // fails.
                             if (direction != 0 && direction != letter) {
                                 throw Failure("--sent and --received exclude each other");
                             }
                             direction = letter;
                         } else if (letter == 'l') {
                             localPort = static_cast<int>(Number(value, "--local-port", 1, 65535));
                         } else if (letter == 'a') {
                             awaitSeconds = Seconds(value, "--await");
                         } else {
                             format.Take(letter);
                         }
                     });
    if (first < 0) {
        return kDone;
    }
    if (first >= argc) {
        throw Failure("no capture file given (see --help)");
    }
    NoOperands(argc, argv, first + 1);
    if (target.empty()) {
        throw Failure("no --to ADDRESS given (see --help)");
    }
    const Target to = ParseTarget(target);
    pelko_log::CaptureReader reader;
    reader.SetLocalAddresses(HostIpv4Addresses());
    const std::string file = argv[first];
    // Opened before the socket is bound, so a file that cannot be read ends the command with
    // nothing sent.
    if (!reader.Open(std::filesystem::u8path(file))) {
        throw Failure(file + ": " + reader.Error());
    }
    // The messages --sent or --received chose.
    const auto chosen = [direction](const pelko_log::LogRecord& record) {
        // For 'R' the right side is false, so a record passes when it is not outgoing; for 'S' it
        // must be outgoing.
        return direction == 0 || record.outgoing == (direction == 'S');
    };
    const bool awaiting = awaitSeconds != kNoLimit;
    // Looks ahead with a reader of its own, so that the outer one still stands at the beginning
    // for the sending loop. A port given by --local-port is left as it is.
    if (awaiting && localPort == 0) {
        // Devices answer at the reply port a datagram names: there the answers are heard.
        pelko_log::CaptureReader first;
        pelko_log::LogRecord record;
        if (first.Open(std::filesystem::u8path(file))) {
            while (first.Next(record) == pelko_log::CaptureReader::Step::Message) {
                if (!chosen(record)) {
                    continue;
                }
                // The reply port is read out of the header, so a shorter datagram must not be
                // asked for it; localPort then stays 0.
                if (record.datagram.size() >= TERMINAL_HEADER_SIZE) {
                    localPort = TerminalReplyPort(record.datagram.data());
                }
                // Only one message is looked at, even when it was too short to name a port.
                break;
            }
        }
    }
    const SOCKET s = BindUdp(localPort);
    ws::sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = ws::htonl(to.address);
    address.sin_port = ws::htons(static_cast<ws::u_short>(to.port));
    CatchStopSignals();
    FlushLinesWhenRead();

    long long sent = 0;
    long long late = 0;
    long long answered = 0;
    // The reason for exit status 2; empty while all is well.
    std::string failure;
    // Offsets in microseconds from the first message's time, divided by the speed.
    CPacer pace(std::chrono::microseconds(1), CPacer::Clock::now());
    const auto stopped = [] { return StopFlag().load(); };
    pelko_log::LogRecord record;
    std::int64_t firstTime = 0;
    long long previousDue = 0;
    // Tells the first chosen message apart, since a capture time of 0 could not.
    bool any = false;
    using Step = pelko_log::CaptureReader::Step;
    // Needed when a stop comes before the first read: the checks after the loop then see neither
    // CutOff nor Broken.
    Step step = Step::End;
    try {
        while (!StopFlag() && (step = reader.Next(record)) == Step::Message) {
            if (!chosen(record)) {
                continue;
            }
            // Offsets count from the first message chosen, not the first in the file, so skipped
            // ones ahead of it cause no wait.
            if (!any) {
                firstTime = record.timeMicros;
                any = true;
            }
            // A time earlier than the first goes at once; one later, at its offset.
            const long long due =
                speed == 0 ? 0
                           : static_cast<long long>(static_cast<double>(std::max<std::int64_t>(
                                                        0, record.timeMicros - firstTime)) /
                                                    speed);
            // With speed 3, a message 3,000,000 microseconds after the first is due at 1,000,000;
            // the pacer's interval is 1 microsecond, so due serves as its step number. Speed 0 has
            // no deadlines: nothing waits and nothing counts as late.
            if (speed != 0) {
                // Answers are printed as they come while the next send waits; the pacer has the
                // last moments, to send on time.
                const auto deadline = pace.Deadline(due);
                // The time left is worked out anew each round. A send due in 100 ms gives about 98
                // ms to answers; one due within 2 ms gives none, and answers stay in the socket's
                // receive buffer until a wider gap or the last wait.
                while (awaiting && !StopFlag()) {
                    const auto left = deadline - CPacer::Clock::now() - kAnswerMargin;
                    if (left <= CPacer::Clock::duration::zero()) {
                        break;
                    }
                    answered +=
                        PrintArrivals(s, std::chrono::duration<double>(left).count(), 0, format);
                }
                // False means a stop came during the wait; the message just read is not sent.
                if (!pace.WaitFor(due, stopped)) {
                    break;
                }
            } else if (awaiting && (sent & 255) == 0) {
                // Without gaps to listen in, arrivals are collected before the first send and then
                // every 256 sends, with a wait of 0 so that sending goes on.
                answered += PrintArrivals(s, 0, 0, format);
            }
            SendDatagram(s, address, record.datagram);
            // The allowance is the gap before this message, held between 1 and 5 ms: a gap of 3 ms
            // allows 3, one of 40 ms allows 5, and the first message, with a gap of 0, allows 1. A
            // capture time that runs backwards also counts as a gap of 0.
            const auto gap = std::chrono::microseconds(std::max(0LL, due - previousDue));
            const auto lateAfter =
                std::clamp<std::chrono::microseconds>(gap, std::chrono::milliseconds(1), kMostLate);
            // Measured after the send, so time spent waiting for room in the send buffer counts as
            // well.
            if (speed != 0 && CPacer::Clock::now() - pace.Deadline(due) > lateAfter) {
                ++late;
            }
            previousDue = due;
            ++sent;
        }
    } catch (const Failure& error) {
        failure = error.what();
    }
    // A cut-off end is told but is no failure: the whole messages before it were sent, and the
    // exit status does not change. A broken one sets failure and so gives status 2.
    if (step == Step::CutOff) {
        std::fprintf(stderr,
                     "pelko-cli replay: %s: it ends within a record; the rest of it was "
                     "cut off\n",
                     file.c_str());
    } else if (step == Step::Broken) {
        failure = file + ": the rest cannot be read: " + reader.Error();
    }
    // The seconds count from the end of sending; a stop or a failure skips this wait.
    if (awaiting && !StopFlag() && failure.empty()) {
        answered += PrintArrivals(s, awaitSeconds, 0, format);
    }
    ws::closesocket(s);
    // Answers go out before the summary, which takes the other stream.
    std::fflush(stdout);
    std::string summary = std::to_string(sent) + " sent, ";
    summary += awaiting ? std::to_string(answered) + " answered, " : std::string();
    summary += std::to_string(late) + " late";
    std::fprintf(stderr, "pelko-cli replay: %s\n", summary.c_str());
    // Sending nothing is a failure unless the user stopped it; an earlier reason is not
    // overwritten.
    if (failure.empty() && sent == 0 && !StopFlag()) {
        failure = file + ": no terminal datagram to send";
    }
    if (!failure.empty()) {
        std::fprintf(stderr, "pelko-cli replay: %s\n", failure.c_str());
        return kFailed;
    }
    return awaiting && answered == 0 ? kNothing : kDone;
}

} // namespace cli
