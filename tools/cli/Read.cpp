// pelko-cli read: the messages of capture files, printed as listen prints arriving ones, in time
// order across the files, filtered as the window's filter does.
#include "log/CaptureReader.h"
#include "log/LogFilter.h"
#include "log/PacketDecoder.h"
#include "platform/NetworkInterfaces.h"
#include "tools/cli/Cli.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <memory>
#include <queue>
#include <string>
#include <utility>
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
    "Exit status: 0 messages printed, 1 none passed, 2 a file could not be read or the regular\n"
    "expression ran past the engine's limits on a message (the reason on standard error; what\n"
    "was read until then is printed).\n";

// Files open at once: far below any system's limit of descriptors or C streams. The others
// wait closed at the place they go on from, with their next message at hand.
constexpr std::size_t kMostOpen = 64;
// With many files, a file's buffer starts small and grows only as the file is read on.
constexpr std::size_t kFirstBuffer = std::size_t{16} << 10;
constexpr std::size_t kMostBuffer = std::size_t{1} << 20;

struct Source {
    std::string name;
    std::unique_ptr<pelko_log::CaptureReader> reader; // null while closed
    pelko_log::CapturePlace place;                    // where a closed one goes on
    pelko_log::LogRecord next;
    std::uint64_t used = 0; // when it was read last, to close the longest unused first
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
    const bool many = argc - first > 1;
    std::vector<Source> sources(static_cast<std::size_t>(argc - first));
    std::vector<std::size_t> open; // the sources with a reader
    std::uint64_t uses = 0;
    // The next message of each file that has one, earliest first; a tie goes to the file named
    // first.
    using Head = std::pair<std::int64_t, std::size_t>;
    std::priority_queue<Head, std::vector<Head>, std::greater<Head>> heads;
    const auto close = [&](std::size_t index) {
        sources[index].reader.reset();
        open.erase(std::find(open.begin(), open.end(), index));
    };
    // Opens a file, or opens it again where it was left; false, told, when it cannot be read.
    const auto reopen = [&](std::size_t index) {
        Source& source = sources[index];
        if (open.size() >= kMostOpen) {
            const auto oldest = std::min_element(open.begin(), open.end(), [&](auto a, auto b) {
                return sources[a].used < sources[b].used;
            });
            sources[*oldest].place = sources[*oldest].reader->Place();
            close(*oldest);
        }
        source.reader = std::make_unique<pelko_log::CaptureReader>();
        source.reader->SetLocalAddresses(local);
        if (many) {
            source.reader->SetBufferSizes(kFirstBuffer, kMostBuffer);
        }
        if (!source.reader->Open(std::filesystem::u8path(source.name))) {
            // Opened again, it was removed or replaced meanwhile.
            std::fprintf(stderr, "pelko-cli read: %s: %s%s\n", source.name.c_str(),
                         source.place.section ? "it cannot be read on: " : "",
                         source.reader->Error().c_str());
            source.reader.reset();
            status = kFailed;
            return false;
        }
        if (source.place.section) {
            source.reader->Resume(source.place);
        }
        open.push_back(index);
        return true;
    };
    // Reads the next message of a file; its end told when it is not a whole one.
    const auto advance = [&](std::size_t index) {
        using Step = pelko_log::CaptureReader::Step;
        Source& source = sources[index];
        if (!source.reader && !reopen(index)) {
            return;
        }
        source.used = ++uses;
        const Step step = source.reader->Next(source.next);
        if (step == Step::Message) {
            heads.emplace(source.next.timeMicros, index);
            return;
        }
        if (step == Step::CutOff) {
            std::fprintf(stderr,
                         "pelko-cli read: %s: it ends within a record; the rest of it "
                         "was cut off\n",
                         source.name.c_str());
        } else if (step == Step::Broken) {
            std::fprintf(stderr, "pelko-cli read: %s: the rest cannot be read: %s\n",
                         source.name.c_str(), source.reader->Error().c_str());
            status = kFailed;
        }
        close(index);
    };
    for (std::size_t i = 0; i < sources.size(); ++i) {
        // A file that cannot be read is told, and the others are read.
        sources[i].name = argv[first + static_cast<int>(i)];
        advance(i);
    }
    // Read as fast as it goes: the output is filled in large blocks, wherever it goes.
    static char buffer[1 << 20];
    std::setvbuf(stdout, buffer, _IOFBF, sizeof buffer);
    bool printed = false;
    while (!StopFlag() && !heads.empty()) {
        const std::size_t index = heads.top().second;
        heads.pop();
        const pelko_log::LogRecord& record = sources[index].next;
        if (filter.Passes(record)) {
            PrintMessage({record.datagram.data(), static_cast<int>(record.datagram.size()),
                          PeerOf(record), record.remotePort, record.outgoing,
                          format.timestamps ? Timestamp(record.timeMicros) : std::string()},
                         format);
            printed = true;
        }
        if (filter.TimedOut()) {
            // From then on the pattern matches nothing: the rest would seem to hold no match.
            std::fflush(stdout);
            std::fprintf(stderr,
                         "pelko-cli read: %s: the regular expression ran past the engine's "
                         "limits on the message of %s; the messages after it were not searched\n",
                         sources[index].name.c_str(), Timestamp(record.timeMicros).c_str());
            return kFailed;
        }
        advance(index);
    }
    std::fflush(stdout);
    if (status == kFailed) {
        return kFailed;
    }
    return printed ? kDone : kNothing;
}

} // namespace cli
