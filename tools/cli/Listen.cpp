// pelko-cli listen: every terminal datagram that arrives on a port, one line each.
#include "platform/WinSock.h"
#include "tools/cli/Cli.h"
#include "transport/Protocol.h"

#include <getopt.h>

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
    "  --json         one JSON object per datagram: from, port, id, reply_port, text (and hex)\n"
    "  --timestamps   the local time of arrival first\n"
    "  --seconds S    stop after S seconds\n"
    "  --help         show this text\n";

} // namespace

int Listen(int argc, char** argv) {
    int port = DEFAULT_LOCAL_PORT;
    double seconds = 0;
    PrintFormat format;
    const option options[] = {{"port", required_argument, nullptr, 'p'},
                              {"hex", no_argument, nullptr, 'x'},
                              {"json", no_argument, nullptr, 'j'},
                              {"timestamps", no_argument, nullptr, 't'},
                              {"seconds", required_argument, nullptr, 's'},
                              {"help", no_argument, nullptr, 'h'},
                              {nullptr, 0, nullptr, 0}};
    opterr = 0;
    optind = 1;
    for (int c; (c = getopt_long(argc, argv, ":p:xjts:h", options, nullptr)) != -1;) {
        switch (c) {
        case 'p':
            port = static_cast<int>(Number(optarg, "--port", 1, 65535));
            break;
        case 'x':
            format.hex = true;
            break;
        case 'j':
            format.json = true;
            break;
        case 't':
            format.timestamps = true;
            break;
        case 's':
            seconds = Seconds(optarg, "--seconds");
            break;
        case 'h':
            std::fputs(kUsage, stdout);
            return kDone;
        default:
            RejectOption(c, argv);
        }
    }
    if (optind < argc) {
        throw Failure("unexpected argument \"" + std::string(argv[optind]) + "\" (see --help)");
    }
    const SOCKET s = BindUdp(port);
    FlushLinesWhenRead();
    PrintArrivals(s, seconds, 0, format);
    ws::closesocket(s);
    return kDone;
}

} // namespace cli
