// Discovery across a network made of namespaces: the probe and the real dialog run in the
// terminal host, zarvo-sim plays devices in the device hosts. Run through run-in-netns.sh.
#include "app/PelkoApp.h"
#include "discovery/Discovery.h"
#include "platform/WinSock.h"
#include "platform/qt/QtWindowAccess.h"
#include "tests/netns/NetnsHosts.h"
#include "tests/support/Loopback.h"
#include "tests/ui/qt/QtHarness.h"
#include "transport/Protocol.h"
#include "ui/PelkoDlg.h"
#include "ui/Resource.h"

#include <QApplication>
#include <QLineEdit>
#include <QListWidget>
#include <QTest>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <thread>

using namespace std::chrono;
using netns::Simulator;

namespace {

// Base for the probe tests. It owns the list of the last probe, so the record pointers that
// Discover returns stay valid until the next Discover or TearDown, and the tests don't release
// them.
class Network : public ::testing::Test {
protected:
    void SetUp() override {
        hosts = netns::DeviceHosts();
        ASSERT_GE(hosts.size(), 3u) << "run this program through tests/netns/run-in-netns.sh";
    }
    void TearDown() override { ReleaseDeviceList(list); }

    // Runs the probe, keeping its list for the checks and timing it.
    std::vector<const DeviceRecord*> Discover() {
        // The old list goes before the clock starts, so took covers the probe alone. On the first
        // call list is still null.
        ReleaseDeviceList(list);
        const auto start = steady_clock::now();
        list = DiscoverDevices();
        took = duration_cast<milliseconds>(steady_clock::now() - start);
        std::vector<const DeviceRecord*> records;
        for (const DeviceRecord* r = list; r != nullptr; r = r->m_next) {
            records.push_back(r);
        }
        return records;
    }
    // Goes by the length, not up to a terminator, so a zero byte left inside a name would show up
    // as a difference. Characters are cut to one byte, which is enough for the ASCII texts used
    // here.
    static std::string Narrow(const CString& s) {
        std::string out;
        for (int i = 0; i < s.GetLength(); ++i) {
            out += static_cast<char>(s[i]);
        }
        return out;
    }
    std::uint32_t Address(int host) {
        return static_cast<std::uint32_t>(
            netns::NetworkOrder(hosts[static_cast<size_t>(host)].address));
    }

    // Sends count datagrams to the probe's reply port, one every interval, from this host.
    std::thread Pester(std::vector<BYTE> datagram, int count, milliseconds first,
                       milliseconds interval) {
        // datagram and the timing values are copied into the thread, but stopPester is reached
        // through this. The caller has to join before the fixture goes, and a std::thread
        // destroyed while joinable ends the program.
        return std::thread([=, this] {
            std::this_thread::sleep_for(first);
            SOCKET s = ws::socket(AF_INET, SOCK_DGRAM, IPPROTO_UDP);
            ws::sockaddr_in to{};
            to.sin_family = AF_INET;
            to.sin_port = ws::htons(DISCOVERY_REPLY_PORT);
            to.sin_addr.s_addr =
                static_cast<ws::u_long>(netns::NetworkOrder(netns::TerminalAddress()));
            for (int i = 0; i < count && !stopPester; ++i) {
                ws::sendto(s, reinterpret_cast<const char*>(datagram.data()),
                           static_cast<int>(datagram.size()), 0,
                           reinterpret_cast<const ws::sockaddr*>(&to), sizeof to);
                std::this_thread::sleep_for(interval);
            }
            ws::closesocket(s);
        });
    }

    std::vector<netns::Host> hosts;
    DeviceRecord* list = nullptr;
    milliseconds took{0};
    // Atomic because the test writes it while Pester's thread reads it.
    std::atomic<bool> stopPester{false};
};

} // namespace

TEST_F(Network, WithoutDevicesTheProbeEndsAbout300msAfterItsRequest) {
    EXPECT_TRUE(Discover().empty());
    EXPECT_GE(took, milliseconds(295));
    EXPECT_LT(took, milliseconds(600));
}

TEST_F(Network, RepliesAreListedNewestFirstAndTheRequestNamesTheTerminal) {
    Simulator a(hosts[0], {"--device", "alpha:1:1:1280"});
    // The delays fix the order of arrival at about 0, 80 and 160 ms. Each gap is well under the
    // 300 ms of quiet that would end the probe.
    Simulator b(hosts[1], {"--device", "bravo:2:1:1280", "--delay", "80"});
    Simulator c(hosts[2], {"--device", "charlie:3:1:1280", "--delay", "160"});
    const auto records = Discover();
    ASSERT_EQ(records.size(), 3u);
    EXPECT_EQ(Narrow(records[0]->m_name), "charlie");
    EXPECT_EQ(records[0]->m_address, Address(2));
    EXPECT_EQ(Narrow(records[1]->m_name), "bravo");
    EXPECT_EQ(records[1]->m_address, Address(1));
    EXPECT_EQ(Narrow(records[2]->m_name), "alpha");
    EXPECT_EQ(records[2]->m_address, Address(0));
    // The request carries the terminal host's own address in bytes 4 to 7.
    const std::string expected =
        "request from " + netns::TerminalAddress() + " requester " + netns::TerminalAddress();
    EXPECT_EQ(a.ReadLine(milliseconds(1000)), expected);
}

TEST_F(Network, ADeviceThatAnswersTwiceIsListedTwice) {
    Simulator a(hosts[0], {"--device", "twice:1060:1:1280", "--answers", "2"});
    const auto records = Discover();
    // Records aren't merged by address or name: two answers from one device make two records.
    ASSERT_EQ(records.size(), 2u);
    for (const DeviceRecord* r : records) {
        EXPECT_EQ(Narrow(r->m_name), "twice");
        EXPECT_EQ(Narrow(r->m_versionText), "ver: 1.060");
        EXPECT_EQ(r->m_address, Address(0));
    }
}

TEST_F(Network, AForeignDatagramRestartsTheQuietPeriod) {
    // Sent at about 200 ms, the five bytes start the 300 ms of quiet anew, so the probe ends near
    // 500 ms. Without a restart took would be near 300 and miss the 480 bound.
    std::thread pester = Pester({'h', 'e', 'l', 'l', 'o'}, 1, milliseconds(200), milliseconds(0));
    EXPECT_TRUE(Discover().empty());
    pester.join();
    EXPECT_GE(took, milliseconds(480));
    EXPECT_LT(took, milliseconds(850));
}

TEST_F(Network, LongerRepliesAreCutAndShorterOnesIgnored) {
    {
        Simulator a(hosts[0], {"--device", "long:1060:2:2400", "--reply-size", "30"});
        const auto records = Discover();
        ASSERT_EQ(records.size(), 1u);
        EXPECT_EQ(Narrow(records[0]->m_name), "long");
        EXPECT_EQ(records[0]->m_role, 2);
        EXPECT_EQ(records[0]->m_modelCode, 2400);
    }
    // The long simulator was stopped at the end of its block, so only the 20-byte reply can reach
    // this probe.
    Simulator b(hosts[1], {"--device", "short:1060:2:2400", "--reply-size", "20"});
    EXPECT_TRUE(Discover().empty());
}

TEST_F(Network, NamesVersionsRolesAndModelsAreStoredAsReceived) {
    // ABCDEFGH fills all eight bytes of the name and leaves no room for a terminator, while ab
    // ends at its first zero byte and the z's after it must not appear. 4294967295 is the largest
    // 32-bit version and would turn negative if read as signed; divided by 1000 it is 4294967.295.
    // The roles 7 and -3 and the models 0 and 1281 must come through unchanged.
    Simulator a(hosts[0],
                {"--device", "ABCDEFGH:4294967295:7:0", "--device", "ab\\x00zzzzz:1060:1:1280",
                 "--device", "\\x00\\x00\\x00\\x00\\x00\\x00\\x00\\x00:0:2:2400", "--device",
                 "x:5:-3:1281"});
    const auto records = Discover();
    ASSERT_EQ(records.size(), 4u);
    struct Row {
        const char* name;
        const char* version;
        int role, model;
    };
    // Newest first: the simulator sent them in the order given.
    const Row rows[] = {{"x", "ver: 0.005", -3, 1281},
                        {"", "ver: 0.000", 2, 2400},
                        {"ab", "ver: 1.060", 1, 1280},
                        {"ABCDEFGH", "ver: 4294967.295", 7, 0}};
    for (size_t i = 0; i < 4; ++i) {
        SCOPED_TRACE(rows[i].version);
        EXPECT_EQ(Narrow(records[i]->m_name), rows[i].name);
        EXPECT_EQ(Narrow(records[i]->m_versionText), rows[i].version);
        EXPECT_EQ(records[i]->m_role, rows[i].role);
        EXPECT_EQ(records[i]->m_modelCode, rows[i].model);
    }
}

TEST_F(Network, AFloodOfRepliesIsCutOffByTheRunsLimit) {
    std::vector<BYTE> reply(24, 0);
    WriteTerminalHeader(reply.data(), 1000, 0);
    // Every 100 ms for at most 8 s: the probe would never see 300 ms of quiet.
    std::thread pester = Pester(reply, 80, milliseconds(0), milliseconds(100));
    const auto records = Discover();
    // Set before the join, which would otherwise wait for the rest of the 80 datagrams, about 5 s
    // more.
    stopPester = true;
    pester.join();
    // The run is cut off at about 3 s. At one reply per 100 ms that makes about 30 records, so 20
    // leaves room for a slow machine.
    EXPECT_GE(took, milliseconds(2900));
    EXPECT_LT(took, milliseconds(3600));
    EXPECT_GE(records.size(), 20u);
}

// The real dialog in the terminal host.
class NetworkDialog : public Network {
protected:
    void SetUp() override {
        Network::SetUp();
        theApp.m_pMainWnd = &dlg;
    }
    void TearDown() override {
        theApp.m_pMainWnd = nullptr;
        Network::TearDown();
    }
    QListWidget* List() {
        return qobject_cast<QListWidget*>(ui_test::Widget(dlg, IDC_DEVICE_LIST));
    }
    QStringList Lines() {
        QStringList lines;
        for (int i = 0; i < List()->count(); ++i) {
            lines << List()->item(i)->text();
        }
        return lines;
    }
    QString RemoteAddress() {
        DWORD address = 0;
        dlg.m_remoteAddress.GetAddress(address);
        return QString("%1.%2.%3.%4")
            .arg(address >> 24)
            .arg((address >> 16) & 255)
            .arg((address >> 8) & 255)
            .arg(address & 255);
    }
    // Hides Network::Discover: the probe runs through the button, and its records end up in
    // dlg.m_devices and not in list, which stays null for TearDown. The tests read the lines right
    // after the click, so the handler must have finished by the time it returns.
    void Discover() { QTest::mouseClick(ui_test::Widget(dlg, IDC_DISCOVER), Qt::LeftButton); }

    CPelkoDlg dlg;
};

TEST_F(NetworkDialog, DiscoveryFillsTheSortedListAndChoosingALineSetsTheRemoteEnd) {
    Simulator beta(hosts[0], {"--device", "beta:2500:2:2400"});
    Simulator alpha(hosts[1], {"--device", "alpha:1060:1:1280", "--delay", "50"});
    Simulator odd(hosts[2], {"--device", ":2500:0:9", "--delay", "100"});
    ui_test::RunModal(dlg, [&] {
        ui_test::Type(dlg, IDC_REMOTE_PORT, "1234");
        Discover();
        EXPECT_EQ(Lines(), QStringList({" (TCP), ?\?\?\?-ver: 2.500, Unused, Found",
                                        "alpha (TCP), 1280-ver: 1.060, Master, Found",
                                        "beta (TCP), 2400-ver: 2.500, Slave, Found"}));
        EXPECT_EQ(dlg.m_deviceList.GetCurSel(), LB_ERR) << "no line is selected";
        EXPECT_TRUE(dlg.m_remoteAddress.IsBlank());
        EXPECT_EQ(ui_test::LineEdit(dlg, IDC_REMOTE_PORT)->text(), "1234");

        // A click on alpha's line.
        QListWidget* list = List();
        // Item views take mouse events on their viewport, and visualItemRect is in its
        // coordinates.
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {},
                          list->visualItemRect(list->item(1)).center());
        EXPECT_EQ(RemoteAddress(), QString::fromStdString(hosts[1].address));
        EXPECT_EQ(ui_test::LineEdit(dlg, IDC_REMOTE_PORT)->text(), "3860");
        // The arrow key moves to beta's line.
        ui_test::Type(dlg, IDC_REMOTE_PORT, "1");
        // The port was overwritten with 1 first, so 3860 can only come back if the key press sets
        // the remote end as a click does.
        list->setFocus();
        QTest::keyClick(list, Qt::Key_Down);
        EXPECT_EQ(RemoteAddress(), QString::fromStdString(hosts[0].address));
        EXPECT_EQ(ui_test::LineEdit(dlg, IDC_REMOTE_PORT)->text(), "3860");
    });
}

TEST_F(NetworkDialog, ASecondDiscoveryReplacesTheFirst) {
    ui_test::RunModal(dlg, [&] {
        {
            Simulator first(hosts[0], {"--device", "first:1:1:1280", "--answers", "2"});
            Discover();
            EXPECT_EQ(List()->count(), 2);
        }
        Simulator second(hosts[1], {"--device", "second:1:1:1280"});
        Discover();
        EXPECT_EQ(Lines(), QStringList({"second (TCP), 1280-ver: 0.001, Master, Found"}));
        // The dialog's own records are checked too, not just the lines: one record with nothing
        // after it. Inside the lambda a failed ASSERT leaves only the lambda.
        ASSERT_NE(dlg.m_devices, nullptr);
        EXPECT_EQ(dlg.m_devices->m_next, nullptr);
    });
}

TEST_F(NetworkDialog, DiscoverPickSendAndSeeTheAnswer) {
    Simulator device(hosts[0], {"--device", "echo:1000:1:1280"});
    Simulator other(hosts[1], {"--device", "fixed:1000:2:2400", "--answer", "OK\\r\\n"});
    ui_test::RunModal(dlg, [&] {
        Discover();
        ASSERT_EQ(List()->count(), 2);
        // One device after the other, each answer awaited: the two answer independently.
        for (int row = 0; row < 2; ++row) {
            QListWidget* list = List();
            QTest::mouseClick(list->viewport(), Qt::LeftButton, {},
                              list->visualItemRect(list->item(row)).center());
            // The field gets six characters; the backslash and r go out as one carriage return,
            // which makes the 5 bytes the device reports below.
            ui_test::Type(dlg, IDC_MESSAGE, "ping\\r");
            QTest::mouseClick(ui_test::Widget(dlg, IDC_SEND), Qt::LeftButton);
            // Each exchange adds one ended line, and the empty line after it counts as well: 2
            // lines after row 0, 3 after row 1.
            EXPECT_TRUE(
                ui_test::PumpUntil([&] { return dlg.m_logEdit.GetLineCount() == row + 2; }, 3000));
        }
        const CString log = dlg.m_logEdit.GetWindowText();
        EXPECT_TRUE(log == _T("ping\\r\r\nOK\\r\\n\r\n")) << Narrow(log);
        ui_test::Screenshot(QtWidgetOf(dlg.m_hWnd), "terminal-window-exchange");
        const std::string seen = device.ReadLine(milliseconds(500));
        EXPECT_EQ(seen.rfind("request", 0), 0u);
        EXPECT_EQ(device.ReadLine(milliseconds(500)),
                  "datagram from " + netns::TerminalAddress() + " id 0 reply port 3863 bytes 5");
    });
}
