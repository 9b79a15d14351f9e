// Sending as engineers expect, through the real window on either backend: Up and Down recall the
// lines sent before, and Send Repeatedly sends the line on a steady pace until it is stopped.
#include "platform/CWinApp.h"
#include "platform/Controls.h"
#include "tests/ui/TerminalDialogFixture.h"

#include <string>
#include <vector>

using namespace ui_test;
using std::chrono::milliseconds;
using test::Frame;
using test::ToBytes;

namespace {

class Sending : public TerminalDialog {
protected:
    void SetUp() override {
        TerminalDialog::SetUp();
        // Each test starts without a history and with the dialog's own defaults.
        theApp.WriteProfileString(_T("History"), nullptr, nullptr);
        theApp.WriteProfileString(_T("Send Repeatedly"), nullptr, nullptr);
    }

    void AimAtPeer() {
        TypeAddress(dlg, IDC_REMOTE_ADDRESS, "127.0.0.1");
        TypePort(IDC_REMOTE_PORT, peer.Port());
    }
    // Sends a line from the message field with Enter, and takes it off the wire.
    void SendLine(const std::string& line) {
        Type(dlg, IDC_MESSAGE, line);
        PressKey(Key::Return);
        ASSERT_TRUE(Sent()) << line;
    }
    // Up or Down in the message field, and what the field holds then.
    std::string Walk(Key key) {
        PressKey(key);
        Pump(10);
        const CString text = Field(IDC_MESSAGE);
        return std::string(text.View().begin(), text.View().end());
    }

    // Opens Send Repeatedly from the window menu and answers it with these values and Enter.
    void StartRepeating(const std::string& interval, const std::string& count) {
        bool answered = false;
        Later(50, [&] {
            CWnd* ask = ActiveModal(dlg);
            ASSERT_NE(ask, nullptr);
            EXPECT_TRUE(ask->GetWindowText() == _T("Send Repeatedly"));
            Type(*ask, IDC_REPEAT_INTERVAL, interval);
            Type(*ask, IDC_REPEAT_COUNT, count);
            PressKey(Key::Return);
            answered = true;
        });
        dlg.SendMessage(WM_SYSCOMMAND, IDM_SEND_REPEATEDLY, 0);
        EXPECT_TRUE(answered);
    }
    // The datagrams that reach the peer while the window runs, until there are count of them.
    std::vector<test::Datagram> Collect(size_t count, int milliseconds = 3000) {
        std::vector<test::Datagram> got;
        PumpUntil(
            [&] {
                while (auto d = peer.Receive(std::chrono::milliseconds(0))) {
                    got.push_back(*d);
                }
                return got.size() >= count;
            },
            milliseconds);
        return got;
    }
    // Whether anything reaches the peer while the window runs for a while.
    bool Quiet(int milliseconds = 300) {
        Pump(30);
        while (peer.Receive(std::chrono::milliseconds(0))) {
        }
        return Collect(1, milliseconds).empty();
    }
    UINT StopSendingState() {
        CMenu* menu = dlg.GetSystemMenu(FALSE);
        for (UINT i = 0; i < menu->GetMenuItemCount(); ++i) {
            if (menu->GetMenuItemID(static_cast<int>(i)) == IDM_STOP_SENDING) {
                return menu->GetMenuState(i, MF_BYPOSITION);
            }
        }
        return static_cast<UINT>(-1);
    }
};

} // namespace

TEST_F(Sending, UpAndDownWalkTheLinesSentAndEscapePutsBackTheLineBeingTyped) {
    Run([&] {
        AimAtPeer();
        EXPECT_EQ(Walk(Key::Up), "") << "nothing sent yet, nothing to recall";
        for (const char* line : {"alpha", "beta", "beta", "gamma"}) {
            SendLine(line);
        }
        // The field still holds the line just sent: Up shows the one before it. The repeated
        // "beta" is there once.
        EXPECT_EQ(Walk(Key::Up), "beta");
        EXPECT_EQ(Walk(Key::Up), "alpha");
        EXPECT_EQ(Walk(Key::Up), "alpha") << "the oldest line stays";
        EXPECT_EQ(Walk(Key::Down), "beta");
        EXPECT_EQ(Walk(Key::Down), "gamma") << "back past the newest: the line as typed";
        EXPECT_EQ(Walk(Key::Down), "gamma");

        Type(dlg, IDC_MESSAGE, "draft");
        EXPECT_EQ(Walk(Key::Up), "gamma");
        EXPECT_EQ(Walk(Key::Up), "beta");
        EXPECT_EQ(Walk(Key::Down), "gamma");
        EXPECT_EQ(Walk(Key::Down), "draft");
        EXPECT_EQ(Walk(Key::Up), "gamma");
        EXPECT_EQ(Walk(Key::Escape), "draft");
        EXPECT_TRUE(IsShown(dlg)) << "Escape while walking only puts the typed line back";

        // A recalled line that is changed becomes the line being typed.
        EXPECT_EQ(Walk(Key::Up), "gamma");
        TypeText("!");
        EXPECT_EQ(Walk(Key::Up), "gamma");
        EXPECT_EQ(Walk(Key::Down), "gamma!");

        // A recalled line goes out as typed, with the caret at its end.
        EXPECT_EQ(Walk(Key::Up), "gamma");
        EXPECT_EQ(Walk(Key::Up), "beta");
        EXPECT_EQ(LOWORD(dlg.GetDlgItem(IDC_MESSAGE)->SendMessage(EM_GETSEL)), 4);
        PressKey(Key::Return);
        auto d = Sent();
        ASSERT_TRUE(d);
        EXPECT_EQ(d->bytes, Frame(0, DEFAULT_LOCAL_PORT, ToBytes("beta")));

        // Up and Down elsewhere are the fields' own: the system's single-line edit moves the
        // caret by a character, as Left and Right do.
        Type(dlg, IDC_REMOTE_PORT, "4000");
        PressKey(Key::Up);
        PressKey(Key::Up);
        EXPECT_EQ(LOWORD(dlg.GetDlgItem(IDC_REMOTE_PORT)->SendMessage(EM_GETSEL)), 2);
        PressKey(Key::Down);
        EXPECT_EQ(LOWORD(dlg.GetDlgItem(IDC_REMOTE_PORT)->SendMessage(EM_GETSEL)), 3);
        EXPECT_TRUE(Field(IDC_REMOTE_PORT) == _T("4000"));
        EXPECT_TRUE(Field(IDC_MESSAGE) == _T("beta"));

        // Escape, when not walking, still closes the window.
        Click(dlg, IDC_MESSAGE);
        PressKey(Key::Escape);
        EXPECT_TRUE(PumpUntil([&] { return !IsShown(dlg); }, 1000));
    });
}

TEST_F(Sending, TheHistoryKeepsTheLast100LinesAcrossRuns) {
    Run([&] {
        AimAtPeer();
        CWnd* field = dlg.GetDlgItem(IDC_MESSAGE);
        for (int i = 1; i <= 101; ++i) {
            field->SetWindowText(CString(std::to_string(i).c_str()));
            Click(dlg, IDC_SEND);
        }
        EXPECT_EQ(Collect(101).size(), 101u);
    });
    EXPECT_EQ(theApp.GetProfileInt(_T("History"), _T("Count"), 0), 100u);

    // The next run recalls them, newest first; the first line sent has gone.
    CPelkoDlg next;
    theApp.m_pMainWnd = &next;
    RunModal(next, [&] {
        Click(next, IDC_MESSAGE);
        const auto walk = [&](Key key) {
            PressKey(key);
            Pump(5);
            return next.GetDlgItem(IDC_MESSAGE)->GetWindowText();
        };
        EXPECT_TRUE(walk(Key::Up) == _T("101"));
        EXPECT_TRUE(walk(Key::Up) == _T("100"));
        CString oldest;
        for (int i = 0; i < 100; ++i) {
            oldest = walk(Key::Up);
        }
        EXPECT_TRUE(oldest == _T("2"));
        EXPECT_TRUE(walk(Key::Escape).IsEmpty());
    });
    theApp.m_pMainWnd = &dlg;
}

TEST_F(Sending, SendRepeatedlySendsTheCountAskedForOnItsPaceAndTheTitleSaysSo) {
    Run([&] {
        AimAtPeer();
        Type(dlg, IDC_FRAME_ID, "9");
        Type(dlg, IDC_MESSAGE, "tick\\r");
        EXPECT_EQ(StopSendingState() & MF_GRAYED, MF_GRAYED) << "nothing to stop yet";
        StartRepeating("20", "5");
        EXPECT_TRUE(dlg.GetWindowText() == _T("Pelko - sending every 20 ms (1 sent)"))
            << "the first goes out at once";
        EXPECT_EQ(StopSendingState() & MF_GRAYED, 0u);

        const auto got = Collect(5);
        ASSERT_EQ(got.size(), 5u);
        for (const auto& d : got) {
            EXPECT_EQ(d.bytes, Frame(9, DEFAULT_LOCAL_PORT, ToBytes("tick\r")));
        }
        EXPECT_TRUE(Quiet()) << "five, as asked";
        EXPECT_TRUE(dlg.GetWindowText() == _T("Pelko"));
        EXPECT_EQ(StopSendingState() & MF_GRAYED, MF_GRAYED);

        // The dialog remembers what was asked last.
        bool checked = false;
        Later(50, [&] {
            CWnd* ask = ActiveModal(dlg);
            ASSERT_NE(ask, nullptr);
            EXPECT_TRUE(ask->GetDlgItem(IDC_REPEAT_INTERVAL)->GetWindowText() == _T("20"));
            EXPECT_TRUE(ask->GetDlgItem(IDC_REPEAT_COUNT)->GetWindowText() == _T("5"));
            checked = true;
            PressKey(Key::Escape);
        });
        dlg.SendMessage(WM_SYSCOMMAND, IDM_SEND_REPEATEDLY, 0);
        EXPECT_TRUE(checked);
        EXPECT_TRUE(Quiet(100)) << "cancelled: nothing goes out";
    });
}

TEST_F(Sending, SendRepeatedlyRefusesAnIntervalOfZero) {
    Run([&] {
        AimAtPeer();
        BoxAnswerer boxes;
        bool refused = false;
        Later(50, [&] {
            CWnd* ask = ActiveModal(dlg);
            ASSERT_NE(ask, nullptr);
            Type(*ask, IDC_REPEAT_INTERVAL, "0");
            PressKey(Key::Return);
            refused = PumpUntil([&] { return !boxes.Seen().empty(); }, 1000);
            EXPECT_TRUE(IsShown(*ask)) << "the dialog stays open";
            PressKey(Key::Escape);
        });
        dlg.SendMessage(WM_SYSCOMMAND, IDM_SEND_REPEATEDLY, 0);
        ASSERT_TRUE(refused);
        EXPECT_TRUE(boxes.Seen()[0].text == _T("Please enter an integer between 1 and 86400000."));
        EXPECT_TRUE(Quiet(100));
    });
}

TEST_F(Sending, EscapeStopSendingAndExitEndARepeatedSend) {
    Run([&] {
        AimAtPeer();
        Type(dlg, IDC_MESSAGE, "keep awake");
        StartRepeating("20", "0");
        EXPECT_GE(Collect(3).size(), 3u);
        PressKey(Key::Escape);
        EXPECT_TRUE(Quiet()) << "Escape stops it";
        EXPECT_TRUE(IsShown(dlg)) << "and leaves the window open";
        EXPECT_TRUE(dlg.GetWindowText() == _T("Pelko"));

        StartRepeating("20", "0");
        EXPECT_GE(Collect(2).size(), 2u);
        dlg.SendMessage(WM_SYSCOMMAND, IDM_STOP_SENDING, 0);
        EXPECT_TRUE(Quiet());

        StartRepeating("20", "0");
        EXPECT_GE(Collect(2).size(), 2u);
        Click(dlg, IDOK);
        EXPECT_TRUE(PumpUntil([&] { return !IsShown(dlg); }, 1000)) << "Exit ends it all";
    });
    EXPECT_TRUE(Quiet());
}

TEST_F(Sending, AFieldThatCannotBeReadStopsARepeatedSendWithTheUsualMessage) {
    Run([&] {
        AimAtPeer();
        Type(dlg, IDC_MESSAGE, "ping");
        StartRepeating("20", "0");
        EXPECT_GE(Collect(2).size(), 2u);
        BoxAnswerer boxes;
        Type(dlg, IDC_REMOTE_PORT, "abc");
        ASSERT_TRUE(PumpUntil([&] { return !boxes.Seen().empty(); }, 2000));
        EXPECT_TRUE(boxes.Seen()[0].text == _T("Please enter an integer."));
        EXPECT_TRUE(Quiet());
        EXPECT_EQ(boxes.Seen().size(), 1u) << "one message, not one a tick";
        EXPECT_TRUE(dlg.GetWindowText() == _T("Pelko"));
        EXPECT_EQ(FocusId(), IDC_REMOTE_PORT);
    });
}
