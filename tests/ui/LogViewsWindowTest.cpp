// The log's views and commands through the real window, on either backend: each view from its
// shortcut and the system menu, the top message kept across a switch, the views remembered
// after a restart, and Clear Log.
#include "log/LogStore.h"
#include "platform/LogFiles.h"
#include "tests/ui/TerminalDialogFixture.h"

#include <filesystem>
#include <sstream>

using namespace test;
using namespace ui_test;

namespace {

class LogViewsWindow : public TerminalDialog {
protected:
    void SetUp() override {
        TerminalDialog::SetUp();
        ForgetViews();
    }
    void TearDown() override {
        ForgetViews();
        TerminalDialog::TearDown();
    }
    static void ForgetViews() {
        for (const TCHAR* entry : {_T("Time"), _T("Sender"), _T("Hex"), _T("Sent")}) {
            theApp.WriteProfileString(_T("Log"), entry, nullptr);
        }
    }
    std::vector<std::string> Lines() {
        std::vector<std::string> lines;
        const std::string text = Narrow(LogText());
        size_t at = 0;
        for (size_t end; (end = text.find("\r\n", at)) != std::string::npos; at = end + 2) {
            lines.push_back(text.substr(at, end - at));
        }
        lines.push_back(text.substr(at));
        return lines;
    }
    bool Checked(CPelkoDlg& window, UINT id) {
        CMenu* menu = window.GetSystemMenu(FALSE);
        for (UINT i = 0; i < menu->GetMenuItemCount(); ++i) {
            if (menu->GetMenuItemID(static_cast<int>(i)) == id) {
                return (menu->GetMenuState(i, MF_BYPOSITION) & MF_CHECKED) != 0;
            }
        }
        ADD_FAILURE() << "no item " << id;
        return false;
    }
    void SendFromField(const std::string& line) {
        Type(dlg, IDC_MESSAGE, line);
        PressKey(Key::Return);
        ASSERT_TRUE(SentMeanwhile()) << line;
    }
};

} // namespace

// Each view adds its column before the text; the sent view shows what the user sent among what
// arrived, in order. All off, the log is as it always was.
TEST_F(LogViewsWindow, EachViewShowsItsColumnFromItsShortcutAndTheSystemMenu) {
    Run([&] {
        TypeAddress(dlg, IDC_REMOTE_ADDRESS, "127.0.0.1");
        TypePort(IDC_REMOTE_PORT, peer.Port());
        Arrive(ToBytes("hi"));
        Tick();
        SendFromField("AT\\r");
        Arrive(ToBytes("ok"));
        Tick();
        const std::string port = std::to_string(peer.Port());
        EXPECT_EQ(Lines(), (std::vector<std::string>{"hi", "ok", ""}));

        dlg.GetDlgItem(IDC_LOG)->SetFocus();
        PressLetter('M', {.shift = true, .control = true});
        EXPECT_TRUE(Checked(dlg, IDM_SHOW_SENT));
        EXPECT_EQ(Lines(), (std::vector<std::string>{"hi", "Sent: AT\\r", "ok", ""}));

        PressLetter('S', {.shift = true, .control = true});
        const std::string peerColumn =
            "127.0.0.1:" + port + std::string(22 - 10 - port.size(), ' ');
        EXPECT_EQ(Lines(), (std::vector<std::string>{peerColumn + "hi", peerColumn + "Sent: AT\\r",
                                                     peerColumn + "ok", ""}));

        // The system menu's items do the same as the shortcuts.
        dlg.SendMessage(WM_SYSCOMMAND, IDM_SHOW_SENDER, 0);
        dlg.SendMessage(WM_SYSCOMMAND, IDM_SHOW_HEX, 0);
        EXPECT_FALSE(Checked(dlg, IDM_SHOW_SENDER));
        EXPECT_TRUE(Checked(dlg, IDM_SHOW_HEX));
        EXPECT_EQ(Lines(), (std::vector<std::string>{"68 69  hi", "41 54 0D  Sent: AT\\r",
                                                     "6F 6B  ok", ""}));
        PressLetter('H', {.shift = true, .control = true});

        PressLetter('T', {.shift = true, .control = true});
        EXPECT_TRUE(Checked(dlg, IDM_TIME_OF_DAY));
        const auto timed = Lines();
        const std::vector<std::string> texts{"hi", "Sent: AT\\r", "ok", ""};
        ASSERT_EQ(timed.size(), texts.size());
        for (size_t i = 0; i + 1 < timed.size(); ++i) {
            EXPECT_TRUE(Shaped(timed[i].substr(0, 13), "##:##:##.### ")) << timed[i];
            EXPECT_EQ(timed[i].substr(13), texts[i]);
        }
        // The time views are one choice: another replaces it, the same again turns it off.
        PressLetter('P', {.shift = true, .control = true});
        EXPECT_FALSE(Checked(dlg, IDM_TIME_OF_DAY));
        EXPECT_TRUE(Checked(dlg, IDM_TIME_SINCE_PREVIOUS));
        const auto lines = Lines();
        ASSERT_EQ(lines.size(), 4u);
        EXPECT_EQ(lines[0], "      +0.000000 hi") << "the first line counts from itself";
        // Seconds with six places, right-aligned in a column of 16.
        ASSERT_EQ(lines[1].size(), 16 + 10u);
        EXPECT_EQ(lines[1].substr(16), "Sent: AT\\r");
        const std::string span = lines[1].substr(0, 16);
        const size_t plus = span.find('+');
        ASSERT_NE(plus, std::string::npos) << span;
        EXPECT_EQ(span.find_first_not_of(' '), plus) << span;
        EXPECT_TRUE(Shaped(span.substr(plus + 1), std::string(16 - plus - 9, '#') + ".###### "))
            << span;
        PressLetter('F', {.shift = true, .control = true});
        EXPECT_EQ(Lines()[0], "      +0.000000 hi");
        PressLetter('F', {.shift = true, .control = true});
        PressLetter('M', {.shift = true, .control = true});
        EXPECT_EQ(Lines(), (std::vector<std::string>{"hi", "ok", ""}));
        for (UINT id : {IDM_TIME_OF_DAY, IDM_TIME_SINCE_FIRST, IDM_TIME_SINCE_PREVIOUS,
                        IDM_SHOW_SENDER, IDM_SHOW_HEX, IDM_SHOW_SENT}) {
            EXPECT_FALSE(Checked(dlg, id)) << id;
        }
    });
}

// A switch re-renders the log and keeps the message at the top of the view there, and the caret
// on its message, though the sent lines it shows or hides change every line's number.
TEST_F(LogViewsWindow, ASwitchKeepsTheTopMessageInView) {
    Run([&] {
        TypeAddress(dlg, IDC_REMOTE_ADDRESS, "127.0.0.1");
        TypePort(IDC_REMOTE_PORT, peer.Port());
        for (int i = 0; i < 3; ++i) {
            FillLog(150);
            SendFromField("between " + std::to_string(i));
        }
        FillLog(150);
        dlg.GetDlgItem(IDC_LOG)->SetFocus();
        dlg.m_logEdit.LineScroll(400 - FirstVisibleLine());
        // The third batch's 101st message: two sent lines stand before it when they show.
        const std::string top = Lines()[static_cast<size_t>(FirstVisibleLine())];
        EXPECT_EQ(top.rfind("message 00100", 0), 0u) << top;
        // The caret on a message further down, inside its line.
        const int at = dlg.m_logEdit.LineIndex(FirstVisibleLine() + 3) + 5;
        dlg.m_logEdit.SetSel(at, at);
        EXPECT_EQ(dlg.m_logEdit.LineFromChar(-1), FirstVisibleLine() + 3);
        bool sentShown = false;
        for (char view : {'M', 'S', 'T', 'M', 'H', 'S', 'T', 'H'}) {
            PressLetter(view, {.shift = true, .control = true});
            sentShown = sentShown != (view == 'M');
            const std::string now = Lines()[static_cast<size_t>(FirstVisibleLine())];
            EXPECT_NE(now.find("message 00100"), std::string::npos) << view << ": " << now;
            EXPECT_EQ(FirstVisibleLine(), sentShown ? 402 : 400) << view;
            const int caretLine = dlg.m_logEdit.LineFromChar(-1);
            EXPECT_EQ(caretLine, FirstVisibleLine() + 3) << view;
            EXPECT_EQ(dlg.m_logEdit.LineIndex(-1), dlg.m_logEdit.LineIndex(caretLine))
                << "at its line's start";
        }
        EXPECT_EQ(Narrow(LogText()).find("Sent"), std::string::npos);
    });
}

// A reply that came before the user sent a line is logged before it, though both wait for the
// next tick: in the sent view and in the store, times only go forward.
TEST_F(LogViewsWindow, ASentLineIsLoggedAfterTheRepliesThatCameBeforeIt) {
    Run([&] {
        TypeAddress(dlg, IDC_REMOTE_ADDRESS, "127.0.0.1");
        TypePort(IDC_REMOTE_PORT, peer.Port());
        dlg.GetDlgItem(IDC_LOG)->SetFocus();
        PressLetter('M', {.shift = true, .control = true});
        Arrive(ToBytes("early"));
        SendFromField("AT");
        peer.SendTo(DEFAULT_LOCAL_PORT, Frame(0, 0, ToBytes("late")));
        ASSERT_TRUE(PumpUntil([&] {
            Tick();
            return Lines().size() == 4;
        }));
        EXPECT_EQ(Lines(), (std::vector<std::string>{"early", "Sent: AT", "late", ""}));
        const auto files = OwnLogFiles();
        ASSERT_EQ(files.size(), 1u);
        const auto records = pelko_log::LogStore::ReadFile(files[0]);
        ASSERT_EQ(records.size(), 3u);
        EXPECT_TRUE(records[1].outgoing);
        for (size_t i = 1; i < records.size(); ++i) {
            EXPECT_LE(records[i - 1].timeMicros, records[i].timeMicros) << i;
        }
    });
}

// The views are the user's: a new window shows them as the last one left them.
TEST_F(LogViewsWindow, TheViewsAreRememberedAfterARestart) {
    Run([&] {
        dlg.GetDlgItem(IDC_LOG)->SetFocus();
        PressLetter('S', {.shift = true, .control = true});
        PressLetter('F', {.shift = true, .control = true});
    });
    CPelkoDlg again;
    theApp.m_pMainWnd = &again;
    RunModal(again, [&] {
        EXPECT_TRUE(Checked(again, IDM_SHOW_SENDER));
        EXPECT_TRUE(Checked(again, IDM_TIME_SINCE_FIRST));
        EXPECT_FALSE(Checked(again, IDM_SHOW_HEX));
        EXPECT_EQ(again.m_log.Views().time, LogTime::SinceFirst);
        // The new window rebinds the port: the message goes once the link listens there again.
        ASSERT_TRUE(WaitUntilReceiving(theApp.m_link, peer, DEFAULT_LOCAL_PORT));
        peer.SendTo(DEFAULT_LOCAL_PORT, Frame(0, 0, ToBytes("back")));
        ASSERT_TRUE(PumpUntil([&] { return again.m_logEdit.GetLineCount() == 2; }, 3000))
            << again.m_logEdit.GetLineCount()
            << " lines: " << Narrow(again.m_logEdit.GetWindowText());
        const std::string first = Narrow(again.m_logEdit.GetWindowText());
        EXPECT_EQ(first.rfind("      +0.000000 127.0.0.1:", 0), 0u) << first;
        EXPECT_NE(first.find("back\r\n"), std::string::npos) << first;
    });
    theApp.m_pMainWnd = &dlg;
}

// Clear Log empties the log and starts a new store: the old one's file goes, and what arrives
// next is the first line.
TEST_F(LogViewsWindow, ClearLogEmptiesTheLogAndStartsANewStore) {
    Run([&] {
        FillLog(500);
        const auto before = OwnLogFiles();
        ASSERT_EQ(before.size(), 1u);
        dlg.GetDlgItem(IDC_LOG)->SetFocus();
        PressLetter('L', {.control = true});
        EXPECT_TRUE(LogText().IsEmpty());
        EXPECT_EQ(dlg.m_logEdit.GetLineCount(), 1);
        EXPECT_EQ(FirstVisibleLine(), 0);
        // The old store's file went; the new one's (which may take the free name) is empty.
        const auto after = OwnLogFiles();
        ASSERT_EQ(after.size(), 1u);
        EXPECT_TRUE(pelko_log::LogStore::ReadFile(after[0]).empty());
        Arrive(ToBytes("fresh"));
        Tick();
        EXPECT_TRUE(LogText() == _T("fresh\r\n"));
        EXPECT_EQ(pelko_log::LogStore::ReadFile(after[0]).size(), 1u);
        // From the system menu as well.
        dlg.SendMessage(WM_SYSCOMMAND, IDM_CLEAR_LOG, 0);
        EXPECT_TRUE(LogText().IsEmpty());
    });
}
