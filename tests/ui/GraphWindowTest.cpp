// The graph through the real window, on either backend: Ctrl+G from the log opens it beside the
// terminal, a stream of temperature lines becomes a series, the cursor moves from the keyboard
// and reads the message's values, Enter brings that message into view in the log, and the graph
// is saved as PNG and as CSV and read back.
#include "log/CaptureIndex.h"
#include "log/GraphData.h"
#include "tests/support/CaptureBuilder.h"
#include "tests/support/TempFolder.h"
#include "tests/ui/TerminalDialogFixture.h"
#include "ui/CaptureViewerDlg.h"
#include "ui/GraphDlg.h"

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>

using namespace ui_test;
namespace fs = std::filesystem;

namespace {

class GraphWindow : public TerminalDialog {
protected:
    static std::string Read(const fs::path& path) {
        std::ifstream in(path, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
    static std::string Utf8Of(const fs::path& path) {
        return std::string(reinterpret_cast<const char*>(path.u8string().c_str()));
    }
    // What the graph control says of itself: the cursor's values, or its summary.
    std::string GraphText() { return Narrow(dlg.Graph()->GetDlgItem(IDC_GRAPH)->GetWindowText()); }
    // Ctrl+G from the log, then until the graph took every message.
    CGraphDlg* OpenGraph(std::uint64_t messages) {
        Click(dlg, IDC_LOG);
        PressLetter('G', {.control = true});
        CGraphDlg* graph = nullptr;
        const bool open = PumpUntil([&] {
            graph = dlg.Graph();
            return graph != nullptr && graph->Data() != nullptr &&
                   graph->Data()->Taken() == messages && graph->Data()->CaughtUp();
        });
        // The graph takes the keys once its window is active.
        const bool focused =
            open && PumpUntil([&] { return CWnd::GetFocus() == graph->GetDlgItem(IDC_GRAPH); });
        return open && focused ? graph : nullptr;
    }

    test::TempFolder scratch{"pelko-graph-test-"};
    const fs::path folder = scratch.Path();
};

} // namespace

TEST_F(GraphWindow, ATemperatureStreamIsASeriesWithACursorThatShowsItsMessage) {
    Run([&] {
        for (int i = 0; i < 10; ++i) {
            Arrive(test::ToBytes("temperature:" + std::to_string(20 + i)));
            Tick();
        }
        ASSERT_EQ(dlg.m_logEdit.GetLineCount(), 11);
        CGraphDlg* graph = OpenGraph(10);
        ASSERT_NE(graph, nullptr);
        EXPECT_TRUE(graph->GetWindowText() == _T("Graph - Pelko"));
        EXPECT_TRUE(IsShown(*graph));
        // The summary names the series, with the last value and those in view.
        const std::string summary = GraphText();
        EXPECT_NE(summary.find("Graph of the last 1 minute"), std::string::npos) << summary;
        EXPECT_NE(summary.find("temperature: last 29, least 20, most 29, mean 24.5."),
                  std::string::npos)
            << summary;
        EXPECT_NE(summary.find("Messages a second:"), std::string::npos) << summary;

        // The cursor from the keyboard: the newest message, then the one before.
        PressKey(Key::Left);
        ASSERT_TRUE(PumpUntil([&] {
            return GraphText().find("temperature 29") != std::string::npos;
        })) << GraphText();
        EXPECT_NE(GraphText().find("message 10"), std::string::npos) << GraphText();
        PressKey(Key::Left);
        ASSERT_TRUE(PumpUntil([&] {
            return GraphText().find("temperature 28") != std::string::npos;
        })) << GraphText();
        // Enter: that message in view in the log, the caret at its start, the log focused.
        PressKey(Key::Return);
        ASSERT_TRUE(PumpUntil([&] { return FocusId() == IDC_LOG; }));
        const int start = dlg.m_logEdit.LineIndex(8);
        EXPECT_EQ(static_cast<DWORD>(dlg.m_logEdit.SendMessage(EM_GETSEL)),
                  static_cast<DWORD>(start | (start << 16)));
        // The terminal goes on beside it.
        Arrive(test::ToBytes("temperature:30"));
        Tick();
        EXPECT_EQ(dlg.m_logEdit.GetLineCount(), 12);
        ASSERT_TRUE(PumpUntil([&] { return graph->Data()->Taken() == 11; }));

        // Saved as PNG: a PNG of the graph's size.
        Click(*graph, IDC_GRAPH);
        const fs::path png = folder / "graph.png";
        ChooseInSaveDialog(Utf8Of(png), 1, "Save Graph As");
        PressLetter('S', {.control = true});
        ASSERT_TRUE(PumpUntil([&] { return fs::exists(png) && fs::file_size(png) > 100; }, 10000));
        const std::string image = Read(png);
        ASSERT_GE(image.size(), 24u);
        EXPECT_EQ(image.substr(0, 8), std::string("\x89PNG\r\n\x1a\n", 8));
        EXPECT_EQ(image.substr(12, 4), "IHDR");
        auto number = [&](std::size_t at) {
            return (static_cast<unsigned char>(image[at]) << 24) |
                   (static_cast<unsigned char>(image[at + 1]) << 16) |
                   (static_cast<unsigned char>(image[at + 2]) << 8) |
                   static_cast<unsigned char>(image[at + 3]);
        };
        const RECT area = ClientArea(*graph->GetDlgItem(IDC_GRAPH));
        EXPECT_EQ(number(16), static_cast<unsigned>(area.right - area.left));
        EXPECT_EQ(number(20), static_cast<unsigned>(area.bottom - area.top));

        // Home: the whole log, whose few messages are rows of their own in the CSV.
        Click(*graph, IDC_GRAPH);
        PressKey(Key::Home);
        const fs::path csv = folder / "graph.csv";
        ChooseInSaveDialog(Utf8Of(csv), 2, "Save Graph As");
        PressLetter('S', {.control = true});
        ASSERT_TRUE(PumpUntil([&] { return fs::exists(csv); }, 10000));
        std::istringstream rows(Read(csv));
        std::string row;
        std::getline(rows, row);
        EXPECT_EQ(row, "time,message,temperature\r");
        std::vector<std::string> values;
        while (std::getline(rows, row)) {
            values.push_back(row.substr(row.rfind(',') + 1));
        }
        ASSERT_EQ(values.size(), 11u);
        for (int i = 0; i < 11; ++i) {
            EXPECT_EQ(values[static_cast<std::size_t>(i)], std::to_string(20 + i) + "\r");
        }

        // Clear Log: the graph lets go of the old log's files and starts over with the new log.
        Click(dlg, IDC_LOG);
        PressLetter('L', {.control = true});
        ASSERT_TRUE(PumpUntil([&] { return dlg.m_logEdit.GetLineCount() == 1; }));
        ASSERT_EQ(dlg.Graph(), graph);
        Arrive(test::ToBytes("temperature:5"));
        Tick();
        ASSERT_TRUE(
            PumpUntil([&] { return graph->Data() != nullptr && graph->Data()->Taken() == 1; }));

        // Escape closes the graph; the terminal stays.
        Click(*graph, IDC_GRAPH);
        PressKey(Key::Escape);
        ASSERT_TRUE(PumpUntil([&] { return dlg.Graph() == nullptr; }));
        EXPECT_TRUE(IsShown(dlg));
    });
}

TEST_F(GraphWindow, AViewersGraphIsOfTheFileItShows) {
    test::Pcapng capture;
    capture.Interface(1);
    for (int i = 0; i < 5; ++i) {
        capture.Enhanced(
            0, 1765900000000000ull + static_cast<std::uint64_t>(i) * 1000000,
            test::Ethernet(test::UdpV4(0x0A000002, 3860, 0x0A000001, 3863,
                                       test::Terminal("rpm:" + std::to_string(1000 + i)))));
    }
    const fs::path path = test::WriteFile(folder / "engine.pcapng", capture.Done());
    Run([&] {
        ASSERT_TRUE(dlg.Viewers().Open(path));
        CCaptureViewerDlg& viewer = dlg.Viewers().Viewer(0);
        ASSERT_TRUE(PumpUntil([&] { return viewer.m_logEdit.GetLineCount() >= 5; }, 10000));
        Click(viewer, IDC_LOG);
        PressLetter('G', {.control = true});
        CGraphDlg* graph = nullptr;
        ASSERT_TRUE(PumpUntil([&] {
            graph = viewer.Graph();
            return graph != nullptr && graph->Data() != nullptr && graph->Data()->Taken() == 5;
        }));
        EXPECT_TRUE(graph->GetWindowText() == _T("Graph of engine.pcapng - Pelko"))
            << Narrow(graph->GetWindowText());
        EXPECT_EQ(dlg.Graph(), nullptr) << "the terminal's log has no graph of its own";
        // The file's last minute, its newest value last.
        const std::string summary = Narrow(graph->GetDlgItem(IDC_GRAPH)->GetWindowText());
        EXPECT_NE(summary.find("rpm: last 1004, least 1000, most 1004, mean 1002."),
                  std::string::npos)
            << summary;
    });
}

// What devices really send: nanosecond times past 2^53 a few doubles apart, values near the
// largest double, below the smallest normal one, a constant. The graph opens, paints, saves and
// reads out at once.
TEST_F(GraphWindow, NumbersThatDoublesCannotSplitAreDrawnAndReadOut) {
    const char* const lines[] = {
        "ts=1718000000000000000",
        "ts=1718000000000000256",
        "big=1e300",
        "big=1.0000000001e300",
        "tiny=4e-324",
        "tiny=1e-323",
        "still=1718000000000000000",
        "still=1718000000000000000",
        "huge=1.7e308",
        "huge=-1.7e308",
    };
    Run([&] {
        for (const char* line : lines) {
            Arrive(test::ToBytes(line));
            Tick();
        }
        ASSERT_EQ(dlg.m_logEdit.GetLineCount(), static_cast<int>(std::size(lines)) + 1);
        CGraphDlg* graph = OpenGraph(std::size(lines));
        ASSERT_NE(graph, nullptr);
        const std::string summary = GraphText();
        EXPECT_NE(summary.find("ts: last 1.718e+18"), std::string::npos) << summary;
        EXPECT_NE(summary.find("huge: last -1.7e+308, least -1.7e+308, most 1.7e+308"),
                  std::string::npos)
            << summary;
        // Painted into a file: every pane's scale drawn.
        const fs::path png = folder / "numbers.png";
        const CString target(Utf8Of(png).c_str());
        EXPECT_TRUE(graph->GetDlgItem(IDC_GRAPH)->SendMessage(
            GM_SAVE, GRAPH_PNG, reinterpret_cast<LPARAM>(target.GetString())));
        EXPECT_GT(fs::file_size(png), 100u);
        // The cursor walks them, reading each value.
        PressKey(Key::Left);
        ASSERT_TRUE(PumpUntil([&] {
            return GraphText().find("huge -1.7e+308") != std::string::npos;
        })) << GraphText();
    });
}
