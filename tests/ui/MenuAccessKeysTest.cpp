// Every menu's access keys, through the real windows on either backend: one item a key, so that
// Alt+Space and a letter (or the Menu key and a letter) choose that item at once rather than move
// between two. The system's own items of a window menu count as well.
#include "platform/MenuAccessKeys.h"
#include "log/CaptureIndex.h"
#include "log/GraphData.h"
#include "platform/graphcontrol/GraphModel.h"
#include "platform/logcontrol/LogModel.h"
#include "tests/support/CaptureBuilder.h"
#include "tests/support/TempFolder.h"
#include "tests/ui/TerminalDialogFixture.h"
#include "ui/CaptureViewerDlg.h"
#include "ui/GraphDlg.h"

#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

using namespace ui_test;
namespace fs = std::filesystem;

namespace {

// Narrows each character to one byte, so a text outside ASCII would lose its meaning. The menu
// texts here are ASCII, which lets them be compared and printed as plain strings.
std::string Ascii(const CString& text) {
    std::string out;
    for (const TCHAR c : text.View()) {
        out += static_cast<char>(c);
    }
    return out;
}

// Walks the menu by position, since separators and command ids cannot be used to count through it.
// The order is kept and separators are left out; a menu without items gives an empty list.
std::vector<CString> Items(const CMenu& menu) {
    std::vector<CString> items;
    for (UINT i = 0; i < menu.GetMenuItemCount(); ++i) {
        if ((menu.GetMenuState(i, MF_BYPOSITION) & MF_SEPARATOR) == 0) {
            CString text;
            menu.GetMenuString(i, text, MF_BYPOSITION);
            items.push_back(text);
        }
    }
    return items;
}

// Each key taken twice, with its items; empty when every key is one item's.
std::string Clashes(const std::vector<CString>& items) {
    // A sorted map, so that the clashes are reported in the same order on each run.
    std::map<TCHAR, std::vector<std::string>> byKey;
    for (const CString& item : items) {
        // A key of 0 means the text has none; such items are skipped, or all of them would seem to
        // share one key.
        if (const TCHAR key = AccessKey(item)) {
            byKey[key].push_back(Ascii(item));
        }
    }
    std::string clashes;
    for (const auto& [key, names] : byKey) {
        // With "&Move" and "&Messages" both under M, the result is 'M': "&Move" "&Messages"; and a
        // key with a single item adds nothing.
        if (names.size() > 1) {
            clashes += "'" + std::string(1, static_cast<char>(key)) + "':";
            for (const std::string& name : names) {
                clashes += " \"" + name + "\"";
            }
            clashes += "; ";
        }
    }
    return clashes;
}

// The log's context menu: the control's own items, then the window's log commands.
std::vector<CString> LogMenu(const CMenu& commands) {
    // Both sources go into one list, because a clash between a control's item and a window's
    // command would not show if each were checked alone.
    std::vector<CString> items;
    for (const detail::LogMenuItem& item : detail::LogModel::OwnMenuItems(true, true)) {
        if (item.id != 0) {
            items.push_back(item.text);
        }
    }
    for (const CString& item : Items(commands)) {
        items.push_back(item);
    }
    return items;
}

// Goes with a failed check, so that the whole menu can be seen and a free letter picked.
std::string Listed(const std::vector<CString>& items) {
    std::string all;
    for (const CString& item : items) {
        all += "\"" + Ascii(item) + "\" ";
    }
    return all;
}

// A graph control's model without a window: its context menu is all it is asked for.
class MenuSkin : public detail::GraphSkin {
public:
    // A fixed 7 a character, so that ten characters measure 70 whatever fonts the machine has.
    int TextWidth(std::basic_string_view<TCHAR> text) const override {
        return static_cast<int>(text.size()) * 7;
    }
    int TextHeight() const override { return 14; }
    int ViewWidth() const override { return 600; }
    int ViewHeight() const override { return 400; }
    detail::GraphColours Colours() const override { return {}; }
    void Repaint() override {}
    bool HasFocus() const override { return true; }
    void Announce(std::basic_string_view<TCHAR>) override {}
    void SummaryChanged() override {}
    void Notify(UINT) override {}
    void CopyImage() override {}
    bool SaveImage(const CString&) override { return false; }
    std::int64_t Now() const override { return 0; }
};

class MenuAccessKeys : public TerminalDialog {
protected:
    // Must stay above folder, which is initialised from it: members are built in the order they
    // are declared.
    test::TempFolder scratch{"pelko-menu-test-"};
    const fs::path folder = scratch.Path();
};

} // namespace

TEST_F(MenuAccessKeys, EveryWindowMenuHasOneItemAKey) {
    test::Pcapng capture;
    // The interface comes first, because the packet that follows refers to it by its index, 0.
    capture.Interface(1);
    capture.Enhanced(0, 1765900000000000ull,
                     test::Ethernet(test::UdpV4(0x0A000002, 3860, 0x0A000001, 3863,
                                                test::Terminal("rpm:1000"))));
    const fs::path path = test::WriteFile(folder / "engine.pcapng", capture.Done());
    Run([&] {
        // FALSE asks for the window's menu as it stands, with the items added to it; TRUE would
        // reset it to the system's own.
        const std::vector<CString> terminal = Items(*dlg.GetSystemMenu(FALSE));
        EXPECT_EQ(Clashes(terminal), "") << Listed(terminal);
        const std::vector<CString> log = LogMenu(dlg.LogMenu());
        EXPECT_EQ(Clashes(log), "") << Listed(log);

        // Viewer(0) exists only once the capture has opened, so a failure here has to end the
        // script.
        ASSERT_TRUE(dlg.Viewers().Open(path));
        CCaptureViewerDlg& viewer = dlg.Viewers().Viewer(0);
        const std::vector<CString> viewers = Items(*viewer.GetSystemMenu(FALSE));
        EXPECT_EQ(Clashes(viewers), "") << Listed(viewers);
        const std::vector<CString> viewersLog = LogMenu(viewer.LogMenu());
        EXPECT_EQ(Clashes(viewersLog), "") << Listed(viewersLog);
    });
}

// The graph's menu, with a series for each of more numbers than the digits key, and a name with
// an ampersand in it, which is no key.
TEST_F(MenuAccessKeys, TheGraphsMenuHasOneItemAKey) {
    Run([&] {
        // Makes thirteen series, r&d and n0 to n11, three more than there are digits.
        std::string line = "r&d=1";
        for (int i = 0; i < 12; ++i) {
            line += " n" + std::to_string(i) + "=" + std::to_string(i);
        }
        Arrive(test::ToBytes(line));
        Tick();
        Click(dlg, IDC_LOG);
        PressLetter('G', {.control = true});
        CGraphDlg* graph = nullptr;
        // The null checks come first in the chain, as the graph and its data may not exist yet
        // while the window handles the key.
        ASSERT_TRUE(PumpUntil([&] {
            graph = dlg.Graph();
            return graph != nullptr && graph->Data() != nullptr && graph->Data()->Taken() == 1 &&
                   graph->Data()->CaughtUp();
        }));
        graph->Data()->Update();
        // Declared before the model, which refers to it, and so destroyed after it.
        MenuSkin skin;
        detail::GraphModel model(skin);
        model.SetSource(graph->Data());
        std::vector<CString> items;
        for (const detail::ContextMenuItem& item : model.ContextMenu()) {
            if (item.id != 0) {
                items.push_back(item.text);
            }
        }
        // An empty or short menu would have no clashes and pass for nothing; this proves that the
        // series are in it.
        ASSERT_GT(items.size(), 15u) << Listed(items);
        EXPECT_EQ(Clashes(items), "") << Listed(items);
        // Detaches the model from data that belongs to the graph window before the model goes out
        // of scope.
        model.SetSource(nullptr);
    });
}

TEST(MenuAccessKey, ATextTakesAKeyThatIsFree) {
    CMenu menu;
    ASSERT_TRUE(menu.CreatePopupMenu());
    // The menu now holds M and, from the item below, S; these are the keys the rows have to avoid.
    menu.AppendMenu(MF_STRING, 1, _T("&Move"));
    menu.AppendMenu(MF_SEPARATOR);
    menu.AppendMenu(MF_STRING, 2, _T("Save && &Send"));
    // In the rows, "Sent &Messages" finds M and S taken and moves to e. "&Ms" has no free letter
    // and loses its key. "&Tom && Sam" has t, o and m reserved and S taken, so it gets the a, and
    // its doubled ampersand stays. "Plain" asks for no key and is given none.
    const struct {
        const TCHAR* text;
        const TCHAR* reserved;
        const TCHAR* want;
    } rows[] = {
        {_T("&Open"), _T(""), _T("&Open")},
        {_T("Sent &Messages\tCtrl+M"), _T(""), _T("S&ent Messages\tCtrl+M")},
        {_T("&About"), _T("a"), _T("A&bout")},
        {_T("&Ms"), _T(""), _T("Ms")},
        {_T("&Tom && Sam"), _T("tom"), _T("Tom && S&am")},
        {_T("Plain"), _T(""), _T("Plain")},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(Ascii(row.text));
        EXPECT_EQ(Ascii(WithFreeAccessKey(menu, row.text, row.reserved)), Ascii(row.want));
    }
    // A doubled ampersand is a literal one and is passed over in the search for the key.
    EXPECT_EQ(AccessKey(_T("Save && &Send")), 'S');
    EXPECT_EQ(AccessKey(_T("R&&D")), 0);
    // Doubling the ampersand is what keeps the d of a series name from becoming a key.
    EXPECT_EQ(Ascii(MenuLiteral(_T("r&d"))), "r&&d");
    menu.DestroyMenu();
}
