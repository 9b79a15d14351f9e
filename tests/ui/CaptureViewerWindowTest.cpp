// Open Log through the real window, on either backend: a capture another program wrote opens in
// a viewer beside the terminal, with its views, Find and Save As; two viewers at once; a file
// that is no capture refused with the reason; a viewer closed by Escape.
#include "log/CaptureIndex.h"
#include "tests/support/CaptureBuilder.h"
#include "tests/support/TempFolder.h"
#include "tests/ui/TerminalDialogFixture.h"
#include "ui/CaptureViewerDlg.h"

#include "platform/CFindReplaceDialog.h"

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>

using namespace test;
using namespace ui_test;
namespace fs = std::filesystem;

namespace {

constexpr std::uint32_t kDevice = 0x0A000002; // 10.0.0.2
constexpr std::uint32_t kHost = 0x0A000001;
constexpr std::int64_t kTime = 1765900000123456;

class CaptureViewerWindow : public TerminalDialog {
protected:
    fs::path Write(const std::string& name, const Bytes& bytes) {
        return WriteFile(folder / name, bytes);
    }
    // A capture of Ethernet frames as dumpcap writes them: three lines of a device and a
    // discovery request.
    fs::path Devices(const std::string& name, const std::vector<std::string>& texts) {
        Pcapng capture;
        capture.Interface(1);
        std::int64_t time = kTime;
        for (const std::string& text : texts) {
            capture.Enhanced(0, static_cast<std::uint64_t>(time += 1000),
                             Ethernet(UdpV4(kDevice, 3860, kHost, 3863, Terminal(text))));
        }
        capture.Enhanced(0, static_cast<std::uint64_t>(time),
                         Ethernet(UdpV4(kHost, 3861, 0xFFFFFFFF, 3860,
                                        Bytes{0xD0, 0xCA, 0xAD, 0xAB, 1, 0, 0, 0})));
        return Write(name, capture.Done());
    }
    static std::string Utf8Of(const fs::path& path) {
        return std::string(reinterpret_cast<const char*>(path.u8string().c_str()));
    }
    // Ctrl+O in the window that has the keyboard, the file chosen in the open dialog.
    void OpenWithKeys(CWnd& window, const fs::path& path) {
        ChooseInOpenDialog(Utf8Of(path));
        Click(window, IDC_LOG);
        PressLetter('O', {.control = true});
    }
    // The viewer's log as shown, line by line.
    static std::vector<std::string> Lines(CCaptureViewerDlg& viewer) {
        std::vector<std::string> lines;
        std::istringstream in(Narrow(viewer.m_logEdit.GetWindowText()));
        for (std::string line; std::getline(in, line);) {
            if (!line.empty() && line.back() == '\r') {
                line.pop_back();
            }
            lines.push_back(line);
        }
        return lines;
    }
    // Waits until the viewer read its whole file.
    static bool Indexed(CCaptureViewerDlg& viewer) {
        return PumpUntil(
            [&] {
                const pelko_log::CaptureIndex* capture = viewer.m_log.Capture();
                return capture != nullptr &&
                       capture->GetProgress().state != pelko_log::CaptureIndex::State::Reading &&
                       !capture->HasFound() &&
                       Narrow(viewer.m_log.Trailer()).find("reading") == std::string::npos;
            },
            10000);
    }

    test::TempFolder scratch{"pelko-viewer-test-"};
    const fs::path folder = scratch.Path();
};

} // namespace

TEST_F(CaptureViewerWindow, OpenLogShowsACaptureWithItsViewsFindAndSaveAs) {
    const fs::path path = Devices("devices.pcapng", {"temperature 21.5", "rpm:1200", "state=ok"});
    Run([&] {
        OpenWithKeys(dlg, path);
        ASSERT_TRUE(PumpUntil([&] { return dlg.Viewers().Count() == 1; }, 10000));
        CCaptureViewerDlg& viewer = dlg.Viewers().Viewer(0);
        ASSERT_TRUE(Indexed(viewer));
        EXPECT_TRUE(viewer.GetWindowText() == _T("devices.pcapng - Pelko"))
            << Narrow(viewer.GetWindowText());
        const std::string trailer = "--- 1 discovery request or reply is not shown ---";
        ASSERT_TRUE(PumpUntil([&] {
            return Lines(viewer) ==
                   std::vector<std::string>{"temperature 21.5", "rpm:1200", "state=ok", trailer};
        })) << ::testing::PrintToString(Lines(viewer));

        // The sender's view, from the viewer's own keys; then off again.
        Click(viewer, IDC_LOG);
        PressLetter('S', {.shift = true, .control = true});
        ASSERT_TRUE(PumpUntil([&] {
            return Lines(viewer)[0] == "10.0.0.2:3860         temperature 21.5";
        })) << Lines(viewer)[0];
        PressLetter('S', {.shift = true, .control = true});
        ASSERT_TRUE(PumpUntil([&] { return Lines(viewer)[0] == "temperature 21.5"; }));

        // Find, in the viewer's own find dialog.
        viewer.m_logEdit.SetSel(0, 0);
        PressLetter('F', {.control = true});
        CWnd* find = ActiveModal(viewer);
        ASSERT_NE(find, nullptr) << "the find dialog";
        Type(*find, FIND_WHAT_ID, "rpm");
        PressKey(Key::Return);
        ASSERT_TRUE(PumpUntil([&] { return viewer.m_logEdit.LineFromChar(-1) == 1; }));
        PressKey(Key::Escape);
        ASSERT_TRUE(PumpUntil([&] { return !IsShown(*find); }, 5000));

        // Save As: the messages, without what the last line says of the file.
        const fs::path saved = folder / "saved.txt";
        ChooseInSaveDialog(Utf8Of(saved), 1);
        viewer.SendMessage(WM_COMMAND, IDM_SAVE_LOG_AS, 0);
        ASSERT_TRUE(PumpUntil([&] { return fs::exists(saved); }, 10000));
        PumpUntil([&] { return fs::file_size(saved) > 0; }, 5000);
        std::ifstream in(saved, std::ios::binary);
        std::stringstream text;
        text << in.rdbuf();
        EXPECT_EQ(text.str(), "temperature 21.5\nrpm:1200\nstate=ok\n");

        // The terminal goes on: what arrives shows in its own log, not the viewer's.
        Arrive(ToBytes("live line"));
        Tick();
        EXPECT_NE(Narrow(dlg.m_logEdit.GetWindowText()).find("live line"), std::string::npos);
        EXPECT_EQ(Lines(viewer).size(), 4u);
    });
    EXPECT_EQ(dlg.Viewers().Count(), 0u) << "the viewers end with the terminal";
}

TEST_F(CaptureViewerWindow, TwoViewersAtOnceAFileThatIsNoCaptureRefusedAndEscapeClosing) {
    const fs::path first = Devices("first.pcapng", {"one"});
    const fs::path second = Devices("second.pcapng", {"two", "three"});
    const fs::path notes = Write("notes.txt", Bytes{'h', 'e', 'l', 'l', 'o', '\n'});
    BoxAnswerer boxes;
    Run([&] {
        OpenWithKeys(dlg, first);
        ASSERT_TRUE(PumpUntil([&] { return dlg.Viewers().Count() == 1; }, 10000));
        // The second from the first viewer's own Open Log.
        CCaptureViewerDlg& one = dlg.Viewers().Viewer(0);
        ASSERT_TRUE(Indexed(one));
        OpenWithKeys(one, second);
        ASSERT_TRUE(PumpUntil([&] { return dlg.Viewers().Count() == 2; }, 10000));
        CCaptureViewerDlg& two = dlg.Viewers().Viewer(1);
        ASSERT_TRUE(Indexed(two));
        EXPECT_EQ(Lines(one)[0], "one");
        EXPECT_EQ(Lines(two)[0], "two");
        EXPECT_TRUE(two.GetWindowText() == _T("second.pcapng - Pelko"));

        OpenWithKeys(dlg, notes);
        ASSERT_TRUE(PumpUntil([&] { return boxes.Seen().size() == 1u; }, 10000));
        EXPECT_EQ(Narrow(boxes.Seen()[0].text),
                  "Pelko cannot open notes.txt:\nit is not a capture file (pcap or pcapng): it "
                  "begins with 68 65 6C 6C 6F 0A.");
        EXPECT_EQ(dlg.Viewers().Count(), 2u);

        // Escape closes a viewer; the terminal lets it go at its next tick.
        Click(one, IDC_LOG);
        PressKey(Key::Escape);
        ASSERT_TRUE(PumpUntil([&] { return one.IsClosed(); }));
        Tick();
        EXPECT_EQ(dlg.Viewers().Count(), 1u);
        EXPECT_TRUE(dlg.Viewers().Viewer(0).GetWindowText() == _T("second.pcapng - Pelko"));
    });
}

// A capture cut short after the viewer read it: Find and the filter say that part of it could
// not be read, rather than that nothing matched.
TEST_F(CaptureViewerWindow, FindAndTheFilterSayWhenTheFileCannotBeReadAnyMore) {
    const fs::path path = Devices("cut.pcapng", {"one", "two", "three", "four", "five", "six"});
    BoxAnswerer boxes;
    Run([&] {
        OpenWithKeys(dlg, path);
        ASSERT_TRUE(PumpUntil([&] { return dlg.Viewers().Count() == 1; }, 10000));
        CCaptureViewerDlg& viewer = dlg.Viewers().Viewer(0);
        ASSERT_TRUE(Indexed(viewer));
        fs::resize_file(path, fs::file_size(path) / 2);

        Click(viewer, IDC_LOG);
        viewer.m_logEdit.SetSel(0, 0);
        PressLetter('F', {.control = true});
        CWnd* find = ActiveModal(viewer);
        ASSERT_NE(find, nullptr) << "the find dialog";
        Type(*find, FIND_WHAT_ID, "six");
        PressKey(Key::Return);
        ASSERT_TRUE(PumpUntil([&] { return boxes.Seen().size() == 1u; }, 10000));
        EXPECT_EQ(Narrow(boxes.Seen()[0].text),
                  "Cannot find \"six\". Part of the log could not be read from disk and was not "
                  "searched.");
        Click(*find, FIND_WHAT_ID);
        PressKey(Key::Escape);
        ASSERT_TRUE(PumpUntil([&] { return !IsShown(*find); }, 5000));

        bool answered = false;
        Later(50, [&] {
            CWnd* filter = ActiveModal(viewer);
            ASSERT_NE(filter, nullptr) << "the Filter dialog";
            Type(*filter, IDC_FILTER_TEXT, "o");
            Click(*filter, IDOK);
            answered = true;
        });
        Click(viewer, IDC_LOG);
        PressLetter('L', {.shift = true, .control = true});
        ASSERT_TRUE(PumpUntil([&] { return answered && boxes.Seen().size() == 2u; }, 10000));
        EXPECT_EQ(Narrow(boxes.Seen()[1].text),
                  "Part of the log could not be read from disk: the filter shows what passes of "
                  "the rest.");
        EXPECT_NE(viewer.m_log.Filter(), nullptr) << "what passes stays shown";
    });
}
