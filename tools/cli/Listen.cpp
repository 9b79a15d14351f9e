// pelko-cli listen: every terminal datagram that arrives on a port, one line each.
#include "platform/WinSock.h"
#include "tools/cli/Cli.h"
#include "transport/Protocol.h"

#include <cstdio>
#include <string>

namespace cli {
namespace {

const char kUsage[] =
    "usage: pelko-cli listen [--port N] [--hex] [--json] [--timestamps] [--seconds S]\n"
    "Prints every terminal datagram that arrives on a local UDP port, one line each: sender\n"
    "address and port, id, reply port, and the payload as the window's log shows it (CR, LF,\n"
    "TAB and backslashes as escapes; other control bytes as \\xNN). Runs until interrupted.\n"
    "\n"
    "  --port N       the local port (default 3863, the window's)\n"
    "  --hex          the payload as hexadecimal bytes\n"
    "  --json         one JSON object per datagram: from, port, id, reply_port, text, and\n"
    "                 with --hex also hex\n"
    "  --timestamps   the local time of arrival first\n"
    "  --seconds S    stop after S seconds (0: take what has already arrived, and stop)\n"
    "  --help         show this text\n";

} // namespace

int Listen(int argc, char** argv) {
    int port = DEFAULT_LOCAL_PORT;
    double seconds = kNoLimit;
    PrintFormat format;
    const int first = ParseOptions(argc, argv,
                                   {{"port", true, 'p'},
                                    {"seconds", true, 's'},
                                    PrintFormat::kHex,
                                    PrintFormat::kJson,
                                    PrintFormat::kTimestamps},
                                   kUsage, [&](int letter, const char* value) {
                                       if (letter == 'p') {
                                           port =
                                               static_cast<int>(Number(value, "--port", 1, 65535));
                                       } else if (letter == 's') {
                                           seconds = Seconds(value, "--seconds");
                                       } else {
                                           format.Take(letter);
                                       }
                                   });
    if (first < 0) {
        return kDone;
    }
    NoOperands(argc, argv, first);
    const SOCKET s = BindUdp(port);
    FlushLinesWhenRead();
    PrintArrivals(s, seconds, 0, format);
    ws::closesocket(s);
    return kDone;
}

} // namespace cli
