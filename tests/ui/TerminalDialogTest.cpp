// The real terminal dialog with real sockets on loopback, driven as a user drives it. The same
// tests run on both window backends.
#include "discovery/DeviceRecord.h"
#include "log/LogStore.h"
#include "platform/Controls.h"
#include "platform/LogFiles.h"
#include "platform/MenuAccessKeys.h"
#include "platform/Resources.h"
#include "platform/WinSock.h"
#include "tests/ui/TerminalDialogFixture.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

using namespace ui_test;
using test::Bytes;
using test::Frame;
using test::ToBytes;

TEST_F(TerminalDialog, OpensWithTheTemplateStateAndFocusOnExit) {
    Run([&] {
        EXPECT_TRUE(Field(IDC_REMOTE_PORT) == _T("0"));
        EXPECT_TRUE(Field(IDC_LOCAL_PORT) == _T("3863"));
        EXPECT_TRUE(Field(IDC_FRAME_ID) == _T("0"));
        EXPECT_TRUE(Field(IDC_MESSAGE).IsEmpty());
        EXPECT_TRUE(LogText().IsEmpty());
        EXPECT_TRUE(dlg.m_remoteAddress.IsBlank());
        EXPECT_EQ(dlg.m_deviceList.GetCount(), 0);
        EXPECT_EQ(theApp.m_link.m_port, DEFAULT_LOCAL_PORT);
        EXPECT_EQ(FocusId(), IDOK);
        EXPECT_TRUE(dlg.GetWindowText() == _T("Pelko"));

        CMenu* menu = dlg.GetSystemMenu(FALSE);
        ASSERT_NE(menu, nullptr);
        const UINT count = menu->GetMenuItemCount();
        ASSERT_GE(count, 2u);
        EXPECT_EQ(menu->GetMenuState(count - 2, MF_BYPOSITION) & MF_SEPARATOR, MF_SEPARATOR);
        CString about;
        menu->GetMenuString(count - 1, about, MF_BYPOSITION);
        // Its key A, unless one of the system's own items holds it (Wine's "&About Wine").
        bool systemsA = false;
        for (UINT i = 0; i < count; ++i) {
            CString item;
            menu->GetMenuString(i, item, MF_BYPOSITION);
            systemsA = systemsA || (menu->GetMenuItemID(static_cast<int>(i)) >= SC_SIZE &&
                                    AccessKey(item) == 'A');
        }
        EXPECT_TRUE(about == (systemsA ? _T("A&bout Pelko...") : _T("&About Pelko...")))
            << Narrow(about);
        EXPECT_EQ(menu->GetMenuItemID(static_cast<int>(count) - 1), IDM_ABOUTBOX);

        // Tab stops follow the template order.
        const int order[] = {IDC_REMOTE_ADDRESS,
                             IDC_REMOTE_PORT,
                             IDC_LOCAL_PORT,
                             IDC_DEVICE_LIST,
                             IDC_MESSAGE,
                             IDC_SEND,
                             IDC_LOG,
                             IDC_DISCOVER,
                             IDC_SET_LOCAL_PORT,
                             IDC_FRAME_ID,
                             IDOK};
        for (int id : order) {
            PressKey(Key::Tab);
            EXPECT_TRUE(PumpUntil([&] { return FocusId() == id; }, 500)) << id;
        }
        EXPECT_EQ(dlg.SendMessage(WM_QUERYDRAGICON), reinterpret_cast<LRESULT>(dlg.m_hIcon));

        // Centred on the work area, or at its left or top where it is too wide or too tall.
        const RECT work = WorkArea();
        const RECT frame = FrameRect(dlg.m_hWnd);
        if (frame.right - frame.left <= work.right - work.left) {
            EXPECT_LE(std::abs((frame.left + frame.right) - (work.left + work.right)), 4);
        } else {
            EXPECT_EQ(frame.left, work.left);
        }
        if (frame.bottom - frame.top <= work.bottom - work.top) {
            EXPECT_LE(std::abs((frame.top + frame.bottom) - (work.top + work.bottom)), 4);
        } else {
            EXPECT_EQ(frame.top, work.top);
        }
    });
}

TEST_F(TerminalDialog, EnterInTheMessageFieldSendsTheLineAsTyped) {
    Run([&] {
        TypeAddress(dlg, IDC_REMOTE_ADDRESS, "127.0.0.1");
        TypePort(IDC_REMOTE_PORT, peer.Port());
        Type(dlg, IDC_FRAME_ID, "7");
        Type(dlg, IDC_MESSAGE, "AT\\r\\n\\\\x");
        PressKey(Key::Return);
        auto first = Sent();
        ASSERT_TRUE(first);
        EXPECT_EQ(first->bytes, Frame(7, 3863, ToBytes("AT\r\n\\x")));
        // The message field keeps its text; Send sends the same again.
        EXPECT_TRUE(Field(IDC_MESSAGE) == _T("AT\\r\\n\\\\x"));
        Click(dlg, IDC_SEND);
        auto second = Sent();
        ASSERT_TRUE(second);
        EXPECT_EQ(second->bytes, first->bytes);
        EXPECT_EQ(second->fromPort, first->fromPort);
    });
}

TEST_F(TerminalDialog, TabLeavesTheAddressControlFromAnyOfItsParts) {
    Run([&] {
        TypeAddress(dlg, IDC_REMOTE_ADDRESS, "10.1.2.3");
        ASSERT_EQ(FocusId(), IDC_REMOTE_ADDRESS) << "the focus is in the last part";
        PressKey(Key::Tab);
        EXPECT_TRUE(PumpUntil([&] { return FocusId() == IDC_REMOTE_PORT; }, 500)) << FocusId();
        TypeAddress(dlg, IDC_REMOTE_ADDRESS, "10.1");
        PressKey(Key::Tab, {true, false});
        EXPECT_TRUE(PumpUntil([&] { return FocusId() == IDOK; }, 500)) << FocusId();
        PressKey(Key::Tab);
        EXPECT_TRUE(PumpUntil([&] { return FocusId() == IDC_REMOTE_ADDRESS; }, 500));
    });
}

TEST_F(TerminalDialog, EnterPressesTheFocusedButtonOrElseSend) {
    // Focus in the device list: Enter goes to the default button, Send.
    Run([&] {
        TypeAddress(dlg, IDC_REMOTE_ADDRESS, "127.0.0.1");
        TypePort(IDC_REMOTE_PORT, peer.Port());
        Type(dlg, IDC_MESSAGE, "from the list");
        dlg.GetDlgItem(IDC_DEVICE_LIST)->SetFocus();
        PressKey(Key::Return);
        auto d = Sent();
        ASSERT_TRUE(d);
        EXPECT_EQ(d->bytes, Frame(0, 3863, ToBytes("from the list")));
    });
    // Focus on Exit: Enter presses Exit.
    CPelkoDlg second;
    theApp.m_pMainWnd = &second;
    EXPECT_EQ(RunModal(second,
                       [&] {
                           second.GetDlgItem(IDOK)->SetFocus();
                           PressKey(Key::Return);
                           Pump(50);
                       }),
              IDOK);
}

TEST_F(TerminalDialog, EnterAsTheFirstKeyPressesExitWhichHasTheFocus) {
    CPelkoDlg opened;
    theApp.m_pMainWnd = &opened;
    EXPECT_EQ(RunModal(opened,
                       [&] {
                           PressKey(Key::Return);
                           Pump(50);
                       }),
              IDOK)
        << "Send, the default button, would have left the window open";
}

TEST_F(TerminalDialog, NumericFieldsReadAsTheCLibraryDoes) {
    Run([&] {
        TypeAddress(dlg, IDC_REMOTE_ADDRESS, "127.0.0.1");
        TypePort(IDC_REMOTE_PORT, peer.Port());
        struct Row {
            const char* typed;
            std::uint32_t id;
        };
        const Row rows[] = {{" 7 ", 7}, {"7x", 7}, {"+7", 7}, {"-1", 4294967295u}, {"0012", 12}};
        BoxAnswerer boxes;
        for (const Row& row : rows) {
            SCOPED_TRACE(row.typed);
            Type(dlg, IDC_FRAME_ID, row.typed);
            Click(dlg, IDC_SEND);
            auto d = Sent();
            ASSERT_TRUE(d);
            EXPECT_EQ(TerminalId(d->bytes.data()), row.id);
        }
        EXPECT_TRUE(boxes.Seen().empty());
        // -1 was read last but one; after a displayed message the field shows the value read.
        Type(dlg, IDC_FRAME_ID, "-1");
        Click(dlg, IDC_SEND);
        ASSERT_TRUE(Sent());
        Arrive(ToBytes("x"));
        Tick();
        EXPECT_TRUE(Field(IDC_FRAME_ID) == _T("4294967295"));
    });
}

TEST_F(TerminalDialog, AnUnreadableFieldIsReportedAndTheLineGoesOutWithThePreviousValues) {
    Run([&] {
        TypeAddress(dlg, IDC_REMOTE_ADDRESS, "127.0.0.1");
        TypePort(IDC_REMOTE_PORT, peer.Port());
        Type(dlg, IDC_FRAME_ID, "5");
        Type(dlg, IDC_MESSAGE, "one");
        Click(dlg, IDC_SEND);
        ASSERT_TRUE(Sent());

        struct Row {
            const char* name;
            int field;
            const char* typed;
            const TCHAR* message;
        };
        const Row rows[] = {
            {"letters in the remote port", IDC_REMOTE_PORT, "abc", _T("Please enter an integer.")},
            {"empty ID", IDC_FRAME_ID, "", _T("Please enter a positive integer.")},
            {"blank ID", IDC_FRAME_ID, "   ", _T("Please enter a positive integer.")},
            {"sign without digits", IDC_REMOTE_PORT, "-x", _T("Please enter an integer.")},
            {"ID beyond 32 bits", IDC_FRAME_ID, "4294967296",
             _T("Please enter a positive integer.")},
            {"port beyond 32 bits", IDC_REMOTE_PORT, "2147483648", _T("Please enter an integer.")},
        };
        for (const Row& row : rows) {
            SCOPED_TRACE(row.name);
            Type(dlg, row.field, row.typed);
            // Fields after the failing one are not read: the ID typed here is not used
            // when the remote port fails.
            if (row.field == IDC_REMOTE_PORT) {
                Type(dlg, IDC_FRAME_ID, "9");
            }
            Type(dlg, IDC_MESSAGE, "two");
            BoxAnswerer boxes;
            Click(dlg, IDC_SEND);
            ASSERT_TRUE(PumpUntil([&] { return !boxes.Seen().empty(); }, 1000));
            ASSERT_EQ(boxes.Seen().size(), 1u);
            EXPECT_TRUE(boxes.Seen()[0].text == row.message);
            EXPECT_TRUE(boxes.Seen()[0].caption == _T("Pelko"));
            EXPECT_EQ(boxes.Seen()[0].icon, MB_ICONEXCLAMATION);
            EXPECT_EQ(boxes.Seen()[0].owner, dlg.m_hWnd);
            EXPECT_TRUE(PumpUntil([&] { return FocusId() == row.field; }, 500));
            EXPECT_TRUE(Selected(row.field) == CString(row.typed));
            auto d = Sent();
            ASSERT_TRUE(d) << "the line is still sent";
            if (row.field == IDC_REMOTE_PORT) {
                // Previous port (it arrived), previous ID, previous message.
                EXPECT_EQ(d->bytes, Frame(5, 3863, ToBytes("one")));
            } else {
                EXPECT_EQ(d->bytes, Frame(5, 3863, ToBytes("two")));
            }
            // Back to readable values, read by one more line.
            if (row.field == IDC_FRAME_ID) {
                Type(dlg, row.field, "5");
            } else {
                TypePort(row.field, peer.Port());
            }
            Type(dlg, IDC_FRAME_ID, "5");
            Type(dlg, IDC_MESSAGE, "one");
            Click(dlg, IDC_SEND);
            ASSERT_TRUE(Sent());
        }
    });
}

TEST_F(TerminalDialog, ALineTooLongForOneDatagramIsRefusedWithAWarning) {
    Run([&] {
        TypeAddress(dlg, IDC_REMOTE_ADDRESS, "127.0.0.1");
        TypePort(IDC_REMOTE_PORT, peer.Port());
        dlg.GetDlgItem(IDC_MESSAGE)->SetWindowText(CString(std::basic_string<TCHAR>(256, 'z')));
        BoxAnswerer boxes;
        Click(dlg, IDC_SEND);
        ASSERT_TRUE(PumpUntil([&] { return !boxes.Seen().empty(); }, 1000));
        EXPECT_EQ(boxes.Seen()[0].icon, MB_ICONEXCLAMATION);
        EXPECT_FALSE(peer.Receive(std::chrono::milliseconds(200)));
        dlg.GetDlgItem(IDC_MESSAGE)->SetWindowText(CString(std::basic_string<TCHAR>(255, 'z')));
        Click(dlg, IDC_SEND);
        auto d = Sent();
        ASSERT_TRUE(d);
        EXPECT_EQ(d->bytes.size(), 12u + 255u);
    });
}

TEST_F(TerminalDialog, SetMovesTheReceivePort) {
    Run([&] {
        const int port = test::FreeUdpPort();
        TypePort(IDC_LOCAL_PORT, port);
        Click(dlg, IDC_SET_LOCAL_PORT);
        ASSERT_TRUE(test::WaitUntilReceiving(theApp.m_link, peer, port));
        peer.SendTo(DEFAULT_LOCAL_PORT, Frame(0, 0, ToBytes("old port")));
        peer.SendTo(port, Frame(0, 0, ToBytes("new port")));
        Pump(100);
        Tick();
        EXPECT_TRUE(LogText() == _T("new port\r\n"));

        // 70000 binds its low 16 bits: 4464.
        Type(dlg, IDC_LOCAL_PORT, "70000");
        Click(dlg, IDC_SET_LOCAL_PORT);
        EXPECT_EQ(theApp.m_link.m_port, 70000);
        ASSERT_TRUE(test::WaitUntilReceiving(theApp.m_link, peer, 4464));
        Arrive(ToBytes("4464"), 4464);
        Tick();
        EXPECT_TRUE(LogText() == _T("new port\r\n4464\r\n"));
    });
}

TEST_F(TerminalDialog, ExitNeedsReadableFieldsWhileEscapeClosesAtOnce) {
    BoxAnswerer boxes;
    const int result = Run([&] {
        Type(dlg, IDC_REMOTE_PORT, "abc");
        Click(dlg, IDOK);
        Pump(50);
        EXPECT_TRUE(IsShown(dlg)) << "Exit must not close the window";
        EXPECT_EQ(boxes.Seen().size(), 1u);
        PressKey(Key::Escape);
        Pump(50);
    });
    EXPECT_EQ(result, IDCANCEL);

    CPelkoDlg second;
    theApp.m_pMainWnd = &second;
    EXPECT_EQ(RunModal(second,
                       [&] {
                           Click(second, IDOK);
                           Pump(50);
                       }),
              IDOK);
    CPelkoDlg third;
    theApp.m_pMainWnd = &third;
    EXPECT_EQ(RunModal(third,
                       [&] {
                           CloseBox(third);
                           Pump(50);
                       }),
              IDCANCEL);
}

TEST_F(TerminalDialog, EachMessageBecomesOneEscapedLine) {
    Run([&] {
        Arrive(Bytes{0x68, 0x69, 0x0D, 0x0A});
        Tick();
        EXPECT_TRUE(LogText() == _T("hi\\r\\n\r\n"));
        Arrive(Bytes{0x00, 0x00});
        Tick();
        EXPECT_TRUE(LogText() == _T("hi\\r\\n\r\n\r\n"));
        // Three in one tick, oldest first.
        peer.SendTo(DEFAULT_LOCAL_PORT, Frame(0, 0, ToBytes("a")));
        peer.SendTo(DEFAULT_LOCAL_PORT, Frame(0, 0, ToBytes("b")));
        Arrive(ToBytes("c"));
        Pump(50);
        Tick();
        EXPECT_TRUE(LogText() == _T("hi\\r\\n\r\n\r\na\r\nb\r\nc\r\n"));
        // A tick with nothing queued changes nothing.
        const CString before = LogText();
        Tick();
        EXPECT_TRUE(LogText() == before);
    });
}

// Every message shown is also kept on disk, whole, with its time and sender, in the user's log
// folder, as the tick shows it; a run that ends normally leaves no file behind.
TEST_F(TerminalDialog, EachMessageShownIsKeptOnDiskAndANormalEndRemovesTheFile) {
    Run([&] {
        Bytes datagram = Frame(77, 4000, ToBytes("kept\r\n"));
        datagram[11] = 0x5A; // a reserved byte, kept as it came
        peer.SendTo(DEFAULT_LOCAL_PORT, datagram);
        Arrive(ToBytes("second"));
        Pump(50);
        Tick();
        const auto files = OwnLogFiles();
        ASSERT_EQ(files.size(), 1u);
        const auto records = pelko_log::LogStore::ReadFile(files[0]);
        ASSERT_EQ(records.size(), 2u) << "written through as the tick showed them";
        EXPECT_EQ(records[0].datagram, datagram);
        EXPECT_EQ(records[0].remoteAddress, 0x7F000001u);
        EXPECT_EQ(records[0].remotePort, peer.Port());
        EXPECT_EQ(records[0].localPort, DEFAULT_LOCAL_PORT);
        EXPECT_FALSE(records[0].outgoing);
        const auto now = std::chrono::duration_cast<std::chrono::microseconds>(
                             std::chrono::system_clock::now().time_since_epoch())
                             .count();
        EXPECT_LT(std::abs(now - records[1].timeMicros), 10'000'000);
    });
    EXPECT_TRUE(OwnLogFiles().empty()) << "the window closed as it should: its file went with it";
}

// The log reads back from the disk what it no longer holds in memory, and the budget takes the
// oldest lines; the log's first line says how many went and why.
TEST_F(TerminalDialog, ASmallDiskBudgetDropsTheOldestLinesAndTheLogSaysSo) {
    theApp.WriteProfileInt(_T("Log"), _T("DiskBudgetMB"), 1);
    Run([&] {
        // 30,000 messages of 100 characters: 4.3 MB of records for a budget of 1 MB, and more
        // lines than memory holds.
        constexpr int kMessages = 30000;
        FillLog(kMessages);
        Arrive(ToBytes("newest"));
        Tick();
        const std::string text = Narrow(LogText());
        const size_t firstBreak = text.find("\r\n");
        ASSERT_NE(firstBreak, std::string::npos);
        const std::string notice = text.substr(0, firstBreak);
        const std::string said = "--- ";
        ASSERT_EQ(notice.rfind(said, 0), 0u) << notice;
        const long long dropped = std::atoll(notice.c_str() + said.size());
        EXPECT_NE(notice.find(" earlier lines were dropped"), std::string::npos) << notice;
        EXPECT_NE(notice.find("disk budget of 1 MB"), std::string::npos) << notice;
        EXPECT_GT(dropped, kMessages / 2);
        EXPECT_EQ(dropped % 64, 0);
        // The first line kept follows, read back from the disk.
        char second[32];
        std::snprintf(second, sizeof second, "message %05lld x", dropped);
        EXPECT_EQ(text.find(second), firstBreak + 2) << text.substr(firstBreak, 40);
        EXPECT_EQ(dlg.m_logEdit.GetLineCount(), kMessages - static_cast<int>(dropped) + 3);
        EXPECT_EQ(text.substr(text.size() - 8), "newest\r\n");
        EXPECT_EQ(FirstVisibleLine(), dlg.m_logEdit.GetLineCount() - LOG_VIEW_LINES);
        std::uintmax_t bytes = 0;
        for (const auto& file : pelko_log::LogStore::CaptureFiles(UserLogFolder())) {
            bytes += std::filesystem::file_size(file);
        }
        EXPECT_LE(bytes, 1u << 20) << "the folder keeps to its budget";
    });
    theApp.WriteProfileInt(_T("Log"), _T("DiskBudgetMB"), 0);
}

// Lines sent alone can make the budget drop the oldest lines, with the sent view off: the log's
// first line says so at the next tick, and the control shows what is kept.
TEST_F(TerminalDialog, DropsMadeBySentLinesReachTheLog) {
    theApp.WriteProfileInt(_T("Log"), _T("DiskBudgetMB"), 1);
    Run([&] {
        FillLog(3000);
        Tick();
        ASSERT_EQ(dlg.m_log.First(), 0);
        ui_test::TypeAddress(dlg, IDC_REMOTE_ADDRESS, "127.0.0.1");
        TypePort(IDC_REMOTE_PORT, peer.Port());
        ui_test::Type(dlg, IDC_MESSAGE, std::string(250, 's'));
        for (int i = 0; i < 5000; ++i) {
            dlg.OnSend();
        }
        Tick();
        ASSERT_GT(dlg.m_log.First(), 0) << "the sent lines made the budget drop received ones";
        const std::string text = Narrow(LogText());
        EXPECT_EQ(text.rfind("--- ", 0), 0u) << text.substr(0, 80);
        EXPECT_EQ(dlg.m_logEdit.GetLineCount(), dlg.m_log.Lines() - dlg.m_log.First() + 2);
    });
    theApp.WriteProfileInt(_T("Log"), _T("DiskBudgetMB"), 0);
}

// A copy of a long log is made a slice at a time: messages go on being shown meanwhile, and the
// clipboard gets the whole selection.
TEST_F(TerminalDialog, ALongCopyLetsTheWindowGoOnAndCopiesTheWholeSelection) {
    Run([&] {
        constexpr int kMessages = 20000;
        FillLog(kMessages);
        dlg.m_logEdit.SetSel(0, -1);
        dlg.m_logEdit.SendMessage(WM_COPY);
        Arrive(ToBytes("during the copy"));
        Tick();
        EXPECT_EQ(dlg.m_logEdit.GetLineCount(), kMessages + 2) << "shown while the copy goes on";
        const size_t whole = size_t{kMessages} * (100 + kCopiedLineEnd.size());
        ASSERT_TRUE(PumpUntil(
            [&] { return static_cast<size_t>(ClipboardText().GetLength()) == whole; }, 20000))
            << ClipboardText().GetLength();
        const std::string copied = Narrow(ClipboardText());
        EXPECT_EQ(copied.substr(0, 16), "message 00000 xx");
        EXPECT_EQ(copied.substr(whole - 100 - kCopiedLineEnd.size(), 16), "message 19999 xx");
        EXPECT_EQ(copied.substr(whole - kCopiedLineEnd.size()), kCopiedLineEnd);
    });
}

TEST_F(TerminalDialog, TheNewestLinesAreBroughtIntoViewAfterEachMessage) {
    Run([&] {
        for (int i = 1; i <= 24; ++i) {
            Arrive(ToBytes("line " + std::to_string(i)));
            Tick();
        }
        EXPECT_EQ(dlg.m_logEdit.GetLineCount(), 25);
        EXPECT_EQ(FirstVisibleLine(), 0);
        Arrive(ToBytes("line 25"));
        Tick();
        EXPECT_EQ(dlg.m_logEdit.GetLineCount(), 26);
        EXPECT_EQ(FirstVisibleLine(), 1);

        // The user's scroll stays until the next message.
        EXPECT_EQ(ScrollBarPosition(dlg.m_logEdit), 1) << "the scroll bar follows the view";
        DragScrollBar(dlg.m_logEdit, 0);
        Tick();
        EXPECT_EQ(FirstVisibleLine(), 0);
        Arrive(ToBytes("line 26"));
        Tick();
        EXPECT_EQ(FirstVisibleLine(), 2);
    });
}

// At whatever scale the display has (the test command runs this at 1, 1.5 and 2 on Linux and at
// 96, 144 and 192 dots per inch under Wine), the window is its template, scaled: each control
// where the template puts it, inside the window, its text whole, none over another, and the log
// tall enough for its 25-line view.
TEST_F(TerminalDialog, EveryControlKeepsItsTemplatePlaceAtTheDisplaysScale) {
    Run([&] {
        ShowLines(30);
        const DialogTemplate& layout = *AfxFindDialogTemplate(IDD_PELKO_DIALOG);
        const RECT client = ClientArea(dlg);
        const double sx = static_cast<double>(client.right - client.left) / layout.cx;
        const double sy = static_cast<double>(client.bottom - client.top) / layout.cy;
        // Dialog units are whole pixels apart only at some scales: a unit of rounding either way.
        const double slack = 1 + std::max(sx, sy);
        std::vector<RECT> placed;
        for (int i = 0; i < layout.itemCount; ++i) {
            const DialogItemTemplate& item = layout.items[i];
            SCOPED_TRACE("control " + std::to_string(item.id));
            CWnd* control = dlg.GetDlgItem(item.id);
            ASSERT_NE(control, nullptr);
            const RECT r = FrameRect(control->m_hWnd);
            EXPECT_NEAR(r.left - client.left, item.x * sx, slack);
            EXPECT_NEAR(r.top - client.top, item.y * sy, slack);
            EXPECT_NEAR(r.right - r.left, item.cx * sx, slack);
            EXPECT_NEAR(r.bottom - r.top, item.cy * sy, slack);
            EXPECT_TRUE(r.left >= client.left && r.top >= client.top && r.right <= client.right &&
                        r.bottom <= client.bottom)
                << "clipped by the window";
            const CString kind(item.windowClass);
            if (kind == _T("Static") || kind == _T("Button")) {
                EXPECT_LE(TextWidth(*control), r.right - r.left) << "its text is cut off";
            }
            placed.push_back(r);
        }
        for (size_t i = 0; i < placed.size(); ++i) {
            for (size_t j = i + 1; j < placed.size(); ++j) {
                const RECT& a = placed[i];
                const RECT& b = placed[j];
                const bool overlap = std::max(a.left, b.left) < std::min(a.right, b.right) &&
                                     std::max(a.top, b.top) < std::min(a.bottom, b.bottom);
                EXPECT_FALSE(overlap) << "controls " << layout.items[i].id << " and "
                                      << layout.items[j].id << " overlap";
            }
        }
        // The log's lines grow with the font: its view holds as many at every scale.
        EXPECT_GE(LinesInView(dlg.m_logEdit), 25);
        EXPECT_LE(LinesInView(dlg.m_logEdit), 32);
        EXPECT_EQ(FirstVisibleLine(), 31 - 25) << "the last 25 lines at the top of the view";
    });
}

namespace {
// The log's selection as EM_GETSEL gives it: start, end (the caret's end).
std::pair<int, int> LogSelection(CWnd& log) {
    DWORD start = 0, end = 0;
    log.SendMessage(EM_GETSEL, reinterpret_cast<WPARAM>(&start), reinterpret_cast<LPARAM>(&end));
    return {static_cast<int>(start), static_cast<int>(end)};
}
} // namespace

// As in a read-only edit control: the arrows, Home, End and the page keys move the caret (with
// Ctrl, to the text's ends and by words), Shift with any of them extends the selection.
TEST_F(TerminalDialog, TheLogIsWalkedAndSelectedFromTheKeyboard) {
    Run([&] {
        for (const char* line : {"first", "second line", "third"}) {
            Arrive(ToBytes(line));
            Tick();
        }
        // "first\r\n" 0-5, "second line\r\n" 7-18, "third\r\n" 20-25, then 27 at the end.
        Click(dlg, IDC_LOG);
        using P = std::pair<int, int>;
        struct Row {
            const char* name;
            Key key;
            Held held;
            P selection;
        };
        const Row rows[] = {
            {"Ctrl+Home", Key::Home, {false, true}, P{0, 0}},
            {"Shift+Down", Key::Down, {true, false}, P{0, 7}},
            {"Shift+End", Key::End, {true, false}, P{0, 18}},
            {"Shift+Right over the line break", Key::Right, {true, false}, P{0, 20}},
            {"Left drops the selection", Key::Left, {}, P{18, 18}},
            {"Home", Key::Home, {}, P{7, 7}},
            {"Ctrl+Right, a word on", Key::Right, {false, true}, P{14, 14}},
            {"Shift+Ctrl+Left, back a word", Key::Left, {true, true}, P{7, 14}},
            {"Up", Key::Up, {}, P{0, 0}},
            {"Right", Key::Right, {}, P{1, 1}},
            {"Shift+Ctrl+End", Key::End, {true, true}, P{1, 27}},
            {"Shift+PageUp", Key::PageUp, {true, false}, P{1, 0}},
            {"PageDown", Key::PageDown, {}, P{27, 27}},
        };
        for (const Row& row : rows) {
            SCOPED_TRACE(row.name);
            PressKey(row.key, row.held);
            const auto [start, end] = LogSelection(dlg.m_logEdit);
            EXPECT_EQ(std::min(start, end), std::min(row.selection.first, row.selection.second));
            EXPECT_EQ(std::max(start, end), std::max(row.selection.first, row.selection.second));
        }
        // The keys that belong to the dialog still reach it.
        PressKey(Key::Tab);
        const CWnd* focus = CWnd::GetFocus();
        EXPECT_TRUE(focus != nullptr && focus->m_hWnd != dlg.m_logEdit.m_hWnd);
    });
}

// A device that keeps sending neither moves the user's caret nor drops the selection, and the
// newest line still stands 25th from the top.
TEST_F(TerminalDialog, TheSelectionSurvivesArrivingLines) {
    Run([&] {
        ShowLines(3);
        Click(dlg, IDC_LOG);
        PressKey(Key::Home, {false, true});
        PressKey(Key::Down);
        PressKey(Key::Down, {true, false});
        ASSERT_TRUE(Selected(IDC_LOG) == _T("line 2\r\n"));
        const auto before = LogSelection(dlg.m_logEdit);
        for (int i = 4; i <= 40; ++i) {
            Arrive(ToBytes("line " + std::to_string(i)));
            Tick();
        }
        EXPECT_EQ(LogSelection(dlg.m_logEdit), before);
        EXPECT_TRUE(Selected(IDC_LOG) == _T("line 2\r\n"));
        EXPECT_EQ(FirstVisibleLine(), 41 - 25) << "the view rule holds";
        PressKey(Key::Down, {true, false});
        EXPECT_TRUE(Selected(IDC_LOG) == _T("line 2\r\nline 3\r\n"))
            << "the selection goes on from where it was";
        // Copied with the system's line ends, which screen readers read too (a screen reader
        // compares the two).
        dlg.m_logEdit.SendMessage(WM_COPY);
        EXPECT_EQ(Narrow(ClipboardText()), "line 2" + kCopiedLineEnd + "line 3" + kCopiedLineEnd);

        // Other text than an extension drops it, as in the edit control.
        dlg.m_logEdit.SetWindowText(_T("new\r\n"));
        EXPECT_EQ(LogSelection(dlg.m_logEdit), (std::pair<int, int>{0, 0}));
    });
}

// Smooth wheels and touchpads send parts of a notch: they add up until they make a line.
TEST_F(TerminalDialog, TheLogScrollsByEveryPartOfAWheelNotch) {
    Run([&] {
        ShowLines(30);
        dlg.m_logEdit.SendMessage(EM_LINESCROLL, 0, -6);
        ASSERT_EQ(FirstVisibleLine(), 0);
        // Three lines a notch: 40 is a line, 20 half of one.
        TurnWheel(dlg.m_logEdit, -40);
        EXPECT_EQ(FirstVisibleLine(), 1);
        TurnWheel(dlg.m_logEdit, -20);
        EXPECT_EQ(FirstVisibleLine(), 1);
        TurnWheel(dlg.m_logEdit, -20);
        EXPECT_EQ(FirstVisibleLine(), 2);
        TurnWheel(dlg.m_logEdit, 120);
        EXPECT_EQ(FirstVisibleLine(), 0);
    });
}

namespace {
// Stands in for the log's wrapper and records every message the dialog sends the log control.
class LogSpy : public CEdit {
public:
    struct Sent {
        UINT message;
        WPARAM wParam;
        LPARAM lParam;
        bool operator==(const Sent&) const = default;
    };
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override {
        if (message >= EM_GETSEL && message <= EM_GETFIRSTVISIBLELINE) {
            seen.push_back({message, wParam, lParam});
        }
        return CEdit::WindowProc(message, wParam, lParam);
    }
    std::vector<Sent> seen;
};
} // namespace

TEST_F(TerminalDialog, EachTickCountsTheLinesOnceAndScrollsTheNewestIntoView) {
    Run([&] {
        // The dialog keeps sending through its own wrapper; the window hands them to the spy.
        LogSpy spy;
        spy.SubclassWindow(dlg.m_logEdit.m_hWnd);
        // Two messages while the log is short, then 24 more, then three in one tick.
        Arrive(ToBytes("1"));
        peer.SendTo(DEFAULT_LOCAL_PORT, Frame(0, 0, ToBytes("2")));
        Pump(50);
        Tick();
        const std::vector<LogSpy::Sent> shortLog = {{EM_GETLINECOUNT, 0, 0},
                                                    {EM_GETFIRSTVISIBLELINE, 0, 0}};
        EXPECT_EQ(spy.seen, shortLog);
        for (int i = 3; i <= 26; ++i) {
            Arrive(ToBytes(std::to_string(i)));
            Tick();
        }
        spy.seen.clear();
        peer.SendTo(DEFAULT_LOCAL_PORT, Frame(0, 0, ToBytes("27")));
        peer.SendTo(DEFAULT_LOCAL_PORT, Frame(0, 0, ToBytes("28")));
        Arrive(ToBytes("29"));
        Pump(50);
        Tick();
        // 29 messages make 30 lines: the view moves from line 2 to line 5 in one step.
        const std::vector<LogSpy::Sent> longLog = {
            {EM_GETLINECOUNT, 0, 0}, {EM_GETFIRSTVISIBLELINE, 0, 0}, {EM_LINESCROLL, 0, 3}};
        EXPECT_EQ(spy.seen, longLog);
        EXPECT_EQ(FirstVisibleLine(), 5);
        spy.UnsubclassWindow();
        dlg.m_logEdit.SubclassWindow(dlg.m_logEdit.UnsubclassWindow());
    });
}

TEST_F(TerminalDialog, AMessageLeavesTheUsersTypingAndShowsNumbersPlainly) {
    Run([&] {
        Type(dlg, IDC_MESSAGE, "half a li");
        Type(dlg, IDC_LOCAL_PORT, "03863");
        CWnd* message = dlg.GetDlgItem(IDC_MESSAGE);
        message->SetFocus();
        message->SendMessage(EM_SETSEL, 4, 4);
        Arrive(ToBytes("news"));
        Tick();
        EXPECT_TRUE(Field(IDC_MESSAGE) == _T("half a li"));
        EXPECT_EQ(static_cast<DWORD>(message->SendMessage(EM_GETSEL)), MAKELPARAM(4, 4));
        EXPECT_TRUE(Field(IDC_LOCAL_PORT) == _T("3863"));
    });
}

TEST_F(TerminalDialog, AMessageNeverOverwritesWhatTheUserTypesAroundAnUnreadableField) {
    Run([&] {
        Type(dlg, IDC_REMOTE_PORT, "");
        Type(dlg, IDC_LOCAL_PORT, "4000");
        Type(dlg, IDC_MESSAGE, "typed after");
        Type(dlg, IDC_FRAME_ID, "77");
        BoxAnswerer boxes;
        Arrive(ToBytes("one"));
        Tick();
        EXPECT_TRUE(LogText() == _T("one\r\n"));
        EXPECT_TRUE(Field(IDC_REMOTE_PORT).IsEmpty());
        EXPECT_TRUE(Field(IDC_LOCAL_PORT) == _T("4000"));
        EXPECT_TRUE(Field(IDC_MESSAGE) == _T("typed after"));
        EXPECT_TRUE(Field(IDC_FRAME_ID) == _T("77"));
        EXPECT_TRUE(boxes.Seen().empty());
        // The fields that could be read were read.
        EXPECT_EQ(dlg.m_localPort, 4000);
        EXPECT_EQ(dlg.m_frameId, 77u);

        // Choosing a device still fills the port the user had emptied.
        dlg.m_remotePort = DEVICE_PORT;
        dlg.UpdateData(FALSE);
        EXPECT_TRUE(Field(IDC_REMOTE_PORT) == _T("3860"));
        // Send still reports the field and stops reading there.
        Type(dlg, IDC_REMOTE_PORT, "x");
        Click(dlg, IDC_SEND);
        EXPECT_TRUE(PumpUntil([&] { return boxes.Seen().size() == 1; }, 1000));
    });
}

TEST_F(TerminalDialog, TheTimerShowsAMessageWithinHalfASecond) {
    Run(
        [&] {
            ASSERT_TRUE(PumpUntil([&] { return theApp.m_link.m_rebind == false; }));
            test::UdpPeer sender;
            Pump(150);
            sender.SendTo(DEFAULT_LOCAL_PORT, Frame(0, 0, ToBytes("timely")));
            EXPECT_TRUE(PumpUntil([&] { return LogText() == _T("timely\r\n"); }, 800));
        },
        true);
}

TEST_F(TerminalDialog, TheTimerKeepsShowingMessagesWhileAModalBoxIsOpen) {
    Run(
        [&] {
            bool shownWhileOpen = false;
            Later(50, [&] {
                CWnd* about = ActiveModal(dlg);
                EXPECT_NE(about, nullptr);
                EXPECT_FALSE(IsEnabled(dlg.m_hWnd)) << "the About box disables its owner";
                test::UdpPeer sender;
                sender.SendTo(DEFAULT_LOCAL_PORT, Frame(0, 0, ToBytes("meanwhile")));
                shownWhileOpen = PumpUntil([&] { return LogText() == _T("meanwhile\r\n"); }, 1500);
                PressKey(Key::Escape);
            });
            dlg.SendMessage(WM_SYSCOMMAND, IDM_ABOUTBOX, 0);
            EXPECT_TRUE(shownWhileOpen);
            EXPECT_TRUE(IsEnabled(dlg.m_hWnd));
        },
        true);
}

TEST_F(TerminalDialog, TheTimerReadsAnUnreadableFieldWithoutRaisingBoxes) {
    Run(
        [&] {
            BoxAnswerer boxes;
            Type(dlg, IDC_REMOTE_PORT, "");
            Pump(1300);
            EXPECT_TRUE(boxes.Seen().empty())
                << "a field being retyped is not reported by the timer";
            EXPECT_TRUE(Field(IDC_REMOTE_PORT).IsEmpty());
        },
        true);
}

TEST_F(TerminalDialog, TheAboutBoxIsCentredOverItsOwnerWithTheIconVersionAndOk) {
    Run([&] {
        bool checked = false;
        Later(50, [&] {
            CWnd* about = ActiveModal(dlg);
            ASSERT_NE(about, nullptr);
            EXPECT_TRUE(about->GetWindowText() == _T("About Pelko"));
            EXPECT_EQ(about->GetParent(), &dlg);
            EXPECT_FALSE(IsEnabled(dlg.m_hWnd));
            const RECT box = FrameRect(about->m_hWnd);
            const RECT owner = FrameRect(dlg.m_hWnd);
            EXPECT_LE(std::abs((box.left + box.right) - (owner.left + owner.right)), 8);
            EXPECT_LE(std::abs((box.top + box.bottom) - (owner.top + owner.bottom)), 8);
            ASSERT_NE(about->GetDlgItem(IDOK), nullptr);
            EXPECT_TRUE(about->GetDlgItem(IDOK)->GetWindowText() == _T("OK"));
            checked = true;
            PressKey(Key::Return);
        });
        dlg.SendMessage(WM_SYSCOMMAND, IDM_ABOUTBOX, 0);
        EXPECT_TRUE(checked);
        EXPECT_EQ(ActiveWindow(), dlg.m_hWnd);
    });
}

TEST_F(TerminalDialog, TheDeviceListSortsItsLinesKeepsTheirDataAndChoosingOneSetsTheRemoteEnd) {
    Run([&] {
        // Records as discovery makes them; the list owns them from here on.
        auto* first =
            new DeviceRecord{ws::htonl(0x7F000002), 1, 1280, _T("unit7"), _T(""), nullptr};
        auto* second = new DeviceRecord{ws::htonl(0x7F000003), 2, 2400, _T("spare"), _T(""), first};
        dlg.m_devices = second;
        for (DeviceRecord* device : {first, second}) {
            const int index = dlg.m_deviceList.AddString(device->m_name);
            ASSERT_GE(index, 0);
            dlg.m_deviceList.SetItemData(index, reinterpret_cast<DWORD_PTR>(device));
        }
        ASSERT_EQ(dlg.m_deviceList.GetCount(), 2);
        CString text;
        dlg.m_deviceList.GetText(0, text);
        EXPECT_TRUE(text == _T("spare"));
        EXPECT_EQ(dlg.m_deviceList.GetItemData(0), reinterpret_cast<DWORD_PTR>(second));
        EXPECT_EQ(dlg.m_deviceList.GetItemData(1), reinterpret_cast<DWORD_PTR>(first));
        EXPECT_EQ(dlg.m_deviceList.GetCurSel(), LB_ERR);

        Type(dlg, IDC_REMOTE_PORT, "1234");
        ClickListItem(dlg, IDC_DEVICE_LIST, 1);
        EXPECT_EQ(dlg.m_deviceList.GetCurSel(), 1);
        DWORD address = 0;
        EXPECT_EQ(dlg.m_remoteAddress.GetAddress(address), 4);
        EXPECT_EQ(address, 0x7F000002u);
        EXPECT_TRUE(Field(IDC_REMOTE_PORT) == _T("3860"));

        // The program's own selection is not the user's: no notification.
        dlg.m_deviceList.SetCurSel(0);
        EXPECT_EQ(dlg.m_remoteAddress.GetAddress(address), 4);
        EXPECT_EQ(address, 0x7F000002u);
        dlg.m_remoteAddress.ClearAddress();
        EXPECT_TRUE(dlg.m_remoteAddress.IsBlank());
        EXPECT_EQ(dlg.m_remoteAddress.GetAddress(address), 0);
    });
}

TEST(DialogPlacement, AWindowLargerThanTheScreenKeepsItsTopLeftOnTheWorkArea) {
    static const DialogItemTemplate items[] = {
        {IDOK, _T("Button"), _T("OK"), 4, 4, 40, 14, WS_CHILD | WS_VISIBLE | WS_TABSTOP, 0}};
    static const DialogTemplate huge = {
        _T("Huge"),         0, 0,     3000, 2000, WS_POPUP | WS_CAPTION | WS_SYSMENU, 0,
        _T("MS Shell Dlg"), 8, items, 1};
    constexpr UINT kHuge = 9001;
    AfxRegisterDialogTemplate(kHuge, &huge);
    CDialog dialog(kHuge);
    ASSERT_TRUE(dialog.Create());
    const RECT work = WorkArea();
    const RECT frame = FrameRect(dialog.m_hWnd);
    ASSERT_GT(frame.right - frame.left, work.right - work.left);
    EXPECT_EQ(frame.left, work.left);
    EXPECT_EQ(frame.top, work.top);
    dialog.EndDialog(IDCANCEL);
}

TEST_F(TerminalDialog, F1SaysThatNoHelpIsAvailable) {
    Run([&] {
        BoxAnswerer boxes;
        PressKey(Key::F1);
        ASSERT_TRUE(PumpUntil([&] { return !boxes.Seen().empty(); }, 1000));
        EXPECT_TRUE(boxes.Seen()[0].caption == _T("Pelko"));
        EXPECT_TRUE(boxes.Seen()[0].text == _T("No help is available for this program."));
    });
}

TEST(Application, InitInstanceRunsTheTerminalAsMainWindowAfterStartingSockets) {
    // Sockets are started again by InitInstance before the dialog gives the link its port. The
    // last WSACleanup takes every socket of the process back: the link's send socket goes first,
    // or its number could come to stand for another socket.
    if (theApp.m_link.m_sendSocket != INVALID_SOCKET) {
        ws::closesocket(theApp.m_link.m_sendSocket);
        theApp.m_link.m_sendSocket = INVALID_SOCKET;
    }
    ASSERT_EQ(ws::WSACleanup(), 0);
    bool sawMainWindow = false;
    Later(100, [&] {
        HWND active = ActiveWindow();
        sawMainWindow = theApp.m_pMainWnd != nullptr && theApp.m_pMainWnd->m_hWnd == active;
        const SOCKET s = ws::socket(AF_INET, SOCK_DGRAM, IPPROTO_UDP);
        EXPECT_NE(s, INVALID_SOCKET) << "WSAStartup ran before the dialog";
        ws::closesocket(s);
        PressKey(Key::Escape);
    });
    EXPECT_EQ(theApp.InitInstance(), FALSE);
    EXPECT_TRUE(sawMainWindow);
    EXPECT_EQ(theApp.m_pMainWnd, nullptr);
}
