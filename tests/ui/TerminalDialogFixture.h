// The real terminal dialog with real sockets on loopback, on either window backend.
#pragma once

#include "app/PelkoApp.h"
#include "log/LogStore.h"
#include "platform/LogFiles.h"
#include "tests/support/Loopback.h"
#include "tests/ui/DialogHarness.h"
#include "transport/Protocol.h"
#include "ui/PelkoDlg.h"
#include "ui/Resource.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

// A copy's line end: CR LF as the system's edit control copies on Windows, LF as the desktop's
// text views copy on Linux.
#ifdef _WIN32
inline const std::string kCopiedLineEnd = "\r\n";
#else
inline const std::string kCopiedLineEnd = "\n";
#endif

class TerminalDialog : public ::testing::Test {
protected:
    void SetUp() override {
        theApp.m_pMainWnd = &dlg;
        while (ReceivedMessage* m = theApp.m_link.TakeMessage()) {
            delete m;
        }
    }
    void TearDown() override { theApp.m_pMainWnd = nullptr; }

    // Runs the dialog; unless the real timer is wanted, ticks come only from Tick(), and the
    // script starts once the link listens on the default port.
    int Run(const std::function<void()>& script, bool realTimer = false) {
        return ui_test::RunModal(dlg, [&] {
            if (!realTimer) {
                dlg.KillTimer(REFRESH_TIMER_ID);
                ASSERT_TRUE(test::WaitUntilReceiving(theApp.m_link, peer, DEFAULT_LOCAL_PORT));
            }
            script();
        });
    }
    void Tick() { dlg.SendMessage(WM_TIMER, REFRESH_TIMER_ID, 0); }
    // Messages "line 1" to "line count", all of them displayed (the log then has count + 1
    // lines, the last one empty).
    void ShowLines(int count) {
        for (int i = 1; i <= count; ++i) {
            peer.SendTo(DEFAULT_LOCAL_PORT,
                        test::Frame(0, 0, test::ToBytes("line " + std::to_string(i))));
        }
        ASSERT_TRUE(ui_test::PumpUntil([&] {
            Tick();
            return dlg.m_logEdit.GetLineCount() == count + 1;
        }));
    }
    // Queues a message on the link and waits until it is there.
    void Arrive(const test::Bytes& payload, int port = DEFAULT_LOCAL_PORT) {
        peer.SendTo(port, test::Frame(0, 0, payload));
        ASSERT_TRUE(ui_test::PumpUntil([&] {
            theApp.m_link.m_lock.Lock();
            const bool queued = theApp.m_link.m_head != nullptr;
            theApp.m_link.m_lock.Unlock();
            return queued;
        }));
    }
    CString Field(int id) { return dlg.GetDlgItem(id)->GetWindowText(); }
    // The selected part of an edit field.
    CString Selected(int id) {
        CWnd* field = dlg.GetDlgItem(id);
        const auto range = static_cast<DWORD>(field->SendMessage(EM_GETSEL));
        return field->GetWindowText().Mid(LOWORD(range), HIWORD(range) - LOWORD(range));
    }
    // The control that has the focus: the focused window or the control it belongs to.
    int FocusId() {
        CWnd* focus = CWnd::GetFocus();
        for (; focus != nullptr; focus = focus->GetParent()) {
            if (focus->GetParent() == &dlg) {
                return focus->GetDlgCtrlID();
            }
        }
        return 0;
    }
    std::optional<test::Datagram> Sent() { return peer.Receive(std::chrono::milliseconds(2000)); }
    // The same while the window takes its input: a key that has not reached it yet (a busy
    // machine) is taken meanwhile.
    std::optional<test::Datagram> SentMeanwhile(int milliseconds = 5000) {
        std::optional<test::Datagram> got;
        ui_test::PumpUntil(
            [&] { return (got = peer.Receive(std::chrono::milliseconds(0))).has_value(); },
            milliseconds);
        return got;
    }
    CString LogText() { return dlg.m_logEdit.GetWindowText(); }
    int FirstVisibleLine() {
        return static_cast<int>(dlg.m_logEdit.SendMessage(EM_GETFIRSTVISIBLELINE));
    }
    void TypePort(int id, int port) { ui_test::Type(dlg, id, std::to_string(port)); }
    // Logs count lines of 100 characters, "message NNNNN x...", as ticks would but without the
    // socket.
    void FillLog(int count) {
        pelko_log::LogRecord record;
        const INT_PTR from = dlg.m_log.End() - 1;
        for (int i = 0; i < count; ++i) {
            CString line;
            line.Format(_T("message %05d "), i);
            while (line.GetLength() < 100) {
                line += _T("x");
            }
            const std::string bytes = Narrow(line);
            record.datagram = test::Frame(0, 0, std::vector<BYTE>(bytes.begin(), bytes.end()));
            dlg.m_log.Add(line, record);
        }
        dlg.m_log.Flush();
        dlg.m_logEdit.LinesChanged(from);
    }
    // This process's log files: another program may share the folder.
    static std::vector<std::filesystem::path> OwnLogFiles() {
        std::vector<std::filesystem::path> files;
        const std::string ours = "-" + std::to_string(CurrentProcessNumber()) + "-";
        for (const auto& file : pelko_log::LogStore::CaptureFiles(UserLogFolder())) {
            if (file.filename().string().find(ours) != std::string::npos) {
                files.push_back(file);
            }
        }
        return files;
    }
    // Whether text has the shape given: '#' stands for a digit, any other character for itself.
    static bool Shaped(const std::string& text, const std::string& shape) {
        if (text.size() != shape.size()) {
            return false;
        }
        for (size_t i = 0; i < text.size(); ++i) {
            const bool digit = text[i] >= '0' && text[i] <= '9';
            if (shape[i] == '#' ? !digit : text[i] != shape[i]) {
                return false;
            }
        }
        return true;
    }
    // The log's text, ASCII in these tests, for messages and searches.
    static std::string Narrow(const CString& text) {
        std::string out;
        out.reserve(static_cast<size_t>(text.GetLength()));
        for (INT_PTR i = 0; i < text.GetLength(); ++i) {
            out += static_cast<char>(text[i]);
        }
        return out;
    }

    CPelkoDlg dlg;
    test::UdpPeer peer;
};
