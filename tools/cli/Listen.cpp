// pelko-cli listen: every terminal datagram that arrives on a port, one line each.
#include "log/CaptureWriter.h"
#include "platform/WinSock.h"
#include "tools/cli/Cli.h"
#include "transport/Protocol.h"

#include <cstdio>
#include <filesystem>
#include <string>

namespace cli {
namespace {

// Binds a UDP port, opens a capture file if one was named, and hands both to PrintArrivals, which
// receives and prints until the time is up or a stop is asked for. Options only fill local
// variables, so nothing is opened before the whole command line has been accepted. The socket is a
// plain handle without an owner object and is closed by hand on each way out after a successful
// bind.
const char kUsage[] =
    "usage: pelko-cli listen [--port N] [--hex] [--json] [--timestamps] [--seconds S]\n"
    "                        [--capture FILE [--quiet]]\n"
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
    "  --capture FILE also keep each datagram, whole, with its time and sender, in FILE: a\n"
    "                 capture that Wireshark and tshark open (pcap, as the window's log)\n"
    "  --quiet        print nothing (with --capture: only the file)\n"
    "  --help         show this text\n";

} // namespace

int Listen(int argc, char** argv) {
    int port = DEFAULT_LOCAL_PORT;
    // Without --seconds there is no time limit. This differs from 0, which takes what has already
    // arrived and stops.
    double seconds = kNoLimit;
    PrintFormat format;
    std::string captureFile;
    bool quiet = false;
    const int first = ParseOptions(argc, argv,
                                   {{"port", true, 'p'},
                                    {"seconds", true, 's'},
                                    {"capture", true, 'c'},
                                    {"quiet", false, 'q'},
                                    PrintFormat::kHex,
                                    PrintFormat::kJson,
                                    PrintFormat::kTimestamps},
                                   kUsage, [&](int letter, const char* value) {
                                       if (letter == 'p') {
                                           port =
                                               static_cast<int>(Number(value, "--port", 1, 65535));
                                       } else if (letter == 's') {
                                           seconds = Seconds(value, "--seconds");
                                       } else if (letter == 'c') {
                                           captureFile = value;
                                       } else if (letter == 'q') {
                                           quiet = true;
                                       } else {
                                           // The letters left over are the three print options, so
                                           // the result of Take is not needed.
                                           format.Take(letter);
                                       }
                                   });
    if (first < 0) {
        return kDone;
    }
    NoOperands(argc, argv, first);
    const SOCKET s = BindUdp(port);
    pelko_log::CaptureWriter capture;
    // The port is bound first, so one that is already taken ends the command before the file is
    // touched. If the file cannot be opened, the socket has to be closed before the throw, as
    // nothing else would do it. The path is read as UTF-8.
    if (!captureFile.empty() && !capture.Open(std::filesystem::u8path(captureFile))) {
        ws::closesocket(s);
        throw Failure(capture.Error());
    }
    FlushLinesWhenRead();
    // The 0 means no limit on the number of datagrams, and a null file means no capture. The
    // returned count is not used: a port on which nothing arrived still ends with status 0.
    PrintArrivals(s, seconds, 0, format, {captureFile.empty() ? nullptr : &capture, port, quiet});
    ws::closesocket(s);
    return kDone;
}

} // namespace cli
