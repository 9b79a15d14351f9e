// A log past 2^31 characters: the text, its line index and the view keep working while memory
// lasts. Long (a few GB, tens of seconds); it runs in the plain Linux build only.
#include "app/PelkoApp.h"
#include "codec/EscapeCodec.h"
#include "platform/qt/LogView.h"
#include "tests/support/Loopback.h"
#include "tests/support/Resident.h"
#include "tests/ui/qt/QtHarness.h"
#include "transport/Protocol.h"
#include "ui/PelkoDlg.h"
#include "ui/Resource.h"

#include <QApplication>
#include <gtest/gtest.h>

#include <cstdio>
#include <vector>

using namespace ui_test;

namespace {} // namespace

TEST(LongLog, TheLogKeepsWorkingPastTwoToTheThirtyOneCharacters) {
    // The display form of a datagram of 2,036 backslashes: 4,072 characters.
    constexpr int kLongestPayload = 2036;
    const std::vector<BYTE> backslashes(kLongestPayload, '\\');
    const CString line = EscapeForDisplay(backslashes.data(), kLongestPayload) + _T("\r\n");
    ASSERT_EQ(line.GetLength(), 4074);
    constexpr INT_PTR kPast = (INT_PTR{1} << 31) + 1'000'000;
    const INT_PTR lines = kPast / line.GetLength() + 1;

    CPelkoDlg dlg;
    theApp.m_pMainWnd = &dlg;
    test::UdpPeer peer;
    const long residentBefore = test::ResidentKiB();
    int firstVisible = -1, lineCount = -1;
    INT_PTR selectionEnd = -1;
    long residentAfter = 0;
    CString lastLine;
    BoxAnswerer boxes;
    RunModal(dlg, [&] {
        dlg.KillTimer(REFRESH_TIMER_ID);
        ASSERT_TRUE(test::WaitUntilReceiving(theApp.m_link, peer, DEFAULT_LOCAL_PORT));
        dlg.m_log.Preallocate(lines * line.GetLength() + 64);
        for (INT_PTR i = 0; i < lines; ++i) {
            dlg.m_log += line;
        }
        ASSERT_GT(dlg.m_log.GetLength(), INT_PTR{1} << 31);
        // Into the control, as the ticks that logged these lines would have put it.
        dlg.UpdateData(FALSE);
        // One more message through the socket and the tick, as any other.
        peer.SendTo(DEFAULT_LOCAL_PORT, test::Frame(0, 0, test::ToBytes("after 2^31")));
        ASSERT_TRUE(PumpUntil([&] {
            theApp.m_link.m_lock.Lock();
            const bool queued = theApp.m_link.m_head != nullptr;
            theApp.m_link.m_lock.Unlock();
            return queued;
        }));
        dlg.SendMessage(WM_TIMER, REFRESH_TIMER_ID, 0);
        Pump(50);
        lineCount = dlg.m_logEdit.GetLineCount();
        firstVisible = dlg.m_logEdit.GetFirstVisibleLine();
        // The selection reaches past 2^31 too.
        dlg.m_logEdit.SetSel(0, -1);
        selectionEnd = static_cast<LogView*>(Widget(dlg, IDC_LOG))->Model().SelectionEnd();
        const CString text = dlg.m_logEdit.GetWindowText();
        lastLine = text.Mid(text.GetLength() - 12, 12);
        residentAfter = test::ResidentKiB();
    });
    theApp.m_pMainWnd = nullptr;

    EXPECT_TRUE(boxes.Seen().empty()) << "no Out of memory. box while memory lasts";
    EXPECT_EQ(lineCount, static_cast<int>(lines) + 2);
    EXPECT_EQ(firstVisible, lineCount - LOG_VIEW_LINES);
    EXPECT_TRUE(lastLine == _T("after 2^31\r\n"));
    EXPECT_EQ(selectionEnd, dlg.m_log.GetLength());
    const double perChar =
        (residentAfter - residentBefore) * 1024.0 / static_cast<double>(lines * line.GetLength());
    std::printf("log of %lld characters in %lld lines: %.2f bytes resident per character\n",
                static_cast<long long>(lines * line.GetLength()), static_cast<long long>(lines),
                perChar);
}
