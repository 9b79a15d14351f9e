// zarvo-sim: plays one or more Zarvo devices for users without hardware and for tests. It
// answers discovery requests with one reply per device, sent to the requester address the
// request carries, and answers terminal datagrams (an echo, or a fixed text) at the reply port
// their header names. It speaks only this protocol and binds only where it is told.
#include "platform/WinSock.h"
#include "tools/common/CommandLine.h"
#include "transport/Protocol.h"
#include "transport/TerminalDatagram.h"

#include <algorithm>
#include <atomic>
#include <cctype>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace {

// Defaults and limits are written out by hand here, apart from Options and the ranges in Parse, so
// a change to one needs the same change in the other.
const char kUsage[] =
    "usage: zarvo-sim [options]\n"
    "Plays Zarvo devices: answers discovery requests and terminal datagrams.\n"
    "\n"
    "  --bind ADDRESS     listen on this IPv4 address (default 127.0.0.1; 0.0.0.0 hears\n"
    "                     broadcasts: use it only inside a test network namespace)\n"
    "  --port N           the devices' port (default 3860)\n"
    "  --device SPEC      one device, NAME:VERSION:ROLE:MODEL, repeatable (default\n"
    "                     zarvo:1000:1:1280); NAME takes \\xNN escapes, at most 8 bytes;\n"
    "                     VERSION is in thousandths (1060 is 1.060)\n"
    "  --reply-port N     port the discovery replies go to (default 3861)\n"
    "  --answers N        replies per device to each request (default 1)\n"
    "  --delay MS         wait this long before answering a request (default 0)\n"
    "  --reply-size N     bytes of each discovery reply, 4 to 64 (default 24; more is padded\n"
    "                     with zeros, less is cut)\n"
    "  --answer TEXT      answer terminal datagrams with TEXT (\\r \\n \\t \\\\ escapes) instead\n"
    "                     of echoing their payload\n"
    "  --seconds N        stop after N seconds (default: run until interrupted)\n"
    "  --verbose          print every request and datagram on standard output\n"
    "  --quiet            print nothing, not even where it listens\n"
    "  --help             show this text\n"
    "  --version          show the version\n";

// One device to play, as ParseDevice reads it and Reply encodes it. The name has at most 8 bytes,
// because Reply copies it unchecked into an 8-byte field; it may be empty or hold zero bytes.
struct Device {
    std::string name; // raw bytes
    std::uint32_t version;
    std::int32_t role;
    std::int32_t model;
};

// The settings of one run, filled by Parse and read-only in Run. An empty devices list is replaced
// by the default device before Parse returns.
struct Options {
    std::string bind = "127.0.0.1";
    int port = DEVICE_PORT;
    int replyPort = DISCOVERY_REPLY_PORT;
    std::vector<Device> devices;
    int answers = 1;
    int delayMs = 0;
    int replySize = 24;
    // While true, a terminal datagram gets its own payload back; --answer clears it and sets
    // answer. A separate flag is needed because --answer may give an empty text, which is then
    // sent as a bare header.
    bool echo = true;
    std::string answer;
    // Zero means no time limit. The command line cannot ask for it, since --seconds starts at 1.
    int seconds = 0;
    bool verbose = false;
    bool quiet = false;
};

// Set by the signal handler and polled by Run's loop, which then closes the socket and returns
// normally.
std::atomic<bool> g_stop{false};

void OnSignal(int) {
    g_stop = true;
}

// Ends option parsing: main catches the Failure, prints its message and exits with 2.
[[noreturn]] void Fail(const std::string& message) {
    throw tools::Failure(message);
}

// Reads a whole decimal number within low and high, both included. The text must be used up to its
// end, so "12x" fails. A value too big for long long is clamped by strtoll to its limit, which
// lies outside the ranges used here, so it fails as well.
long long Number(const std::string& text, const char* what, long long low, long long high) {
    char* end = nullptr;
    const long long value = std::strtoll(text.c_str(), &end, 10);
    if (text.empty() || *end != 0 || value < low || value > high) {
        Fail(std::string(what) + " must be a number from " + std::to_string(low) + " to " +
             std::to_string(high) + ": " + text);
    }
    return value;
}

// \xNN, \r, \n, \t and \\ in a command-line text.
std::string Unescape(const std::string& text) {
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        // A backslash that ends the text has nothing to escape and is kept as it is.
        if (text[i] != '\\' || i + 1 == text.size()) {
            out += text[i];
            continue;
        }
        const char c = text[++i];
        // Here i stands on the x, so i + 2 is the second digit and must still be inside the text.
        // Without two hex digits, as in \x4, control falls through to the unknown-escape failure.
        if (c == 'x' && i + 2 < text.size() &&
            std::isxdigit(static_cast<unsigned char>(text[i + 1])) &&
            std::isxdigit(static_cast<unsigned char>(text[i + 2]))) {
            // Exactly two digits are taken: \x414 gives the byte 0x41 and then a plain 4.
            out += static_cast<char>(std::stoi(text.substr(i + 1, 2), nullptr, 16));
            i += 2;
        } else if (c == 'r') {
            out += '\r';
        } else if (c == 'n') {
            out += '\n';
        } else if (c == 't') {
            out += '\t';
        } else if (c == '\\') {
            out += '\\';
        } else {
            Fail("unknown escape \\" + std::string(1, c) + " in " + text);
        }
    }
    return out;
}

// Splits the spec at its colons and checks each field. "zarvo:1060:1:1280" gives the name zarvo,
// version 1060 (shown as 1.060), role 1 and model 1280. Splitting comes before unescaping, so a
// \x3a in the name is not taken for a separator.
Device ParseDevice(const std::string& spec) {
    // The name may hold ':' only as \x3a; the last three fields are numbers.
    std::vector<std::string> parts;
    size_t start = 0;
    for (size_t colon; (colon = spec.find(':', start)) != std::string::npos; start = colon + 1) {
        parts.push_back(spec.substr(start, colon - start));
    }
    // The piece after the last colon is added even when empty, so "a:1:2:" has four parts and
    // fails in Number for its empty MODEL rather than here.
    parts.push_back(spec.substr(start));
    if (parts.size() != 4) {
        Fail("a device is NAME:VERSION:ROLE:MODEL, not " + spec);
    }
    Device d;
    d.name = Unescape(parts[0]);
    // Counted after unescaping: \x41\x42 is two bytes, not eight characters.
    if (d.name.size() > 8) {
        Fail("a device name has at most 8 bytes: " + parts[0]);
    }
    // The ranges given to Number are those of the target types, so these casts lose nothing.
    d.version = static_cast<std::uint32_t>(Number(parts[1], "VERSION", 0, 4294967295LL));
    d.role = static_cast<std::int32_t>(Number(parts[2], "ROLE", -2147483648LL, 2147483647LL));
    d.model = static_cast<std::int32_t>(Number(parts[3], "MODEL", -2147483648LL, 2147483647LL));
    return d;
}

// The options, or nothing when --help or --version was answered.
std::optional<Options> Parse(int argc, char** argv) {
    Options o;
    const int first = tools::ParseOptions(
        argc, argv, "zarvo-sim",
        {{"bind", true, 'b'},
         {"port", true, 'p'},
         {"reply-port", true, 'r'},
         {"device", true, 'd'},
         {"answers", true, 'n'},
         {"delay", true, 'w'},
         {"reply-size", true, 'z'},
         {"answer", true, 'a'},
         {"seconds", true, 's'},
         {"verbose", false, 'v'},
         {"quiet", false, 'q'}},
        kUsage, [&o](int letter, const char* value) {
            switch (letter) {
            case 'b':
                o.bind = value;
                break;
            case 'p':
                o.port = static_cast<int>(Number(value, "--port", 1, 65535));
                break;
            case 'r':
                o.replyPort = static_cast<int>(Number(value, "--reply-port", 1, 65535));
                break;
            case 'd':
                o.devices.push_back(ParseDevice(value));
                break;
            case 'n':
                o.answers = static_cast<int>(Number(value, "--answers", 0, 1000));
                break;
            case 'w':
                o.delayMs = static_cast<int>(Number(value, "--delay", 0, 60000));
                break;
            case 'z':
                o.replySize = static_cast<int>(Number(value, "--reply-size", 4, 64));
                break;
            case 'a':
                o.echo = false;
                o.answer = Unescape(value);
                break;
            case 's':
                o.seconds = static_cast<int>(Number(value, "--seconds", 1, 86400));
                break;
            case 'v':
                o.verbose = true;
                break;
            default:
                o.quiet = true;
                break;
            }
        });
    // A negative index means the call was fully answered by the help or version text; main then
    // exits with 0.
    if (first < 0) {
        return std::nullopt;
    }
    tools::NoOperands(argc, argv, first);
    // The default device is added only when none was named; as an initial value in Options it
    // would play alongside the user's own.
    if (o.devices.empty()) {
        o.devices.push_back({"zarvo", 1000, 1, 1280});
    }
    return o;
}

// The devices it plays, as one line says them.
std::string Describe(const std::vector<Device>& devices) {
    std::string text;
    for (const Device& d : devices) {
        std::string name;
        for (const char c : d.name) {
            const auto b = static_cast<unsigned char>(c);
            char hex[8];
            std::snprintf(hex, sizeof hex, "\\x%02x", b);
            // Bytes outside printable ASCII are shown as \xNN, so a name with control or high
            // bytes cannot upset the terminal or break the line.
            name += b >= 0x20 && b < 0x7F ? std::string(1, c) : std::string(hex);
        }
        char version[32];
        // Thousandths are padded to three digits: 1060 gives 1.060, and 1005 gives 1.005 rather
        // than 1.5.
        std::snprintf(version, sizeof version, "%u.%03u", d.version / 1000, d.version % 1000);
        text += (text.empty() ? "" : ", ") + name + " (model " + std::to_string(d.model) +
                ", role " + std::to_string(d.role) + ", version " + version + ")";
    }
    return text;
}

// Writes v lowest byte first, whatever the host's byte order: 0x01020304 becomes 04 03 02 01. The
// caller must have sized the vector to at least at + 4 bytes.
void PutLittle32(std::vector<BYTE>& out, size_t at, std::uint32_t v) {
    for (int k = 0; k < 4; ++k) {
        out[at + static_cast<size_t>(k)] = static_cast<BYTE>(v >> (8 * k));
    }
}

// Builds a discovery reply: magic at 0, version at 4, name at 8 to 15, role at 16 and model at 20,
// which makes 24 bytes. A short name is followed by zeros, and a name of 8 bytes has no
// terminator.
std::vector<BYTE> Reply(const Device& d, int size) {
    // The buffer has room for all fields even when a shorter reply is asked for; the writes below
    // would otherwise run past its end. The final resize then cuts it: size 4 leaves just the
    // magic, size 20 drops the model, size 64 keeps 40 zeros at the end.
    std::vector<BYTE> reply(std::max(size, 24), 0);
    PutLittle32(reply, 0, FRAME_MAGIC);
    PutLittle32(reply, 4, d.version);
    std::memcpy(reply.data() + 8, d.name.data(), d.name.size());
    PutLittle32(reply, 16, static_cast<std::uint32_t>(d.role));
    PutLittle32(reply, 20, static_cast<std::uint32_t>(d.model));
    reply.resize(static_cast<size_t>(size));
    return reply;
}

// Reads the address bytes in memory order, which for network order is the written order on any
// host: 7F 00 00 01 gives 127.0.0.1.
std::string Dotted(std::uint32_t networkOrder) {
    const auto* b = reinterpret_cast<const unsigned char*>(&networkOrder);
    return std::to_string(b[0]) + "." + std::to_string(b[1]) + "." + std::to_string(b[2]) + "." +
           std::to_string(b[3]);
}

// The address is expected in network order, as it comes from a packet or sockaddr, but the port in
// host order, as it is converted here.
void SendTo(SOCKET s, const std::vector<BYTE>& bytes, std::uint32_t addressNet, int port) {
    ws::sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_addr.s_addr = addressNet;
    to.sin_port = ws::htons(static_cast<ws::u_short>(port));
    ws::sendto(s, reinterpret_cast<const char*>(bytes.data()), static_cast<int>(bytes.size()), 0,
               reinterpret_cast<const ws::sockaddr*>(&to), sizeof to);
}

// Binds the socket, then serves one datagram at a time until a signal or the time limit. Returns
// the exit code: 2 when the address cannot be resolved or bound, else 0.
int Run(const Options& o) {
    ws::hostent* host = ws::gethostbyname(o.bind.c_str());
    std::uint32_t bindAddress = 0;
    // The wildcard address is taken literally and does not depend on what the resolver makes of
    // it.
    if (o.bind == "0.0.0.0") {
        bindAddress = 0;
    } else if (host != nullptr && host->h_addr_list[0] != nullptr) {
        std::memcpy(&bindAddress, host->h_addr_list[0], 4);
    } else {
        std::fprintf(stderr, "zarvo-sim: cannot resolve --bind %s\n", o.bind.c_str());
        return 2;
    }
    SOCKET s = ws::socket(AF_INET, SOCK_DGRAM, IPPROTO_UDP);
    const int on = 1;
    // A request may carry a broadcast address as its requester; without this option Winsock
    // refuses to send there.
    ws::setsockopt(s, SOL_SOCKET, SO_BROADCAST, reinterpret_cast<const char*>(&on), sizeof on);
    ws::sockaddr_in local{};
    local.sin_family = AF_INET;
    local.sin_addr.s_addr = bindAddress;
    local.sin_port = ws::htons(static_cast<ws::u_short>(o.port));
    if (ws::bind(s, reinterpret_cast<const ws::sockaddr*>(&local), sizeof local) != 0) {
        std::fprintf(stderr, "zarvo-sim: cannot listen on %s:%d: %s\n", o.bind.c_str(), o.port,
                     AfxSocketErrorText(ws::WSAGetLastError()).c_str());
        return 2;
    }
    if (!o.quiet) {
        std::printf("listening on %s:%d (discovery replies to port %d), playing %zu device%s: %s\n",
                    o.bind.c_str(), o.port, o.replyPort, o.devices.size(),
                    o.devices.size() == 1 ? "" : "s", Describe(o.devices).c_str());
        // Flushed at once, so a program reading this through a pipe learns that the port is
        // already bound and can start sending.
        std::fflush(stdout);
    }
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(o.seconds);
    while (!g_stop && (o.seconds == 0 || std::chrono::steady_clock::now() < end)) {
        // Built anew on each pass, because select rewrites the set to hold the sockets that are
        // ready.
        ws::fd_set readable{};
        readable.fd_count = 1;
        readable.fd_array[0] = s;
        // Waits at most 100 ms, so a signal or the end of the time is noticed soon even when
        // nothing arrives.
        ws::timeval wait{0, 100000};
        if (ws::select(1, &readable, nullptr, nullptr, &wait) <= 0) {
            continue;
        }
        // Larger than any UDP payload, so a datagram is not cut or refused for its size.
        std::vector<BYTE> buffer(65536);
        ws::sockaddr_in from{};
        int fromLength = sizeof from;
        const int n =
            ws::recvfrom(s, reinterpret_cast<char*>(buffer.data()), static_cast<int>(buffer.size()),
                         0, reinterpret_cast<ws::sockaddr*>(&from), &fromLength);
        // The length test comes first: it drops a failed receive (-1) and makes sure that the four
        // magic bytes are there to be compared.
        if (n < 4 || !HasFrameMagic(buffer.data(), n)) {
            continue;
        }
        // A discovery request is exactly 8 bytes: the magic and the requester's IPv4 address. The
        // address stays in network order throughout, as Dotted and SendTo expect.
        if (n == 8) {
            std::uint32_t requester;
            std::memcpy(&requester, buffer.data() + 4, 4);
            if (o.verbose) {
                std::printf("request from %s requester %s\n", Dotted(from.sin_addr.s_addr).c_str(),
                            Dotted(requester).c_str());
                std::fflush(stdout);
            }
            // Waited once per request, not per reply. The loop stands still meanwhile, so later
            // datagrams queue in the socket and a stop is noticed only afterwards.
            std::this_thread::sleep_for(std::chrono::milliseconds(o.delayMs));
            // Replies go out in rounds: two answers from devices A and B are sent as A, B, A, B.
            // With --answers 0 the request is read but not answered.
            for (int k = 0; k < o.answers; ++k) {
                for (const Device& d : o.devices) {
                    SendTo(s, Reply(d, o.replySize), requester, o.replyPort);
                }
            }
        } else if (n > TERMINAL_HEADER_SIZE) {
            const int replyPort = TerminalReplyPort(buffer.data());
            const std::string payload(reinterpret_cast<const char*>(buffer.data()) +
                                          TERMINAL_HEADER_SIZE,
                                      static_cast<size_t>(n - TERMINAL_HEADER_SIZE));
            if (o.verbose) {
                std::printf("datagram from %s id %u reply port %d bytes %d\n",
                            Dotted(from.sin_addr.s_addr).c_str(), TerminalId(buffer.data()),
                            replyPort, n - TERMINAL_HEADER_SIZE);
                std::fflush(stdout);
            }
            // Port 0 in the header leaves nowhere to send an answer.
            if (replyPort == 0) {
                continue;
            }
            const std::string& text = o.echo ? payload : o.answer;
            std::vector<BYTE> answer(TERMINAL_HEADER_SIZE + text.size());
            // The answer repeats the id it was sent and names this simulator's own port as its
            // reply port, so the other side can write back.
            WriteTerminalHeader(answer.data(), TerminalId(buffer.data()), o.port);
            std::memcpy(answer.data() + TERMINAL_HEADER_SIZE, text.data(), text.size());
            // The address is that of the sender, but the port is the one from the header, which
            // may differ from the port it sent from.
            SendTo(s, answer, from.sin_addr.s_addr, replyPort);
        }
    }
    ws::closesocket(s);
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    // Declared outside the try block because Run needs it afterwards; it is still empty when Parse
    // answered --help or --version.
    std::optional<Options> options;
    try {
        options = Parse(argc, argv);
    } catch (const tools::Failure& e) {
        std::fprintf(stderr, "zarvo-sim: %s\n", e.what());
        return 2;
    }
    if (!options) {
        return 0;
    }
    std::signal(SIGINT, OnSignal);
    std::signal(SIGTERM, OnSignal);
    ws::WSADATA data;
    ws::WSAStartup(MAKEWORD(2, 2), &data);
    return Run(*options);
}
