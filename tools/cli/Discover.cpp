// pelko-cli discover: the window's discovery button, for scripts; and beyond the window, a probe
// through a chosen network card or through every one at once.
#include "discovery/DeviceText.h"
#include "discovery/Discovery.h"
#include "platform/ListOrder.h"
#include "platform/NetworkInterfaces.h"
#include "platform/WinSock.h"
#include "tools/cli/Cli.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

namespace cli {
namespace {

// Sends discovery probes from one or more local addresses and prints the devices that answer. The
// options decide the origins: the host's first address, one chosen interface, or every interface
// but loopback. Each round runs all probes, copies the devices into printable records, frees the
// device lists, then sorts and prints. Rounds repeat until a device answers, a probe fails without
// one being found, or the waiting time is used up; in the last case standard error gets an account
// of what was tried.
const char kUsage[] =
    "usage: pelko-cli discover [--interface NAME|ADDRESS | --all-interfaces] [--wait MS] [--json]\n"
    "Broadcasts one discovery request, as the window's Zarvo Discover button does, and prints\n"
    "one line per device that answers, in the window's list format and order.\n"
    "\n"
    "  --interface NAME|ADDRESS  probe from this network interface (eth1, or its address):\n"
    "                   the request leaves through it and names its address for the replies\n"
    "  --all-interfaces probe from every IPv4 interface that is up, except loopback, at once;\n"
    "                   each line begins with the interface that found the device\n"
    "  --wait MS        until a device answers, probe again every second for up to MS ms\n"
    "  --json           one JSON object per device: address, name, version, role, role_text,\n"
    "                   model, model_text, line, interface\n"
    "  --help           show this text\n"
    "\n"
    "Without --interface the probe starts from the host's first address, as the window's does,\n"
    "and the system picks the card. When no device answers, standard error says where the\n"
    "probe came from and which other interfaces could be tried.\n"
    "\n"
    "Exit status: 0 when a device answered, 1 when none did, 2 when the probe could not run.\n"
    "The request is a broadcast: it reaches every host on the local network.\n";

// Where one probe starts from, and the name it goes by.
struct Origin {
    std::string name; // the interface's name for the console; empty when it is not known
    // In network byte order, as the interface list has it; Dotted wants host order, so each
    // printout goes through ntohl first.
    std::uint32_t address;
    // True for an interface picked by the user or by --all-interfaces, false where the system is
    // left to choose the card.
    bool pinned;
};

// One device, ready to print. Both output forms are made in advance because the device list is
// freed before anything is printed. origin is an index into the list of origins, and line is kept
// beside text because the sort compares it.
struct Found {
    size_t origin;
    CString line;
    std::string text;
    std::string json;
};

std::string InterfaceName(const NetworkInterface& i) {
    return ForConsole(i.name);
}

std::string Describe(const Origin& origin) {
    const std::string address = Dotted(ws::ntohl(origin.address));
    return origin.name.empty() ? address : address + " (" + origin.name + ")";
}

// The interface that a name or a dotted address stands for.
Origin Chosen(const std::string& wanted, const std::vector<NetworkInterface>& interfaces) {
    for (const NetworkInterface& i : interfaces) {
        // Names are compared in the form the console shows, so a name copied from an error message
        // or a hint matches. An address has to be in plain dotted form. The first match wins, and
        // loopback can be chosen here, unlike with --all-interfaces.
        if (InterfaceName(i) == wanted || Dotted(ws::ntohl(i.address)) == wanted) {
            return {InterfaceName(i), i.address, true};
        }
    }
    std::string known;
    for (const NetworkInterface& i : interfaces) {
        known +=
            (known.empty() ? "" : ", ") + InterfaceName(i) + " " + Dotted(ws::ntohl(i.address));
    }
    throw Failure("no interface \"" + wanted + "\" with an IPv4 address is up" +
                  (known.empty() ? std::string() : " (there are: " + known + ")"));
}

std::vector<Origin> EveryInterface(const std::vector<NetworkInterface>& interfaces) {
    std::vector<Origin> origins;
    for (const NetworkInterface& i : interfaces) {
        if (!i.loopback) {
            origins.push_back({InterfaceName(i), i.address, true});
        }
    }
    // Throwing here means that callers get at least one origin, so a probe round is never run with
    // nothing to send from.
    if (origins.empty()) {
        throw Failure("no network interface other than loopback is up with an IPv4 address");
    }
    return origins;
}

// The window's origin: the host's first address, with the system choosing the card.
Origin HostOrigin(const std::vector<NetworkInterface>& interfaces) {
    std::uint32_t local = 0;
    if (!LocalHostAddress(local)) {
        throw Failure("this host's name has no IPv4 address to probe from; name an interface "
                      "with --interface");
    }
    // The name is only for messages and the JSON output. If no listed interface has this address
    // it stays empty, and the origin is then described by its address alone.
    Origin origin{"", local, false};
    for (const NetworkInterface& i : interfaces) {
        if (i.address == local) {
            origin.name = InterfaceName(i);
        }
    }
    return origin;
}

// Walks the linked list and copies what is needed into strings of its own, so the caller can free
// the list right afterwards. An empty list gives an empty result.
std::vector<Found> Describe(const DeviceRecord* devices, size_t origin, const std::string& name,
                            bool tagged) {
    std::vector<Found> found;
    for (const DeviceRecord* d = devices; d != nullptr; d = d->m_next) {
        const std::string address = Dotted(ws::ntohl(d->m_address));
        const CString line = DeviceLine(*d);
        const std::string text = ForConsole(line);
        std::string json = "{\"address\":" + JsonString(address);
        // Text from the device goes through ForConsole before JsonString. An escape byte in a name
        // thus becomes the four characters \x1B, and the JSON holds them with the backslash
        // doubled.
        json += ",\"name\":" + JsonString(ForConsole(d->m_name));
        json += ",\"version\":" + JsonString(ForConsole(d->m_versionText));
        json += ",\"role\":" + std::to_string(d->m_role);
        json += ",\"role_text\":" + JsonString(ForConsole(RoleText(d->m_role)));
        json += ",\"model\":" + std::to_string(d->m_modelCode);
        json += ",\"model_text\":" + JsonString(ForConsole(ModelText(d->m_modelCode)));
        json += ",\"line\":" + JsonString(text);
        json += ",\"interface\":" + JsonString(name) + "}";
        // Only text gets the interface in front, as in "eth1: ...". line stays without it for the
        // sort, and the JSON object names the interface in a key of its own.
        found.push_back({origin, line, tagged ? name + ": " + text : text, json});
    }
    return found;
}

// Standard error's account of a probe that found nothing: where it came from and what else
// could be tried.
void ExplainSilence(const std::vector<Origin>& probed,
                    const std::vector<NetworkInterface>& interfaces, bool everyInterface) {
    std::string from;
    for (const Origin& origin : probed) {
        from += (from.empty() ? "" : ", ") + Describe(origin);
    }
    PrintLine(stderr, "pelko-cli discover: no device answered the probe from " + from + ".");
    std::string others;
    for (const NetworkInterface& i : interfaces) {
        // Compared by address and not by name, because the host's own origin may have no name; the
        // interface already tried is not suggested again.
        const bool used = std::any_of(probed.begin(), probed.end(),
                                      [&](const Origin& o) { return o.address == i.address; });
        if (!used && !i.loopback) {
            others += "  " + InterfaceName(i) + " " + Dotted(ws::ntohl(i.address)) +
                      ": pelko-cli discover --interface " + InterfaceName(i) + "\n";
        }
    }
    // After --all-interfaces there is no wider probe to suggest, so the hint is left out even if
    // the list is not empty.
    if (!others.empty() && !everyInterface) {
        PrintLine(stderr, "Other interfaces could reach other networks:\n" + others +
                              "or all of them at once: pelko-cli discover --all-interfaces");
    }
#ifdef _WIN32
    PrintLine(stderr,
              "Windows Firewall may be holding the replies back: they come to UDP port 3861.\n"
              "Pelko's installer lets Pelko.exe receive on domain and private networks (the "
              "inbound rule \"Pelko\"); pelko-cli needs a rule of its own, which an "
              "administrator adds with:\n"
              "  netsh advfirewall firewall add rule name=\"Pelko CLI\" dir=in action=allow "
              "program=\"C:\\Program Files\\Pelko\\pelko-cli.exe\" protocol=UDP "
              "profile=domain,private");
#endif
}

} // namespace

int Discover(int argc, char** argv) {
    long long waitMs = 0;
    bool json = false;
    bool everyInterface = false;
    std::string wanted;
    const int first = ParseOptions(argc, argv,
                                   {{"wait", true, 'w'},
                                    {"interface", true, 'i'},
                                    {"all-interfaces", false, 'a'},
                                    PrintFormat::kJson},
                                   kUsage, [&](int letter, const char* value) {
                                       if (letter == 'w') {
                                           waitMs = Number(value, "--wait", 0, 86'400'000);
                                       } else if (letter == 'i') {
                                           wanted = value;
                                       } else if (letter == 'a') {
                                           everyInterface = true;
                                       } else {
                                           json = true;
                                       }
                                   });
    if (first < 0) {
        return kDone;
    }
    NoOperands(argc, argv, first);
    // Checked once all options are read, so the order in which the two were given makes no
    // difference.
    if (everyInterface && !wanted.empty()) {
        throw Failure("--interface and --all-interfaces exclude each other");
    }
    // Comes before the host address lookup and the probes, since Windows refuses socket calls
    // until the interface is started.
    StartSockets();
    FlushLinesWhenRead();

    const std::vector<NetworkInterface> interfaces = GetIpv4Interfaces();
    const std::vector<Origin> origins = everyInterface   ? EveryInterface(interfaces)
                                        : wanted.empty() ? std::vector{HostOrigin(interfaces)}
                                                         : std::vector{Chosen(wanted, interfaces)};
    // Built in the order of origins: the loop below reads outcome i together with origin i, so
    // neither list may be sorted or filtered on its own.
    std::vector<ProbeOrigin> probe;
    for (const Origin& origin : origins) {
        probe.push_back({origin.address, origin.pinned});
    }
    const bool tagged = everyInterface;

    // The deadline is set once, on a clock that changes to the system time do not move. With
    // --wait 0 the first round is the only one. With --wait 3000 and rounds shorter than a second,
    // they start at about 0, 1 and 2 seconds, and the third finds its successor at or past the
    // end.
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(waitMs);
    for (;;) {
        const auto started = std::chrono::steady_clock::now();
        std::vector<ProbeOutcome> outcomes = RunProbes(probe);
        std::vector<Found> found;
        std::string failure;
        for (size_t i = 0; i < outcomes.size(); ++i) {
            // Describe has to come before ReleaseDeviceList, as it reads the records that the
            // release gives up.
            std::vector<Found> more = Describe(outcomes[i].devices, i, origins[i].name, tagged);
            found.insert(found.end(), more.begin(), more.end());
            ReleaseDeviceList(outcomes[i].devices);
            // The first failure is kept for the message, and the loop goes on, so the devices of
            // the remaining origins are still collected and every list is released.
            if (outcomes[i].failedStep != nullptr && failure.empty()) {
                failure = std::string("cannot ") + outcomes[i].failedStep + " on " +
                          Describe(origins[i]) + ": " + AfxSocketErrorText(outcomes[i].error);
                if (outcomes[i].error == WSAEADDRINUSE) {
                    failure += " (another program holds UDP port 3861)";
                }
            }
        }
        // As the window's sorted list shows them, interface by interface.
        std::stable_sort(found.begin(), found.end(), [](const Found& a, const Found& b) {
            return a.origin != b.origin ? a.origin < b.origin : CompareListText(a.line, b.line) < 0;
        });
        for (const Found& f : found) {
            PrintLine(stdout, json ? f.json : f.text);
        }
        // One device is enough for success, even if a probe on another interface failed; that
        // failure is then not reported.
        if (!found.empty()) {
            return kDone;
        }
        // A probe that could not listen or send is no probe: say so rather than "nothing".
        if (!failure.empty()) {
            throw Failure(failure);
        }
        // Counted from the start of the round, so the time the probe takes is part of the second.
        // After a round that took longer, sleep_until returns at once.
        const auto next = started + std::chrono::seconds(1);
        if (next >= end) {
            ExplainSilence(origins, interfaces, everyInterface);
            return kNothing;
        }
        std::this_thread::sleep_until(next);
    }
}

} // namespace cli
