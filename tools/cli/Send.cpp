// pelko-cli send: one line to a device, as the window's Send button sends it.
#include "codec/EscapeCodec.h"
#include "platform/WinSock.h"
#include "tools/cli/Cli.h"
#include "transport/Protocol.h"
#include "transport/TerminalDatagram.h"

#include <cstdio>
#include <cstring>
#include <iostream>
#include <string>
#include <vector>

namespace cli {
namespace {

const char kUsage[] =
    "usage: pelko-cli send ADDRESS[:PORT] TEXT... [options]\n"
    "Sends TEXT (its words joined by spaces) to a device in one terminal datagram, as the\n"
    "window's Send button does: \\n \\r \\t and \\\\ become LF, CR, TAB and a backslash, and the\n"
    "text goes out in the system's code page, at most 255 bytes. PORT is 3860 when not given.\n"
    "ADDRESS may be a broadcast address, which reaches every device on that network.\n"
    "With TEXT -, every line of standard input goes out as a datagram of its own.\n"
    "\n"
    "  --id N           the identifier in the header (default 0)\n"
    "  --local-port N   the reply port named in the header, where answers are awaited\n"
    "                   (default: one the system chooses)\n"
    "  --await SECONDS  print the answers that arrive at the reply port for this long (0: only\n"
    "                   those there already, without waiting)\n"
    "  --count N        with --await, stop after N answers\n"
    "  --hex, --json, --timestamps   print answers as pelko-cli listen does\n"
    "  --help           show this text\n"
    "\n"
    "Exit status: 0 sent (and with --await, an answer came), 1 no answer came, 2 not sent.\n";

struct Target {
    std::uint32_t address;
    int port;
};

Target ParseTarget(const std::string& text) {
    const size_t colon = text.rfind(':');
    Target target{0, DEVICE_PORT};
    if (colon != std::string::npos) {
        target.port = static_cast<int>(Number(text.c_str() + colon + 1, "PORT", 1, 65535));
    }
    target.address = Address(text.substr(0, colon));
    return target;
}

void SendLine(SOCKET s, const Target& to, std::uint32_t id, int replyPort, const std::string& line,
              ConsoleSource source) {
    int length = 0;
    const BYTE* payload = UnescapeForSend(FromConsole(line, source), &length);
    if (payload == nullptr) {
        throw Failure("this line is too long to send: one message holds at most 255 bytes");
    }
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

} // namespace

int Send(int argc, char** argv) {
    std::uint32_t id = 0;
    int localPort = 0;
    double awaitSeconds = kNoLimit;
    long long count = 0;
    PrintFormat format;
    // Options may follow the text; "--" ends them, for a text that begins with a dash.
    const int first =
        ParseOptions(argc, argv,
                     {{"id", true, 'i'},
                      {"local-port", true, 'l'},
                      {"await", true, 'a'},
                      {"count", true, 'c'},
                      PrintFormat::kHex,
                      PrintFormat::kJson,
                      PrintFormat::kTimestamps},
                     kUsage, [&](int letter, const char* value) {
                         if (letter == 'i') {
                             id =
                                 static_cast<std::uint32_t>(Number(value, "--id", 0, 4294967295LL));
                         } else if (letter == 'l') {
                             localPort = static_cast<int>(Number(value, "--local-port", 1, 65535));
                         } else if (letter == 'a') {
                             awaitSeconds = Seconds(value, "--await");
                         } else if (letter == 'c') {
                             count = Number(value, "--count", 1, 1'000'000'000);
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
    const Target target = ParseTarget(argv[first]);
    std::string text;
    for (int i = first + 1; i < argc; ++i) {
        text += (i > first + 1 ? " " : "") + std::string(argv[i]);
    }

    const SOCKET s = BindUdp(localPort);
    // As the window's link: a device may be addressed through a broadcast address.
    const int allow = 1;
    ws::setsockopt(s, SOL_SOCKET, SO_BROADCAST, reinterpret_cast<const char*>(&allow),
                   sizeof allow);
    FlushLinesWhenRead();
    if (text == "-") {
        for (std::string line; std::getline(std::cin, line);) {
            if (!line.empty() && line.back() == '\r') {
                line.pop_back();
            }
            SendLine(s, target, id, localPort, line, ConsoleSource::StandardInput);
        }
    } else {
        SendLine(s, target, id, localPort, text, ConsoleSource::Arguments);
    }
    int status = kDone;
    if (awaitSeconds != kNoLimit && PrintArrivals(s, awaitSeconds, count, format) == 0) {
        status = kNothing;
    }
    ws::closesocket(s);
    return status;
}

} // namespace cli
