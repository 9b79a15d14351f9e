/*
 * Keeps the reader's place by record, not by line: the top line and the caret's line become record
 * numbers before the change, and are looked up as lines again after it.
 */
#include "ui/KeepInView.h"

#include "log/StoredLog.h"

#include <algorithm>

void KeepInView(CEdit& edit, CStoredLog& log, const std::function<void()>& change) {
    const auto sourceLine = [&](int controlLine) {
        return std::max(log.First(), log.LineOfControl(controlLine));
    };
    const bool atTop = edit.GetFirstVisibleLine() == 0;
    const bool hasLines = log.Lines() > 0;
    const std::uint64_t top = log.RecordOfLine(sourceLine(edit.GetFirstVisibleLine()));
    const std::uint64_t caret = log.RecordOfLine(sourceLine(edit.LineFromChar(-1)));
    change();
    edit.SetLineSource(&log);
    if (hasLines && log.Lines() > 0) {
        const int caretLine = static_cast<int>(log.ControlLine(log.LineOfRecord(caret)));
        const int start = edit.LineIndex(caretLine);
        if (start > 0) {
            edit.SetSel(start, start);
        }
        const int first = atTop ? 0 : static_cast<int>(log.ControlLine(log.LineOfRecord(top)));
        edit.LineScroll(first - edit.GetFirstVisibleLine(), 0);
    }
}
