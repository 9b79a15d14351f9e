// Logs far longer than memory would hold as text: the log control takes them from a line source
// and keeps only an index. Past 2^31 characters its offsets, line index and view keep working;
// on ten million lines every accessibility call is answered at once. It runs in the plain Linux
// build only.
#include "app/PelkoApp.h"
#include "codec/EscapeCodec.h"
#include "platform/qt/LogView.h"
#include "tests/support/MadeLines.h"
#include "tests/support/Resident.h"
#include "tests/ui/qt/QtHarness.h"
#include "ui/PelkoDlg.h"
#include "ui/Resource.h"

#include <QAccessible>
#include <QApplication>
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <functional>
#include <vector>

using namespace ui_test;

namespace {

// Runs the dialog with its log on the source, then body.
void WithLogOn(CLogLineSource& source, const std::function<void(CPelkoDlg&)>& body) {
    CPelkoDlg dlg;
    theApp.m_pMainWnd = &dlg;
    BoxAnswerer boxes;
    RunModal(dlg, [&] {
        dlg.KillTimer(REFRESH_TIMER_ID);
        dlg.m_logEdit.SetLineSource(&source);
        dlg.m_logEdit.LinesChanged(0);
        body(dlg);
    });
    theApp.m_pMainWnd = nullptr;
    EXPECT_TRUE(boxes.Seen().empty());
}

} // namespace

TEST(LongLog, TheLogKeepsWorkingPastTwoToTheThirtyOneCharacters) {
    // The display form of a datagram of 2,036 backslashes: 4,072 characters.
    constexpr int kLongestPayload = 2036;
    const std::vector<BYTE> backslashes(kLongestPayload, '\\');
    const CString line = EscapeForDisplay(backslashes.data(), kLongestPayload);
    ASSERT_EQ(line.GetLength(), 4072);
    constexpr INT_PTR kPast = (INT_PTR{1} << 31) + 1'000'000;
    const INT_PTR lines = kPast / (line.GetLength() + 2) + 1;
    test::MadeLines source(lines,
                           [&](INT_PTR i) { return i + 1 < lines ? line : CString(_T("last")); });

    const long residentBefore = test::ResidentKiB();
    WithLogOn(source, [&](CPelkoDlg& dlg) {
        const int count = dlg.m_logEdit.GetLineCount();
        EXPECT_EQ(count, static_cast<int>(lines) + 1);
        dlg.m_logEdit.LineScroll(count - LOG_VIEW_LINES, 0);
        EXPECT_EQ(dlg.m_logEdit.GetFirstVisibleLine(), count - LOG_VIEW_LINES);
        const INT_PTR length = dlg.m_logEdit.SendMessage(WM_GETTEXTLENGTH);
        EXPECT_EQ(length, lines * (line.GetLength() + 2) - line.GetLength() + 4);
        ASSERT_GT(length, INT_PTR{1} << 31);
        // The selection reaches past 2^31 too, and ends on the last line.
        dlg.m_logEdit.SetSel(0, -1);
        detail::LogModel& model = static_cast<LogView*>(Widget(dlg, IDC_LOG))->Model();
        EXPECT_EQ(model.SelectionEnd(), length);
        EXPECT_TRUE(model.Lines().Range(length - 6, length) == _T("last\r\n"));
        EXPECT_EQ(model.Lines().LineOf(length - 3), count - 2);
        // A line's offset past 2^31, and back.
        const INT_PTR start = model.Lines().LineStart(count - 2);
        EXPECT_EQ(start, length - 6);
        EXPECT_EQ(model.Lines().LineOf(start), count - 2);
    });
    const long grown = test::ResidentKiB() - residentBefore;
    std::printf("log of %lld lines, %lld characters: %ld KiB resident more\n",
                static_cast<long long>(lines),
                static_cast<long long>(lines * (line.GetLength() + 2)), grown);
    // An index, not the text: a few bytes a line at most.
    EXPECT_LT(grown, 64 * 1024);
}

TEST(LongLog, EveryAccessibilityCallOnTenMillionLinesIsAnsweredAtOnce) {
    constexpr INT_PTR kLines = 10'000'000;
    test::MadeLines source(kLines, [](INT_PTR i) {
        CString text;
        text.Format(_T("line %lld: temperature 21.5 pressure 1013"), static_cast<long long>(i));
        return text;
    });
    WithLogOn(source, [&](CPelkoDlg& dlg) {
        QWidget* log = Widget(dlg, IDC_LOG);
        QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(log);
        ASSERT_NE(accessible, nullptr);
        QAccessibleTextInterface* text = accessible->textInterface();
        ASSERT_NE(text, nullptr);
        int count = 0;
        QString all, word, lastLine, value;
        int start = 0, end = 0;
        const std::vector<std::pair<const char*, std::function<void()>>> calls = {
            {"characterCount", [&] { count = text->characterCount(); }},
            {"text(0, -1)", [&] { all = text->text(0, -1); }},
            {"text(0, characterCount)", [&] { all = text->text(0, text->characterCount()); }},
            {"textAtOffset(line) at the end",
             [&] {
                 lastLine = text->textAtOffset(text->characterCount() - 3,
                                               QAccessible::LineBoundary, &start, &end);
             }},
            {"textAtOffset(word) in the middle",
             [&] {
                 word = text->textAtOffset(text->characterCount() / 2, QAccessible::WordBoundary,
                                           &start, &end);
             }},
            {"value", [&] { value = accessible->text(QAccessible::Value); }},
            {"name", [&] { accessible->text(QAccessible::Name); }},
            {"attributes", [&] { text->attributes(5, &start, &end); }},
        };
        for (const auto& [name, call] : calls) {
            const double ms = test::MillisecondsOf(call);
            std::printf("%-34s %8.2f ms\n", name, ms);
            EXPECT_LT(ms, 100.0) << name;
        }
        EXPECT_GT(count, 400'000'000);
        EXPECT_TRUE(all.startsWith("line 0: temperature")) << all.left(40).toStdString();
        EXPECT_LE(all.size(), qsizetype{1} << 20) << "a bounded piece of the text";
        EXPECT_EQ(lastLine, QStringLiteral("line 9999999: temperature 21.5 pressure 1013\n"));
        EXPECT_FALSE(word.isEmpty());
        EXPECT_LE(value.size(), 64 * 1024) << "the value is bounded";
    });
}
