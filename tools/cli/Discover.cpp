// pelko-cli discover: the window's discovery button, for scripts.
#include "discovery/DeviceText.h"
#include "discovery/Discovery.h"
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

const char kUsage[] =
    "usage: pelko-cli discover [--wait MS] [--json]\n"
    "Broadcasts one discovery request, as the window's Zarvo Discover button does, and prints\n"
    "one line per device that answers, in the window's list format.\n"
    "\n"
    "  --wait MS   until a device answers, probe again every second for up to MS milliseconds\n"
    "  --json      one JSON object per device: address, name, version, role, model\n"
    "  --help      show this text\n"
    "\n"
    "Exit status: 0 when a device answered, 1 when none did, 2 when the probe could not run.\n"
    "The request is a broadcast: it reaches every host on the local network.\n";

struct Found {
    std::string line;
    std::string json;
};

std::vector<Found> Describe(const DeviceRecord* devices) {
    std::vector<Found> found;
    for (const DeviceRecord* d = devices; d != nullptr; d = d->m_next) {
        const std::string address = Dotted(ws::ntohl(d->m_address));
        const std::string line = ForConsole(DeviceLine(*d));
        std::string json = "{\"address\":" + JsonString(address);
        json += ",\"name\":" + JsonString(ForConsole(d->m_name));
        json += ",\"version\":" + JsonString(ForConsole(d->m_versionText));
        json += ",\"role\":" + std::to_string(d->m_role);
        json += ",\"role_text\":" + JsonString(ForConsole(RoleText(d->m_role)));
        json += ",\"model\":" + std::to_string(d->m_modelCode);
        json += ",\"model_text\":" + JsonString(ForConsole(ModelText(d->m_modelCode)));
        json += ",\"line\":" + JsonString(line) + "}";
        found.push_back({line, json});
    }
    // As the window's sorted list shows them.
    std::sort(found.begin(), found.end(),
              [](const Found& a, const Found& b) { return a.line < b.line; });
    return found;
}

} // namespace

int Discover(int argc, char** argv) {
    long long waitMs = 0;
    bool json = false;
    const int first = ParseOptions(argc, argv, {{"wait", true, 'w'}, PrintFormat::kJson}, kUsage,
                                   [&](int letter, const char* value) {
                                       if (letter == 'w') {
                                           waitMs = Number(value, "--wait", 0, 86'400'000);
                                       } else {
                                           json = true;
                                       }
                                   });
    if (first < 0) {
        return kDone;
    }
    NoOperands(argc, argv, first);
    StartSockets();
    FlushLinesWhenRead();

    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(waitMs);
    for (;;) {
        const auto started = std::chrono::steady_clock::now();
        DeviceRecord* devices = DiscoverDevices();
        const std::vector<Found> found = Describe(devices);
        ReleaseDeviceList(devices);
        for (const Found& f : found) {
            std::printf("%s\n", (json ? f.json : f.line).c_str());
        }
        if (!found.empty()) {
            return kDone;
        }
        const auto next = started + std::chrono::seconds(1);
        if (next >= end) {
            return kNothing;
        }
        std::this_thread::sleep_until(next);
    }
}

} // namespace cli
