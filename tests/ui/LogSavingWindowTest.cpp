// Save Log As through the real window, on either backend: the system's save dialog, each kind of
// file read back (the CSV by a CSV reader, the capture by the store's reader and, where it is
// installed, by tshark), and a save cancelled half-way that leaves no file.
#include "log/LogStore.h"
#include "tests/support/TempFolder.h"
#include "tests/ui/TerminalDialogFixture.h"
#include "ui/SaveProgressDlg.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

using namespace test;
using namespace ui_test;
namespace fs = std::filesystem;

namespace {

// RFC 4180: fields apart by commas, records by CR LF, quoted fields with doubled quotes inside.
std::vector<std::vector<std::string>> ReadCsv(const std::string& text) {
    std::vector<std::vector<std::string>> rows(1);
    std::string field;
    bool quoted = false;
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (quoted) {
            if (c == '"' && i + 1 < text.size() && text[i + 1] == '"') {
                field += '"';
                ++i;
            } else if (c == '"') {
                quoted = false;
            } else {
                field += c;
            }
        } else if (c == '"') {
            quoted = true;
        } else if (c == ',') {
            rows.back().push_back(field);
            field.clear();
        } else if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') {
            rows.back().push_back(field);
            field.clear();
            rows.emplace_back();
            ++i;
        } else {
            field += c;
        }
    }
    if (rows.back().empty() && field.empty()) {
        rows.pop_back();
    } else {
        rows.back().push_back(field);
    }
    return rows;
}

std::string FileText(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

class LogSavingWindow : public TerminalDialog {
protected:
    void TearDown() override {
        for (const TCHAR* entry : {_T("Sender"), _T("Sent")}) {
            theApp.WriteProfileString(_T("Log"), entry, nullptr);
        }
        TerminalDialog::TearDown();
    }
    // Ctrl+S, then the file and its kind chosen in the system's dialog (typed as typed, when
    // that differs); waits for the save.
    void SaveAs(const fs::path& path, int kind, const fs::path& typed = {}) {
        const fs::path name = typed.empty() ? path : typed;
        ChooseInSaveDialog(name.u8string().empty() ? std::string()
                                                   : std::string(reinterpret_cast<const char*>(
                                                         name.u8string().c_str())),
                           kind);
        dlg.GetDlgItem(IDC_LOG)->SetFocus();
        PressLetter('S', {.control = true});
        EXPECT_TRUE(PumpUntil([&] { return fs::exists(path) && !dlg.IsSaving(); }, 10000)) << path;
    }
    std::vector<std::string> Entries() {
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(folder)) {
            names.push_back(entry.path().filename().string());
        }
        std::sort(names.begin(), names.end());
        return names;
    }

    test::TempFolder scratch{"pelko-save-test-"};
    const fs::path folder = scratch.Path();
};

} // namespace

TEST_F(LogSavingWindow, SaveAsWritesTheTextAsShownTheCsvAndTheCapture) {
    Run([&] {
        TypeAddress(dlg, IDC_REMOTE_ADDRESS, "127.0.0.1");
        TypePort(IDC_REMOTE_PORT, peer.Port());
        Arrive(ToBytes("hello, \"world\""));
        Tick();
        Type(dlg, IDC_MESSAGE, "AT");
        PressKey(Key::Return);
        ASSERT_TRUE(SentMeanwhile());
        Arrive(Bytes{'o', 'k', 0x0D, 0x0A});
        Tick();
        dlg.SendMessage(WM_COMMAND, IDM_SHOW_SENDER, 0);

        // The text as shown, in UTF-8, a line each.
        SaveAs(folder / "log.txt", 1);
        std::string shown = Narrow(LogText());
        for (size_t at; (at = shown.find("\r\n")) != std::string::npos;) {
            shown.replace(at, 2, "\n");
        }
        EXPECT_EQ(FileText(folder / "log.txt"), shown);
        EXPECT_NE(shown.find("127.0.0.1:"), std::string::npos);

        // CSV: a header, then each message shown with its fields.
        SaveAs(folder / "log.csv", 2);
        const auto rows = ReadCsv(FileText(folder / "log.csv"));
        ASSERT_EQ(rows.size(), 3u);
        EXPECT_EQ(rows[0], (std::vector<std::string>{"time", "sender", "port", "id", "reply port",
                                                     "length", "text", "hex", "direction"}));
        const std::string port = std::to_string(peer.Port());
        EXPECT_TRUE(Shaped(rows[1][0], "####-##-##T##:##:##.###Z")) << rows[1][0];
        EXPECT_EQ(
            std::vector<std::string>(rows[1].begin() + 1, rows[1].end()),
            (std::vector<std::string>{"127.0.0.1", port, "0", "0", "14", "hello, \"world\"",
                                      "68 65 6C 6C 6F 2C 20 22 77 6F 72 6C 64 22", "received"}));
        EXPECT_EQ(std::vector<std::string>(rows[2].begin() + 1, rows[2].end()),
                  (std::vector<std::string>{"127.0.0.1", port, "0", "0", "4", "ok\\r\\n",
                                            "6F 6B 0D 0A", "received"}));

        // The capture: every message kept, the sent one too.
        SaveAs(folder / "log.pcap", 3);
        const auto records = pelko_log::LogStore::ReadFile(folder / "log.pcap");
        ASSERT_EQ(records.size(), 3u);
        EXPECT_FALSE(records[0].outgoing);
        EXPECT_TRUE(records[1].outgoing);
        EXPECT_EQ(records[1].datagram, Frame(0, DEFAULT_LOCAL_PORT, ToBytes("AT")));
#ifndef _WIN32
        if (std::system("command -v tshark >/dev/null 2>&1") == 0) {
            const fs::path out = folder / "tshark.txt";
            const std::string command = "tshark -r '" + (folder / "log.pcap").string() +
                                        "' -T fields -e udp.length > '" + out.string() +
                                        "' 2>/dev/null";
            ASSERT_EQ(std::system(command.c_str()), 0);
            EXPECT_EQ(FileText(out), "34\n22\n24\n") << "three UDP datagrams: 8 + 12 + payload";
            fs::remove(out);
        }
#endif
        EXPECT_EQ(Entries(), (std::vector<std::string>{"log.csv", "log.pcap", "log.txt"}))
            << "nothing left aside";
    });
}

// A name typed without its extension: the file with the kind's extension is asked about before
// it is replaced, as the dialog asks about a name typed whole.
TEST_F(LogSavingWindow, SaveAsAsksBeforeReplacingTheFileItsExtensionNames) {
    Run([&] {
        Arrive(ToBytes("new"));
        Tick();
        std::ofstream(folder / "report.csv", std::ios::binary) << "older work";
        BoxAnswerer boxes;
        SaveAs(folder / "report.csv", 2, folder / "report");
        ASSERT_EQ(boxes.Seen().size(), 1u) << "asked";
        EXPECT_NE(Narrow(boxes.Seen()[0].text).find("report.csv already exists."),
                  std::string::npos)
            << Narrow(boxes.Seen()[0].text);
        EXPECT_NE(FileText(folder / "report.csv").find("new"), std::string::npos)
            << "replaced once the user agreed";
    });
}

// A long save shows its progress with Cancel; cancelled half-way, it leaves no file under the
// chosen name, and none aside.
TEST_F(LogSavingWindow, ASaveCancelledHalfWayLeavesNoFile) {
    Run([&] {
        FillLog(200000);
        const fs::path path = folder / "long.csv";
        ChooseInSaveDialog(std::string(reinterpret_cast<const char*>(path.u8string().c_str())), 2);
        dlg.SendMessage(WM_COMMAND, IDM_SAVE_LOG_AS, 0);
        ASSERT_TRUE(PumpUntil([&] { return dlg.SaveProgress() != nullptr; }, 10000));
        EXPECT_TRUE(dlg.IsSaving());
        // The window answers meanwhile: a message arrives and is shown.
        Arrive(ToBytes("during the save"));
        Tick();
        EXPECT_NE(Narrow(LogText()).find("during the save"), std::string::npos);
        Click(*dlg.SaveProgress(), IDCANCEL);
        EXPECT_TRUE(PumpUntil([&] { return !dlg.IsSaving(); }, 5000));
        EXPECT_EQ(dlg.SaveProgress(), nullptr);
        EXPECT_FALSE(fs::exists(path));
        EXPECT_TRUE(Entries().empty()) << Entries().front();
    });
}

namespace {

std::vector<std::string> FileLines(const fs::path& path) {
    std::vector<std::string> lines;
    std::istringstream in(FileText(path));
    for (std::string line; std::getline(in, line);) {
        lines.push_back(line);
    }
    return lines;
}

std::string Utf8Of(const fs::path& path) {
    const std::u8string text = path.u8string();
    return std::string(text.begin(), text.end());
}

} // namespace

// Record: every message logged from then on, sent ones too, goes to the file with its time and
// sender, handed to the system each tick; the title says so; Stop Recording ends it. An existing
// file is added to after asking, never overwritten; a capture records whole datagrams.
TEST_F(LogSavingWindow, RecordAddsEveryMessageUntilStoppedAndAddsToAnExistingFile) {
    BoxAnswerer boxes;
    Run([&] {
        TypeAddress(dlg, IDC_REMOTE_ADDRESS, "127.0.0.1");
        TypePort(IDC_REMOTE_PORT, peer.Port());
        Arrive(ToBytes("before"));
        Tick();
        const fs::path path = folder / "rec.txt";
        ChooseInSaveDialog(Utf8Of(path), 1, "Record To");
        dlg.GetDlgItem(IDC_LOG)->SetFocus();
        PressLetter('R', {.control = true});
        ASSERT_TRUE(PumpUntil([&] { return dlg.IsRecording(); }, 5000));
        EXPECT_TRUE(dlg.GetWindowText() == _T("Pelko - recording rec.txt"));
        Arrive(ToBytes("one"));
        Tick();
        Type(dlg, IDC_MESSAGE, "AT");
        PressKey(Key::Return);
        ASSERT_TRUE(SentMeanwhile());
        Arrive(ToBytes("two"));
        Tick();
        const std::string port = std::to_string(peer.Port());
        const std::string sender = "127.0.0.1:" + port + std::string(12 - port.size(), ' ');
        auto lines = FileLines(path);
        ASSERT_EQ(lines.size(), 3u) << "handed to the system by the tick";
        const char* const texts[] = {"one", "Sent: AT", "two"};
        for (size_t i = 0; i < lines.size(); ++i) {
            EXPECT_TRUE(Shaped(lines[i].substr(0, 13), "##:##:##.### ")) << lines[i];
            EXPECT_EQ(lines[i].substr(13), sender + texts[i]);
        }

        dlg.SendMessage(WM_SYSCOMMAND, IDM_STOP_RECORDING, 0);
        EXPECT_FALSE(dlg.IsRecording());
        EXPECT_TRUE(dlg.GetWindowText() == _T("Pelko"));
        Arrive(ToBytes("after"));
        Tick();
        EXPECT_EQ(FileLines(path).size(), 3u);

        // The same file again: asked, then added to.
        ChooseInSaveDialog(Utf8Of(path), 1, "Record To");
        dlg.SendMessage(WM_COMMAND, IDM_RECORD, 0);
        ASSERT_TRUE(PumpUntil([&] { return dlg.IsRecording(); }, 5000));
        ASSERT_EQ(boxes.Seen().size(), 1u);
        EXPECT_NE(Narrow(boxes.Seen()[0].text).find("rec.txt already exists"), std::string::npos);
        Arrive(ToBytes("again"));
        Tick();
        lines = FileLines(path);
        ASSERT_EQ(lines.size(), 4u);
        EXPECT_NE(lines[3].find("again"), std::string::npos);
        dlg.SendMessage(WM_COMMAND, IDM_STOP_RECORDING, 0);

        // A capture.
        const fs::path capture = folder / "rec.pcap";
        ChooseInSaveDialog(Utf8Of(capture), 2, "Record To");
        dlg.SendMessage(WM_COMMAND, IDM_RECORD, 0);
        ASSERT_TRUE(PumpUntil([&] { return dlg.IsRecording(); }, 5000));
        Arrive(ToBytes("whole"));
        Tick();
        dlg.SendMessage(WM_COMMAND, IDM_STOP_RECORDING, 0);
        const auto records = pelko_log::LogStore::ReadFile(capture);
        ASSERT_EQ(records.size(), 1u);
        EXPECT_EQ(records[0].datagram, Frame(0, 0, ToBytes("whole")));
    });
}

#ifndef _WIN32
// A write that fails (a full disk) ends the recording and says why.
TEST_F(LogSavingWindow, AWriteErrorStopsTheRecordingAndSaysWhy) {
    BoxAnswerer boxes;
    // A file on a full disk: one that stands for the full device.
    const fs::path full = folder / "full.txt";
    fs::create_symlink("/dev/full", full);
    Run([&] {
        ChooseInSaveDialog(Utf8Of(full), 1, "Record To");
        dlg.SendMessage(WM_COMMAND, IDM_RECORD, 0);
        ASSERT_TRUE(PumpUntil([&] { return dlg.IsRecording(); }, 5000));
        Arrive(ToBytes("lost"));
        Tick();
        EXPECT_FALSE(dlg.IsRecording());
        EXPECT_TRUE(dlg.GetWindowText() == _T("Pelko"));
        ASSERT_EQ(boxes.Seen().size(), 2u) << "asked to add to it, then told it failed";
        EXPECT_NE(Narrow(boxes.Seen()[1].text).find("The recording stopped"), std::string::npos);
        EXPECT_NE(Narrow(boxes.Seen()[1].text).find("full"), std::string::npos);
    });
}
#endif
