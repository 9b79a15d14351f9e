// pelko-cli read: the messages of capture files, printed as listen prints arriving ones, in time
// order across the files, filtered as the window's filter does.
#include "log/CaptureReader.h"
#include "log/LogFilter.h"
#include "log/PacketDecoder.h"
#include "platform/NetworkInterfaces.h"
#include "tools/cli/Cli.h"

#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace cli {
namespace {

const char kUsage[] =
    "usage: pelko-cli read FILE... [--hex] [--json] [--timestamps] [--sent | --received]\n"
    "                      [--grep TEXT [--regex] [--match-case]] [--sender ADDRESS[:PORT]]\n"
    "Prints the messages of capture files one line each, as pelko-cli listen prints arriving\n"
    "ones, in time order across the files: Pelko's log, its saves and recordings, and the pcap\n"
    "and pcapng files of tcpdump, dumpcap and Wireshark (Ethernet, VLAN, Linux cooked, BSD\n"
    "loopback and raw IP; IPv4 and IPv6). Of another program's capture, the Zarvo terminal\n"
    "datagrams are read on any UDP port, and one from an address of this host counts as sent.\n"
    "A message sent reads \"sent to\" its addressee (\"to\" in JSON).\n"
    "\n"
    "  --hex, --json, --timestamps   as pelko-cli listen; the time is the message's own\n"
    "  --sent            only the messages sent\n"
    "  --received        only the messages received\n"
    "  --grep TEXT       only messages whose text (as the log shows it) holds TEXT, in any case\n"
    "  --regex           TEXT is a regular expression\n"
    "  --match-case      TEXT's case counts\n"
    "  --sender A[:P]    only messages from (or sent to) address A, and port P when given\n"
    "  --help            show this text\n"
    "\n"
    "Exit status: 0 messages printed, 1 none passed, 2 a file could not be read (the reason on\n"
    "standard error; what could be read is printed).\n";

struct Source {
    std::string name;
    pelko_log::CaptureReader reader;
    pelko_log::LogRecord next;
    bool has = false;
};

std::string PeerOf(const pelko_log::LogRecord& record) {
    return record.ipv6 ? "[" + pelko_log::Ipv6Text(record.remoteAddress6) + "]"
                       : Dotted(record.remoteAddress);
}

} // namespace

int Read(int argc, char** argv) {
    PrintFormat format;
    LogFilterSpec spec;
    std::string grep;
    std::string sender;
    const int first = ParseOptions(
        argc, argv,
        {PrintFormat::kHex,
         PrintFormat::kJson,
         PrintFormat::kTimestamps,
         {"sent", false, 'S'},
         {"received", false, 'R'},
         {"grep", true, 'g'},
         {"regex", false, 'E'},
         {"match-case", false, 'c'},
         {"sender", true, 'f'}},
        kUsage, [&](int letter, const char* value) {
            switch (letter) {
            case 'S':
            case 'R': {
                const auto direction =
                    letter == 'S' ? FilterDirection::Sent : FilterDirection::Received;
                if (spec.direction != FilterDirection::Both && spec.direction != direction) {
                    throw Failure("--sent and --received exclude each other");
                }
                spec.direction = direction;
                break;
            }
            case 'g':
                grep = value;
                break;
            case 'E':
                spec.pattern.regex = true;
                break;
            case 'c':
                spec.pattern.matchCase = true;
                break;
            case 'f':
                sender = value;
                break;
            default:
                format.Take(letter);
            }
        });
    if (first < 0) {
        return kDone;
    }
    if (first >= argc) {
        throw Failure("no capture file given (see --help)");
    }
    spec.pattern.text = FromConsole(grep, ConsoleSource::Arguments);
    spec.sender = FromConsole(sender, ConsoleSource::Arguments);
    CLogFilter filter;
    CString error;
    int offset = 0;
    if (!filter.Set(spec, error, offset)) {
        throw Failure(ForConsole(error));
    }
    const std::vector<std::uint32_t> local = HostIpv4Addresses();
    int status = kNothing;
    std::vector<std::unique_ptr<Source>> sources;
    for (int i = first; i < argc; ++i) {
        auto source = std::make_unique<Source>();
        source->name = argv[i];
        source->reader.SetLocalAddresses(local);
        if (!source->reader.Open(std::filesystem::u8path(argv[i]))) {
            // Told, and the other files are read.
            std::fprintf(stderr, "pelko-cli read: %s: %s\n", source->name.c_str(),
                         source->reader.Error().c_str());
            status = kFailed;
            continue;
        }
        sources.push_back(std::move(source));
    }
    // Read as fast as it goes: the output is filled in large blocks, wherever it goes.
    static char buffer[1 << 20];
    std::setvbuf(stdout, buffer, _IOFBF, sizeof buffer);
    // The next message of a file; its end told when it is not a whole one.
    const auto advance = [&](Source& source) {
        using Step = pelko_log::CaptureReader::Step;
        const Step step = source.reader.Next(source.next);
        source.has = step == Step::Message;
        if (step == Step::CutOff) {
            std::fprintf(stderr,
                         "pelko-cli read: %s: it ends within a record; the rest of it "
                         "was cut off\n",
                         source.name.c_str());
        } else if (step == Step::Broken) {
            std::fprintf(stderr, "pelko-cli read: %s: the rest cannot be read: %s\n",
                         source.name.c_str(), source.reader.Error().c_str());
            status = kFailed;
        }
    };
    for (const auto& source : sources) {
        advance(*source);
    }
    bool printed = false;
    while (!StopFlag()) {
        // The earliest next message of all files; a tie goes to the file named first.
        Source* earliest = nullptr;
        for (const auto& source : sources) {
            if (source->has &&
                (earliest == nullptr || source->next.timeMicros < earliest->next.timeMicros)) {
                earliest = source.get();
            }
        }
        if (earliest == nullptr) {
            break;
        }
        const pelko_log::LogRecord& record = earliest->next;
        if (filter.Passes(record)) {
            PrintMessage({record.datagram.data(), static_cast<int>(record.datagram.size()),
                          PeerOf(record), record.remotePort, record.outgoing,
                          format.timestamps ? Timestamp(record.timeMicros) : std::string()},
                         format);
            printed = true;
        }
        advance(*earliest);
    }
    std::fflush(stdout);
    if (status == kFailed) {
        return kFailed;
    }
    return printed ? kDone : kNothing;
}

} // namespace cli
