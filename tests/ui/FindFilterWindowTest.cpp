// Find and Filter through the real window, on either backend: the find dialog (the system's on
// Windows) with Find Next, F3 and Shift+F3, wrapping and the box for nothing found; a filter on
// and off with lines arriving, what the title says, and Copy and Save As of a filtered log.
#include "log/LogStore.h"
#include "platform/CFindReplaceDialog.h"
#include "platform/RegularExpression.h"
#include "tests/support/TempFolder.h"
#include "tests/ui/TerminalDialogFixture.h"

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>

using namespace test;
using namespace ui_test;
namespace fs = std::filesystem;

namespace {

class FindFilterWindow : public TerminalDialog {
protected:
    void TearDown() override {
        theApp.WriteProfileString(_T("Filter"), nullptr, nullptr);
        TerminalDialog::TearDown();
    }
    void Show(const std::vector<std::string>& texts) {
        for (const std::string& text : texts) {
            Arrive(ToBytes(text));
            Tick();
        }
    }
    // The log's line the caret is on, and the text selected in it.
    int CaretLine() { return dlg.m_logEdit.LineFromChar(-1); }
    std::string SelectedInLog() {
        int start = 0;
        int end = 0;
        dlg.m_logEdit.GetSel(start, end);
        return Narrow(LogText().Mid(start, end - start));
    }
    // The log's lines as shown, the empty one after the last left out.
    std::vector<std::string> Lines() {
        std::vector<std::string> lines;
        std::istringstream in(Narrow(LogText()));
        for (std::string line; std::getline(in, line);) {
            if (!line.empty() && line.back() == '\r') {
                line.pop_back();
            }
            lines.push_back(line);
        }
        return lines;
    }
    static std::string FileText(const fs::path& path) {
        std::ifstream in(path, std::ios::binary);
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }
    // The filter dialog from its keys, its fields typed, OK pressed.
    void Filter(const std::string& text, bool hide = false) {
        bool answered = false;
        Later(50, [&] {
            CWnd* filter = ActiveModal(dlg);
            ASSERT_NE(filter, nullptr) << "the Filter dialog";
            EXPECT_TRUE(filter->GetWindowText() == _T("Filter"));
            Type(*filter, IDC_FILTER_TEXT, text);
            if (hide) {
                Click(*filter, IDC_FILTER_HIDE);
            }
            Click(*filter, IDOK);
            answered = true;
        });
        dlg.GetDlgItem(IDC_LOG)->SetFocus();
        PressLetter('L', {.shift = true, .control = true});
        ASSERT_TRUE(PumpUntil([&] { return answered; }, 5000));
        ASSERT_TRUE(PumpUntil([&] { return !dlg.m_log.FilterBuilding(); }, 10000));
    }

    test::TempFolder scratch{"pelko-filter-test-"};
    const fs::path folder = scratch.Path();
};

} // namespace

TEST_F(FindFilterWindow, TheFindDialogFindsNextAndPreviousWrapsAndSaysWhenNothingIsFound) {
    BoxAnswerer boxes;
    Run([&] {
        Show({"alpha one", "beta two", "gamma", "Beta three"});
        dlg.GetDlgItem(IDC_LOG)->SetFocus();
        dlg.m_logEdit.SetSel(0, 0);
        PressLetter('F', {.control = true});
        CWnd* find = ActiveModal(dlg);
        ASSERT_NE(find, nullptr) << "the find dialog";
        EXPECT_TRUE(find->GetWindowText() == _T("Find"));
        Type(*find, FIND_WHAT_ID, "beta");
        PressKey(Key::Return);
        ASSERT_TRUE(PumpUntil([&] { return CaretLine() == 1; })) << CaretLine();
        EXPECT_EQ(SelectedInLog(), "beta");
        PressKey(Key::Return);
        ASSERT_TRUE(PumpUntil([&] { return CaretLine() == 3; })) << CaretLine();
        EXPECT_EQ(SelectedInLog(), "Beta") << "case-blind unless asked";
        EXPECT_TRUE(boxes.Seen().empty());
        // On past the end: from the top, and the user is told.
        PressKey(Key::Return);
        ASSERT_TRUE(PumpUntil([&] { return CaretLine() == 1; })) << CaretLine();
        ASSERT_EQ(boxes.Seen().size(), 1u);
        EXPECT_NE(Narrow(boxes.Seen()[0].text).find("end of the log"), std::string::npos);

        // Match case: the only "beta" in that case is the one selected, found again past the end.
        Click(*find, FIND_MATCH_CASE_ID);
        Click(*find, IDOK);
        ASSERT_TRUE(PumpUntil([&] { return boxes.Seen().size() == 2u; }));
        EXPECT_EQ(CaretLine(), 1);

        // Closed: F3 and Shift+F3 search again from the window, as last asked.
        Click(*find, FIND_WHAT_ID);
        PressKey(Key::Escape);
        ASSERT_TRUE(PumpUntil([&] { return !IsShown(*find); }, 5000));
        Click(dlg, IDC_LOG);
        PressKey(Key::F3);
        ASSERT_TRUE(PumpUntil([&] { return boxes.Seen().size() == 3u; }));
        EXPECT_EQ(CaretLine(), 1);
        PressKey(Key::F3, {.shift = true});
        ASSERT_TRUE(PumpUntil([&] { return boxes.Seen().size() == 4u; }));
        EXPECT_EQ(CaretLine(), 1);
        EXPECT_NE(Narrow(boxes.Seen()[3].text).find("start of the log"), std::string::npos);

        // Nothing found: the box the system's editors show.
        PressLetter('F', {.control = true});
        find = ActiveModal(dlg);
        ASSERT_NE(find, nullptr);
        Type(*find, FIND_WHAT_ID, "delta");
        PressKey(Key::Return);
        ASSERT_TRUE(PumpUntil([&] { return boxes.Seen().size() == 5u; }));
        EXPECT_EQ(Narrow(boxes.Seen()[4].text), "Cannot find \"delta\"");
        PressKey(Key::Escape);
    });
}

TEST_F(FindFilterWindow, AFilterShowsWhatPassesAsLinesArriveAndCopyAndSaveFollowIt) {
    Run([&] {
        Show({"temp 21", "hum 40", "temp 22"});
        Filter("temp");
        const std::string notice =
            "--- only the messages that pass the filter \"temp\" are shown ---";
        EXPECT_EQ(Lines(), (std::vector<std::string>{notice, "temp 21", "temp 22"}));
        EXPECT_TRUE(dlg.GetWindowText() == _T("Pelko - filter \"temp\": 2 of 3 messages"))
            << Narrow(dlg.GetWindowText());

        // Live: what passes shows, what does not is kept.
        Show({"hum 41", "temp 23"});
        EXPECT_EQ(Lines(), (std::vector<std::string>{notice, "temp 21", "temp 22", "temp 23"}));
        EXPECT_TRUE(dlg.GetWindowText() == _T("Pelko - filter \"temp\": 3 of 5 messages"))
            << Narrow(dlg.GetWindowText());

        // Copy takes what is shown.
        Click(dlg, IDC_LOG);
        PressLetter('A', {.control = true});
        PressLetter('C', {.control = true});
        const std::string expected = notice + kCopiedLineEnd + "temp 21" + kCopiedLineEnd +
                                     "temp 22" + kCopiedLineEnd + "temp 23" + kCopiedLineEnd;
        EXPECT_TRUE(PumpUntil([&] { return Narrow(ClipboardText()) == expected; }))
            << Narrow(ClipboardText());

        // Save As: the text and the CSV as shown, the capture with every message.
        const auto save = [&](const fs::path& path, int kind) {
            ChooseInSaveDialog(std::string(reinterpret_cast<const char*>(path.u8string().c_str())),
                               kind);
            dlg.SendMessage(WM_COMMAND, IDM_SAVE_LOG_AS, 0);
            EXPECT_TRUE(PumpUntil([&] { return fs::exists(path) && !dlg.IsSaving(); }, 10000));
        };
        save(folder / "shown.txt", 1);
        EXPECT_EQ(FileText(folder / "shown.txt"), notice + "\ntemp 21\ntemp 22\ntemp 23\n");
        save(folder / "shown.csv", 2);
        const std::string csv = FileText(folder / "shown.csv");
        EXPECT_EQ(std::count(csv.begin(), csv.end(), '\n'), 4) << csv;
        EXPECT_EQ(csv.find("hum"), std::string::npos) << csv;
        save(folder / "all.pcap", 3);
        EXPECT_EQ(pelko_log::LogStore::ReadFile(folder / "all.pcap").size(), 5u);

        // Hiding, then off again.
        Filter("temp", true);
        EXPECT_EQ(Lines()[1], "hum 40");
        EXPECT_EQ(Lines().size(), 3u);
        dlg.SendMessage(WM_COMMAND, IDM_CLEAR_FILTER, 0);
        EXPECT_EQ(Lines(),
                  (std::vector<std::string>{"temp 21", "hum 40", "temp 22", "hum 41", "temp 23"}));
        EXPECT_TRUE(dlg.GetWindowText() == _T("Pelko"));
    });
}

TEST_F(FindFilterWindow, TheFilterDialogRefusesABadPatternOrSaysWhyItHasNone) {
    BoxAnswerer boxes;
    Run([&] {
        bool done = false;
        Later(50, [&] {
            CWnd* filter = ActiveModal(dlg);
            ASSERT_NE(filter, nullptr);
            CWnd* regex = filter->GetDlgItem(IDC_FILTER_REGEX);
            const CString unavailable = CRegularExpression::Unavailable();
            if (!unavailable.IsEmpty()) {
                // No engine (older Windows, Wine 8): greyed, and the dialog says why.
                EXPECT_FALSE(IsEnabled(regex->m_hWnd));
                EXPECT_TRUE(filter->GetDlgItem(IDC_FILTER_ENGINE_NOTE)->GetWindowText() ==
                            unavailable);
            } else {
                EXPECT_TRUE(IsEnabled(regex->m_hWnd));
                Type(*filter, IDC_FILTER_TEXT, "temp(");
                Click(*filter, IDC_FILTER_REGEX);
                Click(*filter, IDOK);
                EXPECT_TRUE(PumpUntil([&] { return !boxes.Seen().empty(); }));
                EXPECT_EQ(ActiveModal(dlg), filter) << "the dialog stays open on the pattern";
            }
            PressKey(Key::Escape);
            done = true;
        });
        dlg.GetDlgItem(IDC_LOG)->SetFocus();
        PressLetter('L', {.shift = true, .control = true});
        ASSERT_TRUE(PumpUntil([&] { return done; }, 10000));
        EXPECT_EQ(dlg.m_log.Filter(), nullptr);
        if (CRegularExpression::Unavailable().IsEmpty()) {
            ASSERT_EQ(boxes.Seen().size(), 1u);
            const std::string text = Narrow(boxes.Seen()[0].text);
            EXPECT_NE(text.find("not valid"), std::string::npos) << text;
            EXPECT_NE(text.find("at character 6"), std::string::npos) << text;
        }
    });
}
