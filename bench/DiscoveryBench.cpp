// How long discovery takes beyond its quiet period with 1,000 devices answering. Runs as the
// terminal host of the namespaces that tests/netns/run-in-netns.sh makes; a thread of this
// program plays the devices from inside one device host, so the broadcast stays there. When
// the devices cannot be played, no request reaches them or the list misses some, says so and
// exits 1.
#include "app/PelkoApp.h"
#include "platform/WinSock.h"
#include "tests/ui/qt/OffscreenApp.h"
#include "transport/Protocol.h"
#include "transport/TerminalDatagram.h"
#include "ui/PelkoDlg.h"

#include <QApplication>
#include <QTimer>

#include <atomic>
#include <chrono>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sched.h>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;
constexpr int DEVICES = 1000;

double Ms(Clock::duration d) {
    return std::chrono::duration<double, std::milli>(d).count();
}

// Answers one discovery request with DEVICES replies from inside the namespace ns; failure says
// why none were sent.
std::thread Devices(const std::string& ns, std::atomic<bool>& ready, Clock::time_point& lastReply,
                    std::string& failure) {
    return std::thread([ns, &ready, &lastReply, &failure] {
        const int fd = open(("/var/run/netns/" + ns).c_str(), O_RDONLY);
        if (fd < 0 || setns(fd, CLONE_NEWNET) != 0) {
            std::fprintf(stderr, "cannot enter %s\n", ns.c_str());
            std::exit(1);
        }
        close(fd);
        SOCKET s = ws::socket(AF_INET, SOCK_DGRAM, IPPROTO_UDP);
        ws::sockaddr_in local{};
        local.sin_family = AF_INET;
        local.sin_port = ws::htons(DEVICE_PORT);
        if (s == INVALID_SOCKET ||
            ws::bind(s, reinterpret_cast<ws::sockaddr*>(&local), sizeof local) != 0) {
            failure = "the devices cannot listen on port " + std::to_string(DEVICE_PORT) + ": " +
                      AfxSocketErrorText(ws::WSAGetLastError());
            ws::closesocket(s);
            ready = true;
            return;
        }
        ready = true;
        char request[64];
        ws::sockaddr_in from{};
        int fromLength = sizeof from;
        // The request comes within a few seconds of ready, or not at all.
        for (;;) {
            ws::fd_set readable{};
            readable.fd_array[readable.fd_count++] = s;
            ws::timeval timeout{10, 0};
            if (ws::select(0, &readable, nullptr, nullptr, &timeout) <= 0) {
                failure = "no discovery request reached the devices within 10 s";
                ws::closesocket(s);
                return;
            }
            if (ws::recvfrom(s, request, sizeof request, 0, reinterpret_cast<ws::sockaddr*>(&from),
                             &fromLength) == 8) {
                break;
            }
        }
        ws::sockaddr_in to{};
        to.sin_family = AF_INET;
        to.sin_port = ws::htons(DISCOVERY_REPLY_PORT);
        std::memcpy(&to.sin_addr.s_addr, request + 4, 4);
        for (int i = 0; i < DEVICES; ++i) {
            BYTE reply[24] = {};
            WriteTerminalHeader(reply, 1000 + static_cast<std::uint32_t>(i), 0);
            std::snprintf(reinterpret_cast<char*>(reply + 8), 9, "dev%05d", i);
            reply[16] = static_cast<BYTE>(1 + i % 2);
            reply[20] = 0x00;
            reply[21] = 0x05;
            ws::sendto(s, reinterpret_cast<const char*>(reply), sizeof reply, 0,
                       reinterpret_cast<ws::sockaddr*>(&to), sizeof to);
            // Paced a little, as devices on a network answer over some time.
            if (i % 50 == 49) {
                std::this_thread::sleep_for(std::chrono::microseconds(500));
            }
        }
        lastReply = Clock::now();
        ws::closesocket(s);
    });
}

} // namespace

int main(int argc, char** argv) {
    const char* devices = std::getenv("PELKO_NETNS_DEVICES");
    if (devices == nullptr) {
        std::fprintf(stderr, "run it as: tests/netns/run-in-netns.sh %s\n", argv[0]);
        return 1;
    }
    const std::string first = std::string(devices).substr(0, std::string(devices).find('='));
    (void)argc;
    OffscreenApp app(argv[0]);

    CPelkoDlg dlg;
    theApp.m_pMainWnd = &dlg;
    int status = 0;
    QTimer::singleShot(0, [&] {
        std::atomic<bool> ready{false};
        Clock::time_point lastReply;
        std::string failure;
        std::thread players = Devices(first, ready, lastReply, failure);
        while (!ready) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        const auto start = Clock::now();
        dlg.SendMessage(WM_COMMAND, MAKEWPARAM(1008, BN_CLICKED), 0); // Zarvo Discover
        const auto filled = Clock::now();
        players.join();
        if (failure.empty() && dlg.m_deviceList.GetCount() != DEVICES) {
            failure = "the list holds " + std::to_string(dlg.m_deviceList.GetCount()) + " of " +
                      std::to_string(DEVICES) + " devices";
        }
        if (!failure.empty()) {
            std::fprintf(stderr, "discovery_bench: %s\n", failure.c_str());
            status = 1;
            dlg.EndDialog(IDCANCEL);
            return;
        }
        const double sinceLast = Ms(filled - lastReply);
        std::printf("discovery with %d replies: %d lines listed\n", DEVICES,
                    dlg.m_deviceList.GetCount());
        std::printf("  request to list filled:     %8.1f ms\n", Ms(filled - start));
        std::printf("  last reply to list filled:  %8.1f ms\n", sinceLast);
        std::printf("  overhead beyond 300 ms:     %8.1f ms (goal < 50)\n", sinceLast - 300.0);
        dlg.EndDialog(IDCANCEL);
    });
    dlg.DoModal();
    theApp.m_pMainWnd = nullptr;
    return status;
}
