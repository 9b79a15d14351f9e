// pelko-cli send: one line to a device, as the window's Send button sends it.
#include "codec/EscapeCodec.h"
#include "platform/Pacer.h"
#include "platform/WinSock.h"
#include "tools/cli/Cli.h"
#include "transport/Protocol.h"
#include "transport/TerminalDatagram.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <string>
#include <thread>
#include <vector>

namespace cli {
namespace {

// Turns text into terminal datagrams, a header followed by the unescaped payload, and sends them
// from a bound socket. Without --every, Send does it all on the calling thread and then waits for
// answers if asked to. With --every, a second thread sends on the pacer's deadlines while the
// calling thread prints the answers arriving at the same socket. The two threads share only the
// line to send, which neither changes, the socket and a tally; the tally's done flag must be seen
// before its failure text is read.
const char kUsage[] =
    "usage: pelko-cli send ADDRESS[:PORT] TEXT... [options]\n"
    "Sends TEXT (its words joined by spaces) to a device in one terminal datagram, as the\n"
    "window's Send button does: \\n \\r \\t and \\\\ become LF, CR, TAB and a backslash, and the\n"
    "text goes out in the system's code page, at most 255 bytes. PORT is 3860 when not given.\n"
    "ADDRESS may be a broadcast address, which reaches every device on that network.\n"
    "With TEXT -, every line of standard input goes out as a datagram of its own.\n"
    "\n"
    "  --every MS       send TEXT again every MS milliseconds (from 1), on a steady clock,\n"
    "                   until Ctrl+C; with TEXT -, one line of standard input every MS\n"
    "                   milliseconds, until its end. A summary goes to standard error\n"
    "  --times N        with --every, stop after N sends (0: until stopped)\n"
    "  --id N           the identifier in the header (default 0)\n"
    "  --local-port N   the reply port named in the header, where answers are awaited\n"
    "                   (default: one the system chooses)\n"
    "  --await SECONDS  print the answers that arrive at the reply port for this long (0: only\n"
    "                   those there already, without waiting); with --every, answers are\n"
    "                   printed as they come, and SECONDS count from the last send\n"
    "  --count N        with --await, stop after N answers (with --every: stop sending too)\n"
    "  --hex, --json, --timestamps   print answers as pelko-cli listen does\n"
    "  --help           show this text\n"
    "\n"
    "Exit status: 0 sent (and with --await, an answer came), 1 no answer came, 2 not sent.\n";

// The payload of a line, or a Failure when it cannot be sent.
const BYTE* Payload(const std::string& line, ConsoleSource source, int& length) {
    // The text is converted from the encoding of its source before the escapes are resolved, and a
    // null result is taken as a line too long. The pointer is not freed here; SendLine copies the
    // bytes out at once.
    const BYTE* payload = UnescapeForSend(FromConsole(line, source), &length);
    if (payload == nullptr) {
        throw Failure("this line is too long to send: one message holds at most 255 bytes");
    }
    return payload;
}

// Builds the frame on the stack, so both threads could call it. The copy has no check of its own:
// it relies on Payload refusing what is over 255 bytes and on the frame having room for that much
// after the header. An error of sendto becomes a Failure.
void SendLine(SOCKET s, const Target& to, std::uint32_t id, int replyPort, const std::string& line,
              ConsoleSource source) {
    int length = 0;
    const BYTE* payload = Payload(line, source, length);
    BYTE frame[MAX_TERMINAL_DATAGRAM];
    WriteTerminalHeader(frame, id, replyPort);
    std::memcpy(frame + TERMINAL_HEADER_SIZE, payload, static_cast<size_t>(length));
    ws::sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = ws::htonl(to.address);
    address.sin_port = ws::htons(static_cast<ws::u_short>(to.port));
    if (ws::sendto(s, reinterpret_cast<const char*>(frame), TERMINAL_HEADER_SIZE + length, 0,
                   reinterpret_cast<const ws::sockaddr*>(&address),
                   sizeof address) == SOCKET_ERROR) {
        throw Failure("cannot send to " + Dotted(to.address) + ":" + std::to_string(to.port) +
                      ": " + SocketError());
    }
}

// The next line of standard input, without the CR of a CR LF line end; false at its end.
bool ReadInputLine(std::string& line) {
    // A last line without a line end is still returned, and an empty line is a line, not the end.
    if (!std::getline(std::cin, line)) {
        return false;
    }
    if (!line.empty() && line.back() == '\r') {
        line.pop_back();
    }
    return true;
}

// What the sending thread needs for each datagram. The thread holds it by reference, so it must
// live until that thread is joined or the process ends.
struct Line {
    SOCKET socket;
    Target to;
    std::uint32_t id;
    int replyPort;
    std::string text; // "-": the lines of standard input
};

// Shared by the sending and the printing thread. The sender writes sent, late, failure and done;
// the printer writes enough. The counters are atomic because the summary may read them while the
// sender still runs. The failure text is a plain string, so it is written before done is set and
// read only once done was seen.
struct Tally {
    std::atomic<long long> sent{0};
    std::atomic<long long> late{0};
    std::atomic<bool> done{false};
    std::atomic<bool> enough{false}; // the answers asked for came
    std::string failure;
};

// Sends on deadlines start + k * interval, so that a late send never delays the ones after it.
// A send is late when it goes out more than the interval, or 5 ms, after its deadline.
void SendOnPace(const Line& line, std::chrono::milliseconds every, long long times, Tally& tally) {
    try {
        CPacer pace(every, CPacer::Clock::now());
        // With --every 2 a send is late after 2 ms, with --every 1000 after 5 ms.
        const auto lateAfter =
            std::min<CPacer::Clock::duration>(every, std::chrono::milliseconds(5));
        const bool fromInput = line.text == "-";
        std::string text = line.text;
        const auto stopped = [&] { return StopFlag().load() || tally.enough.load(); };
        // Step 0 is due at the start, so the first send does not wait an interval. With times 0
        // the loop ends only by a stop, enough answers, the end of the input or a Failure.
        for (long long k = 0; times == 0 || k < times; ++k) {
            // Read before the wait, so that the line is at hand when its deadline comes. Input
            // that arrives slower than the pace makes its sends late.
            if (fromInput && !ReadInputLine(text)) {
                break;
            }
            // A line already read is dropped when the stop comes here.
            if (!pace.WaitFor(k, stopped)) {
                break;
            }
            SendLine(line.socket, line.to, line.id, line.replyPort, text,
                     fromInput ? ConsoleSource::StandardInput : ConsoleSource::Arguments);
            if (CPacer::Clock::now() - pace.Deadline(k) > lateAfter) {
                ++tally.late;
            }
            // Reached only when the send went through, so a failed one is not counted.
            ++tally.sent;
        }
    } catch (const Failure& failure) {
        // An exception leaving a thread's function would end the whole process; the text is handed
        // over for the printing thread to report.
        tally.failure = failure.what();
    }
    // Set last, after a Failure too: the printing thread waits for it and then reads the failure
    // text.
    tally.done = true;
}

// --every: a thread of its own sends on the pace while this one prints the answers as they
// come, until the sends are done (and the wait for answers after them), or Ctrl+C.
int SendRepeatedly(const Line& line, std::chrono::milliseconds every, long long times,
                   double awaitSeconds, long long count, const PrintFormat& format) {
    // A fixed text that is too long fails here, before the thread exists. Lines of standard input
    // can only be checked as they are read.
    if (line.text != "-") {
        int length = 0;
        Payload(line.text, ConsoleSource::Arguments, length);
    }
    CatchStopSignals();
    Tally tally;
    // Passed by reference wrappers because std::thread copies its arguments, and a Tally with its
    // atomics cannot be copied.
    std::thread sender(SendOnPace, std::cref(line), every, times, std::ref(tally));
    const bool awaiting = awaitSeconds != kNoLimit;
    long long answered = 0;
    // The answers still to come: with a count of 5 and 3 answered it gives 2. 0 stands for no
    // limit.
    const auto wanted = [&] { return count == 0 ? 0 : count - answered; };
    while (!tally.done && !StopFlag()) {
        if (awaiting) {
            // Listens in slices of 50 ms, so that the end of sending or a stop is noticed soon.
            answered += PrintArrivals(line.socket, 0.05, wanted(), format);
            if (count > 0 && answered >= count) {
                // Seen by the sender in its wait for the next deadline, which then ends the sends.
                tally.enough = true;
            }
        } else {
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
    }
    // A reader blocked on standard input cannot be woken: the summary is all that is left.
    for (int i = 0; i < 20 && !tally.done; ++i) {
        // After a stop the sender gets up to 200 ms (20 times 10) to notice it; when it is done
        // already, this loop does not run.
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    // Taken once, because done may still change: joining, reading the failure and the way out must
    // all go by the same answer.
    const bool finished = tally.done;
    if (finished) {
        sender.join();
    } else {
        // Destroying a thread that is neither joined nor detached would end the process by
        // std::terminate.
        sender.detach();
    }
    // The check against count matters beyond saving time: with all answers in, wanted() would give
    // 0 and ask for answers without limit.
    if (finished && tally.failure.empty() && awaiting && !StopFlag() &&
        (count == 0 || answered < count)) {
        answered += PrintArrivals(line.socket, awaitSeconds, wanted(), format);
    }
    std::fflush(stdout);
    std::string summary = std::to_string(tally.sent.load()) + " sent, ";
    summary += awaiting ? std::to_string(answered) + " answered, " : std::string();
    summary += std::to_string(tally.late.load()) + " late";
    summary += awaiting ? "" : " (answers not awaited)";
    std::fprintf(stderr, "pelko-cli send: %s\n", summary.c_str());
    int status = awaiting && answered == 0 ? kNothing : kDone;
    // A failure outranks the answers, even when some came.
    if (finished && !tally.failure.empty()) {
        std::fprintf(stderr, "pelko-cli send: %s\n", tally.failure.c_str());
        status = kFailed;
    }
    if (!finished) {
        std::fflush(stderr);
        // The detached thread still refers to tally and line, so this function must not return and
        // destroy them. _Exit does not promise to flush the streams, hence both are flushed before
        // it.
        std::_Exit(status);
    }
    return status;
}

} // namespace

int Send(int argc, char** argv) {
    std::uint32_t id = 0;
    int localPort = 0;
    double awaitSeconds = kNoLimit;
    long long count = 0;
    long long every = 0;
    // -1 means not given, since 0 is a value of its own: send until stopped. For every and count 0
    // can mean not given, as their options start at 1.
    long long times = -1;
    PrintFormat format;
    // Options may follow the text; "--" ends them, for a text that begins with a dash.
    const int first =
        ParseOptions(argc, argv,
                     {{"id", true, 'i'},
                      {"local-port", true, 'l'},
                      {"await", true, 'a'},
                      {"count", true, 'c'},
                      {"every", true, 'e'},
                      {"times", true, 'n'},
                      PrintFormat::kHex,
                      PrintFormat::kJson,
                      PrintFormat::kTimestamps},
                     kUsage, [&](int letter, const char* value) {
                         if (letter == 'i') {
                             // The upper bound is the largest value 32 bits hold, so the cast
                             // loses nothing.
                             id =
                                 static_cast<std::uint32_t>(Number(value, "--id", 0, 4294967295LL));
                         } else if (letter == 'l') {
                             localPort = static_cast<int>(Number(value, "--local-port", 1, 65535));
                         } else if (letter == 'a') {
                             awaitSeconds = Seconds(value, "--await");
                         } else if (letter == 'c') {
                             count = Number(value, "--count", 1, 1'000'000'000);
                         } else if (letter == 'e') {
                             // The longest interval, 86,400,000 ms, is 24 hours.
                             every = Number(value, "--every", 1, 86'400'000);
                         } else if (letter == 'n') {
                             times = Number(value, "--times", 0, 1'000'000'000);
                         } else {
                             format.Take(letter);
                         }
                     });
    if (first < 0) {
        return kDone;
    }
    if (argc - first < 2) {
        throw Failure("needs ADDRESS[:PORT] and TEXT (see --help)");
    }
    if (count > 0 && awaitSeconds == kNoLimit) {
        throw Failure("--count goes with --await");
    }
    if (times >= 0 && every == 0) {
        throw Failure("--times goes with --every");
    }
    const Target target = ParseTarget(argv[first]);
    std::string text;
    for (int i = first + 1; i < argc; ++i) {
        // The arguments "set" and "5" become "set 5"; spaces within a quoted argument stay. Only a
        // text that is "-" alone means standard input.
        text += (i > first + 1 ? " " : "") + std::string(argv[i]);
    }

    const SOCKET s = BindUdp(localPort);
    // As the window's link: a device may be addressed through a broadcast address.
    const int allow = 1;
    // Without this option, sendto refuses a broadcast address.
    ws::setsockopt(s, SOL_SOCKET, SO_BROADCAST, reinterpret_cast<const char*>(&allow),
                   sizeof allow);
    FlushLinesWhenRead();
    if (every > 0) {
        // The Line built in the call lives until the call returns, which covers the sending
        // thread's use of it. A times of -1 becomes 0, no limit.
        const int status =
            SendRepeatedly({s, target, id, localPort, text}, std::chrono::milliseconds(every),
                           std::max(times, 0LL), awaitSeconds, count, format);
        ws::closesocket(s);
        return status;
    }
    if (text == "-") {
        // Lines go out as fast as they are read; the first Failure ends the command with the rest
        // unsent.
        for (std::string line; ReadInputLine(line);) {
            SendLine(s, target, id, localPort, line, ConsoleSource::StandardInput);
        }
    } else {
        SendLine(s, target, id, localPort, text, ConsoleSource::Arguments);
    }
    int status = kDone;
    // Answers are printed only after the last line went out; those that came earlier wait in the
    // socket until then.
    if (awaitSeconds != kNoLimit && PrintArrivals(s, awaitSeconds, count, format) == 0) {
        status = kNothing;
    }
    ws::closesocket(s);
    return status;
}

} // namespace cli
