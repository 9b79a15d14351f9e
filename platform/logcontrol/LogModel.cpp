/*
 * Keeps the state of a read-only log view (scroll position, caret, selection, a running copy and
 * the pending announcement) and changes it in answer to edit messages, keys, the mouse and new
 * text. The text itself lies in m_lines; measuring, painting, the clipboard and posting go through
 * m_skin. Offsets held here count a line end as CR and LF, two characters, and are converted where
 * text leaves for the clipboard or a screen reader. Changes of text or view end in ScheduleSync,
 * and the Sync that follows sets the scroll bars and announces what was added.
 */
#include "platform/logcontrol/LogModel.h"

#include "platform/CWinApp.h"
#include "platform/WinUser.h"
#include "platform/detail/Backend.h"

#include <algorithm>
#include <chrono>

namespace detail {

namespace {

// The user's choice, kept with the program's other settings.
constexpr TCHAR kSection[] = _T("Log");
constexpr TCHAR kAnnounceEntry[] = _T("AnnounceNewLines");

// Zero is left to separators. ContextMenuCommand matches these ids before it passes one to the
// parent, so an item of the parent's menu reaches it only with an id outside 1 to 3.
enum MenuCommand { kCopy = 1, kSelectAll, kAnnounceNewLines };

} // namespace

LogModel::LogModel(LogSkin& skin) : m_skin(skin) {
    // With no stored entry the default of 1 turns announcing on; without an application object
    // m_announce keeps its initial value.
    if (CWinApp* app = AfxGetApp()) {
        m_announce = app->GetProfileInt(kSection, kAnnounceEntry, 1) != 0;
    }
}

void LogModel::SetText(const CString& text) {
    // Taken before the text changes: when text is only added, the old length is the offset where
    // the new text begins.
    const INT_PTR before = m_lines.Length();
    const LogLines::Change change = m_lines.SetText(text, Width());
    // Text only added at the end leaves the caret and the selection where the user put them,
    // so that a line can be selected, and a screen reader's place kept, while a device sends.
    // Other new text, as in the edit control, drops them.
    const bool extends = change.extended;
    // Worked out before the reset below, which would hide that the caret or the anchor stood
    // elsewhere.
    const bool caretMoves = !extends && (m_caret != 0 || m_anchor != 0);
    if (!extends) {
        m_anchor = m_caret = 0;
        m_copying = false; // what it copied is gone
    }
    // The view goes back to the top, as in the edit control: the program places it from there.
    m_first = 0;
    m_offset = 0;
    ScheduleSync();
    if (extends) {
        Inserted(before);
    } else {
        // The pending offset belonged to the text just replaced.
        m_unannounced = -1;
    }
    if (caretMoves) {
        m_skin.CaretMoved();
    }
}

// Positions and a running copy refer to the old lines, so all are dropped, whatever the new source
// holds. With nullptr, m_lines goes back to its own text, left empty.
void LogModel::SetLineSource(CLogLineSource* source) {
    m_lines.SetSource(source, Width());
    m_copying = false;
    const bool caretMoves = m_caret != 0 || m_anchor != 0;
    m_anchor = m_caret = 0;
    m_first = 0;
    m_offset = 0;
    m_unannounced = -1;
    ScheduleSync();
    if (caretMoves) {
        m_skin.CaretMoved();
    }
}

// As a virtual list's items: the view, the caret and the selection stay with the text they were
// on; lines gone from the start take them along.
void LogModel::LinesChanged(INT_PTR from) {
    const INT_PTR before = m_lines.Length();
    const LogLines::Change change = m_lines.Update(from, Width());
    // Stored offsets shift by what went from the start. If three lines of ten characters go,
    // charsRemoved is 36: a caret at 50 moves to 14, and one at 20, whose text is gone, to 0. A
    // notice line that appears makes the numbers negative and moves everything down.
    if (change.linesRemoved != 0 || change.charsRemoved != 0) {
        const INT_PTR length = m_lines.Length();
        // What a long copy had to copy moved: it goes on from where its text went.
        m_copyAt = std::max<INT_PTR>(0, m_copyAt - change.charsRemoved);
        // Not below m_copyAt: when all that was left to copy is gone, both become equal and
        // Continue ends the copy.
        m_copyEnd = std::max<INT_PTR>(m_copyAt, m_copyEnd - change.charsRemoved);
        m_first = std::max(0, m_first - change.linesRemoved);
        m_anchor = std::clamp<INT_PTR>(m_anchor - change.charsRemoved, 0, length);
        m_caret = std::clamp<INT_PTR>(m_caret - change.charsRemoved, 0, length);
        // An update that removes from the start is not reported as extended, so Inserted will not
        // run below to set this anew.
        m_unannounced = -1;
        m_skin.CaretMoved();
    }
    // Needed even when nothing went from the start, since the text may have become shorter at its
    // end. LineCount is at least 1, so the upper bound is never negative.
    m_first = std::clamp(m_first, 0, m_lines.LineCount() - 1);
    m_anchor = std::min(m_anchor, m_lines.Length());
    m_caret = std::min(m_caret, m_lines.Length());
    ScheduleSync();
    if (change.extended) {
        Inserted(before);
    }
}

void LogModel::Inserted(INT_PTR before) {
    m_skin.TextInserted(before, m_lines.Length() - before);
    // Told once a burst, with the deferred sync: what came at once is said at once.
    if (m_unannounced < 0) {
        // Only the first offset of a burst is kept; the announcement then covers everything from
        // there to the end.
        m_unannounced = before;
    }
}

LogLines::Width LogModel::Width() const {
    // LogLines calls this only while the call it was passed to runs and does not store it, so
    // capturing this is enough.
    return [this](std::basic_string_view<TCHAR> text) { return m_skin.TextWidth(text); };
}

// Returns true with result set when the message is handled here; false leaves result untouched and
// the message to the caller.
bool LogModel::EditMessage(UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result) {
    switch (message) {
    case EM_SETLINESOURCE:
        SetLineSource(reinterpret_cast<CLogLineSource*>(lParam));
        result = TRUE;
        return true;
    case EM_SETCONTEXTMENU:
        m_parentMenu = reinterpret_cast<HMENU>(lParam);
        result = TRUE;
        return true;
    case EM_LINESCHANGED:
        LinesChanged(static_cast<INT_PTR>(lParam));
        result = TRUE;
        return true;
    case EM_GETLINECOUNT:
        result = m_lines.LineCount();
        return true;
    case EM_LINESCROLL:
        // The message carries the lines in lParam and the characters in wParam; ScrollLines takes
        // the lines first.
        ScrollLines(static_cast<int>(lParam), static_cast<int>(wParam));
        result = TRUE;
        return true;
    case EM_GETFIRSTVISIBLELINE:
        result = m_first;
        return true;
    case EM_LINEFROMCHAR:
        // -1: the line of the selection's start (the caret's when there is none).
        result = m_lines.LineOf(
            static_cast<std::intptr_t>(wParam) == -1
                ? SelectionStart()
                : std::clamp<INT_PTR>(static_cast<INT_PTR>(wParam), 0, m_lines.Length()));
        return true;
    case EM_LINEINDEX: {
        // -1: the caret's line; a line past the last has none.
        const auto line = static_cast<std::intptr_t>(wParam) == -1
                              ? m_lines.LineOf(m_caret)
                              : static_cast<INT_PTR>(static_cast<std::intptr_t>(wParam));
        result = line >= 0 && line < m_lines.LineCount() ? m_lines.LineStart(static_cast<int>(line))
                                                         : -1;
        return true;
    }
    case EM_SETSEL:
        // Both ends are signed: -1 has its meaning whatever the width of WPARAM.
        SetSelection(static_cast<int>(wParam), static_cast<int>(lParam));
        result = 0;
        return true;
    case EM_GETSEL: {
        // The DWORDs behind the pointers hold offsets up to 32 bits, the packed result only 16 for
        // each end: a selection from 70000 to 70010 is exact through the pointers but reads 65535
        // and 65535 in the result.
        const auto start = static_cast<DWORD>(std::min<INT_PTR>(SelectionStart(), 0xFFFF'FFFF));
        const auto end = static_cast<DWORD>(std::min<INT_PTR>(SelectionEnd(), 0xFFFF'FFFF));
        if (wParam != 0) {
            *reinterpret_cast<DWORD*>(wParam) = start;
        }
        if (lParam != 0) {
            *reinterpret_cast<DWORD*>(lParam) = end;
        }
        result = static_cast<LRESULT>(
            MAKELPARAM(std::min<DWORD>(start, 0xFFFF), std::min<DWORD>(end, 0xFFFF)));
        return true;
    }
    case EM_SETREADONLY:
        result = TRUE;
        return true;
    case EM_SCROLLCARET:
        ScrollCaretIntoView();
        result = TRUE;
        return true;
    case WM_COPY:
        Copy();
        result = 0;
        return true;
    case WM_GETTEXTLENGTH:
        result = static_cast<LRESULT>(m_lines.Length());
        return true;
    default:
        return false;
    }
}

int LogModel::VisibleLines() const {
    // Whole lines only: a view 100 pixels high with lines of 16 gives 6. At least 1, so that
    // paging moves and a view without height still has a line for the caret.
    return std::max(1, m_skin.ViewHeight() / std::max(1, m_skin.LineHeight()));
}

int LogModel::MaxOffset() const {
    // Room for a margin on both sides, or 0 when the widest line fits. It grows as wider lines are
    // measured, so the limit is only as good as Widest at the time.
    return std::max(0, m_lines.Widest() + 2 * kMargin - m_skin.ViewWidth());
}

void LogModel::ScrollLines(int lines, int chars) {
    ScrollTo(m_first + lines, m_offset + chars * m_skin.CharWidth());
}

void LogModel::ScrollTo(int first, int offset) {
    m_first = std::clamp(first, 0, m_lines.LineCount() - 1);
    m_offset = std::clamp(offset, 0, MaxOffset());
    ScheduleSync();
}

void LogModel::FontChanged() {
    // The widths known are from the old font. Only the longest line is measured now; others widen
    // the range as they are painted.
    m_lines.Remeasure(Width());
    ScheduleSync();
}

// A burst of messages costs one update of the scroll bars, not one each.
void LogModel::ScheduleSync() {
    m_skin.Repaint();
    if (!m_syncPending) {
        // When the skin cannot post, the sync is done at once, so the scroll bars do not stay
        // behind.
        m_syncPending = m_skin.PostSync();
        if (!m_syncPending) {
            Sync();
        }
    }
}

void LogModel::Sync() {
    // Cleared first, so that a change made while the skin works below can post a new sync.
    m_syncPending = false;
    m_skin.SetScrollBars(m_lines.LineCount(), VisibleLines(), m_first,
                         m_lines.Widest() + 2 * kMargin, m_skin.ViewWidth(), m_offset);
    if (m_unannounced >= 0) {
        if (m_announce && m_skin.HasFocus()) {
            m_skin.Announce(NewLinesAnnouncement(m_unannounced).GetString());
        }
        // Cleared even when nothing was said: lines that arrive without focus are not announced
        // later.
        m_unannounced = -1;
    }
}

// The start becomes the anchor and the end the caret, so a start after the end puts the caret at
// the front. A negative end means the end of the text: 0 and -1 select everything. The view does
// not scroll.
void LogModel::SetSelection(INT_PTR start, INT_PTR end) {
    const INT_PTR length = m_lines.Length();
    if (start < 0) {
        // A negative start drops the selection; the caret stays.
        m_anchor = m_caret = std::clamp<INT_PTR>(m_caret, 0, length);
    } else {
        m_anchor = std::clamp<INT_PTR>(start, 0, length);
        m_caret = end < 0 ? length : std::clamp<INT_PTR>(end, 0, length);
    }
    m_skin.Repaint();
    m_skin.CaretMoved();
}

void LogModel::Copy() {
    if (!HasSelection()) {
        return;
    }
    m_copying = true;
    m_copyAt = SelectionStart();
    m_copyEnd = SelectionEnd();
    // The size is given in the characters the clipboard will get. For "ab", a line end and "cd",
    // the offsets run from 0 to 6, but with LF alone the count is 5.
    m_skin.StartClipboardText(m_lines.Counted(m_copyEnd, m_skin.LineEndChars()) -
                              m_lines.Counted(m_copyAt, m_skin.LineEndChars()));
    Continue();
}

void LogModel::Continue() {
    // New text may have dropped the copy since the last piece; then there is nothing to go on
    // with.
    if (!m_copying) {
        return;
    }
    // About 20 ms of copying at a time (all of a short selection), then input again.
    constexpr INT_PTR kPiece = INT_PTR{1} << 18;
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(20);
    while (m_copyAt < m_copyEnd && std::chrono::steady_clock::now() < until) {
        // The clock is read only between pieces, so one piece bounds how far the time can be
        // overrun. A piece may end between CR and LF: with one character for a line end, Range
        // gives the LF with the second half, so it is neither lost nor doubled.
        const INT_PTR to = std::min(m_copyEnd, m_copyAt + kPiece);
        m_skin.AddClipboardText(m_lines.Range(m_copyAt, to, m_skin.LineEndChars()).View());
        m_copyAt = to;
    }
    if (m_copyAt < m_copyEnd) {
        m_skin.ContinueLater();
        return;
    }
    m_copying = false;
    m_skin.EndClipboardText();
}

void LogModel::MoveCaret(INT_PTR to, bool extend) {
    // Without extend the anchor follows and the selection closes; with it the anchor stays and the
    // selection reaches to the new caret.
    m_caret = std::clamp<INT_PTR>(to, 0, m_lines.Length());
    if (!extend) {
        m_anchor = m_caret;
    }
    ScrollCaretIntoView();
    m_skin.Repaint();
    m_skin.CaretMoved();
}

void LogModel::ScrollCaretIntoView() {
    const int line = m_lines.LineOf(m_caret);
    const int visible = VisibleLines();
    int first = m_first;
    // Scrolls by the fewest lines that show the caret's line, at the top or at the bottom of the
    // view.
    if (line < first) {
        first = line;
    } else if (line >= first + visible) {
        first = line - visible + 1;
    }
    // Sideways, a third of the view of room around the caret, as the edit control keeps.
    const int x = m_skin.TextWidth(
        m_lines.Line(line).substr(0, static_cast<size_t>(m_caret - m_lines.LineStart(line))));
    const int width = std::max(1, m_skin.ViewWidth() - 2 * kMargin);
    int offset = m_offset;
    if (x < offset) {
        offset = std::max(0, x - width / 3);
    } else if (x > offset + width) {
        // With a width of 300, an offset of 0 and the caret at 350, the offset becomes 150 and the
        // caret stands at 200, a third from the right edge.
        offset = x - width + width / 3;
    }
    if (first != m_first || offset != m_offset) {
        // The caret's line may be wider than any measured yet.
        m_lines.Widen(x);
        // ScrollTo limits the offset to MaxOffset, which depends on Widest; widened only
        // afterwards, the view could stop short of the caret.
        ScrollTo(first, offset);
    }
}

int LogModel::XOf(INT_PTR offset) const {
    offset = std::clamp<INT_PTR>(offset, 0, m_lines.Length());
    const int line = m_lines.LineOf(offset);
    const auto text = m_lines.Line(line);
    // An offset between CR and LF lies past the line's text and is placed at its end.
    const auto chars = std::min(text.size(), static_cast<size_t>(offset - m_lines.LineStart(line)));
    return kMargin - m_offset + m_skin.TextWidth(text.substr(0, chars));
}

int LogModel::YOf(INT_PTR offset) const {
    offset = std::clamp<INT_PTR>(offset, 0, m_lines.Length());
    // The top of the line relative to the view, negative when the line is scrolled off above.
    return (m_lines.LineOf(offset) - m_first) * m_skin.LineHeight();
}

INT_PTR LogModel::OnLineAt(int line, int x) const {
    const auto text = m_lines.Line(line);
    // The first character whose middle lies right of x.
    size_t low = 0, high = text.size();
    // A binary search over the widths of prefixes, so a long line takes few measurements. With
    // characters 10 pixels wide the middles are at 5, 15 and 25: x = 12 gives 1, x = 4 gives 0,
    // and any x past the last middle gives the line's end, before its CR.
    while (low < high) {
        const size_t mid = (low + high) / 2;
        const int middle =
            (m_skin.TextWidth(text.substr(0, mid)) + m_skin.TextWidth(text.substr(0, mid + 1))) / 2;
        if (middle < x) {
            low = mid + 1;
        } else {
            high = mid;
        }
    }
    return m_lines.LineStart(line) + static_cast<INT_PTR>(low);
}

INT_PTR LogModel::OffsetAt(int x, int y) const {
    const int height = std::max(1, m_skin.LineHeight());
    // A y above the view must count as the line before m_first, since dividing -5 by the height
    // would give 0. A drag past the top or the bottom thus reaches a hidden line, and MoveCaret
    // scrolls to it.
    const int line = std::clamp(m_first + (y < 0 ? -1 : y / height), 0, m_lines.LineCount() - 1);
    return OnLineAt(line, x + m_offset - kMargin);
}

INT_PTR LogModel::WordStart(INT_PTR offset) const {
    const int line = m_lines.LineOf(offset);
    const INT_PTR lineStart = m_lines.LineStart(line);
    const auto text = m_lines.Line(line);
    // Looks at the character before the offset and stops at the line's start. An offset just after
    // a word therefore belongs to that word.
    while (offset > lineStart && offset - lineStart <= static_cast<INT_PTR>(text.size()) &&
           IsWordCharacter(text[static_cast<size_t>(offset - lineStart - 1)])) {
        --offset;
    }
    return offset;
}

INT_PTR LogModel::WordEnd(INT_PTR offset) const {
    const int line = m_lines.LineOf(offset);
    const INT_PTR lineStart = m_lines.LineStart(line);
    const auto text = m_lines.Line(line);
    // Looks at the character after the offset, so an offset not followed by a word character is
    // returned as it is.
    while (offset >= lineStart && offset - lineStart < static_cast<INT_PTR>(text.size()) &&
           IsWordCharacter(text[static_cast<size_t>(offset - lineStart)])) {
        ++offset;
    }
    return offset;
}

bool LogModel::Key(LogKey key, bool shift, bool control) {
    // All taken from the caret before any move; the lambdas and cases below rely on them.
    const int line = m_lines.LineOf(m_caret);
    const INT_PTR lineStart = m_lines.LineStart(line);
    const INT_PTR lineEnd = m_lines.LineEnd(line);
    const int last = m_lines.LineCount() - 1;
    auto word = [&](INT_PTR i) { return IsWordCharacter(m_lines.At(i)); };
    // Up and down keep the caret's distance from the line's start, in pixels.
    auto sameX = [&](int to) {
        // Measured from the caret's present place on each press; no column is remembered, so
        // passing through a short line leaves the caret at that line's width.
        const int x = m_skin.TextWidth(
            m_lines.Line(line).substr(0, static_cast<size_t>(m_caret - lineStart)));
        return OnLineAt(std::clamp(to, 0, last), x);
    };
    switch (key) {
    case LogKey::SelectAll:
        SelectAll();
        return true;
    case LogKey::Copy:
        Copy();
        return true;
    case LogKey::Left: {
        INT_PTR to = m_caret;
        if (to == lineStart) {
            // Over the line break to the end of the line before.
            to = line > 0 ? m_lines.LineEnd(line - 1) : 0;
        } else if (control) {
            // Back over what is not a word, then over the word: in "foo bar" from 4 to 3, then to
            // 0. The line's start stops both.
            while (to > lineStart && !word(to - 1)) {
                --to;
            }
            to = WordStart(to);
        } else {
            --to;
        }
        MoveCaret(to, shift);
        return true;
    }
    case LogKey::Right: {
        INT_PTR to = m_caret;
        if (to == lineEnd) {
            to = line < last ? m_lines.LineStart(line + 1) : lineEnd;
        } else if (control) {
            // Over the rest of the word, then on to the next one: in "foo bar" from 1 to 3, then
            // to 4.
            to = WordEnd(to);
            while (to < lineEnd && !word(to)) {
                ++to;
            }
        } else {
            ++to;
        }
        MoveCaret(to, shift);
        return true;
    }
    case LogKey::Up:
    case LogKey::Down:
        if (control) {
            // Ctrl with an arrow scrolls and leaves the caret where it is.
            ScrollLines(key == LogKey::Up ? -1 : 1, 0);
        } else {
            MoveCaret(sameX(line + (key == LogKey::Up ? -1 : 1)), shift);
        }
        return true;
    case LogKey::PageUp:
    case LogKey::PageDown: {
        const int page = VisibleLines() * (key == LogKey::PageUp ? -1 : 1);
        const INT_PTR to = sameX(line + page);
        // The target was found before scrolling. View and caret move by the same page, so the
        // caret keeps its row unless the text's start or end stops one of them.
        ScrollTo(m_first + page, m_offset);
        MoveCaret(to, shift);
        return true;
    }
    case LogKey::Home:
        MoveCaret(control ? 0 : lineStart, shift);
        return true;
    case LogKey::End:
        MoveCaret(control ? m_lines.Length() : lineEnd, shift);
        return true;
    }
    return false;
}

void LogModel::Press(int x, int y, bool shift) {
    MoveCaret(OffsetAt(x, y), shift);
}

void LogModel::Drag(int x, int y) {
    MoveCaret(OffsetAt(x, y), true);
}

void LogModel::DoubleClick(int x, int y) {
    const INT_PTR offset = OffsetAt(x, y);
    // In "foo bar" an offset of 3 selects "foo", as the word before counts; an offset with no word
    // character on either side gives an empty selection.
    SetSelection(WordStart(offset), WordEnd(offset));
}

void LogModel::Wheel(int delta, bool horizontal, int linesPerNotch) {
    // Kept in 120ths of a line, so that no part of a notch is lost.
    int& rest = horizontal ? m_wheelSide : m_wheel;
    // With 3 lines a notch, a delta of 50 adds 150: one line is scrolled and 30 is kept for the
    // next turn. Division rounds toward zero, so the rest keeps its sign in either direction.
    rest += delta * std::clamp(linesPerNotch, 1, 100);
    const int steps = rest / 120;
    rest -= steps * 120;
    if (steps == 0) {
        return;
    }
    if (horizontal) {
        ScrollLines(0, steps);
    } else {
        // A positive delta scrolls toward the start of the text.
        ScrollLines(-steps, 0);
    }
}

int LogModel::LastVisibleLine() const {
    const int height = std::max(1, m_skin.LineHeight());
    // Rounded up, unlike VisibleLines, so that a line cut off at the bottom counts: 100 pixels at
    // 16 a line show 7. Without any height, the clamp below still gives m_first.
    const int shown = (std::max(0, m_skin.ViewHeight()) + height - 1) / height;
    return std::clamp(m_first + shown - 1, m_first, m_lines.LineCount() - 1);
}

int LogModel::LastPaintedLine() const {
    // Whole lines end at m_first + VisibleLines() - 1; the two more cover the line cut off at the
    // bottom and one beyond it.
    return std::min(m_lines.LineCount() - 1, m_first + VisibleLines() + 1);
}

void LogModel::LinePainted(int width) {
    // Only a new widest line asks for a sync. As ScheduleSync repaints, asking after each painted
    // line would keep the view painting without end.
    if (m_lines.Widen(width)) {
        ScheduleSync();
    }
}

} // namespace detail

namespace detail {

std::vector<LogMenuItem> LogModel::OwnMenuItems(bool hasSelection, bool announce) {
    return {
        {kCopy, _T("&Copy"), hasSelection, false, false},
        {0, CString(), true, false, false},
        {kSelectAll, _T("Select &All"), true, false, false},
        {0, CString(), true, false, false},
        {kAnnounceNewLines, _T("Announce &New Lines"), true, true, announce},
    };
}

std::vector<LogMenuItem> LogModel::ContextMenu() const {
    std::vector<LogMenuItem> items = OwnMenuItems(HasSelection(), m_announce);
    // The parent's items, as they stand now.
    const int count = m_parentMenu != nullptr ? MenuItemCount(m_parentMenu) : 0;
    for (int i = 0; i < count; ++i) {
        // Read each time the menu is built, so that items greyed or checked by the parent since
        // then show as such.
        const UINT state = MenuItemState(m_parentMenu, i);
        if ((state & MF_SEPARATOR) != 0) {
            items.push_back({0, CString(), true, false, false});
            continue;
        }
        items.push_back({static_cast<int>(MenuItemId(m_parentMenu, i)),
                         MenuItemText(m_parentMenu, i), (state & (MF_GRAYED | MF_DISABLED)) == 0,
                         true, (state & MF_CHECKED) != 0});
    }
    return items;
}

void LogModel::ContextMenuCommand(int id) {
    switch (id) {
    case kCopy:
        Copy();
        break;
    case kSelectAll:
        SelectAll();
        break;
    case kAnnounceNewLines:
        // Through the setter, so that the choice is stored as well as applied.
        SetAnnounceNewLines(!m_announce);
        break;
    default:
        // An id of zero or less is no command and is ignored.
        if (id > 0 && m_parentMenu != nullptr) {
            m_skin.ParentCommand(static_cast<UINT>(id));
        }
        break;
    }
}

void LogModel::SetAnnounceNewLines(bool on) {
    m_announce = on;
    if (CWinApp* app = AfxGetApp()) {
        app->WriteProfileInt(kSection, kAnnounceEntry, on ? 1 : 0);
    }
}

CString LogModel::AccessibleValue() const {
    constexpr INT_PTR kShort = 64 * 1024;
    // Short text is given whole. Longer text would be costly to copy for each request, so only the
    // lines in view are given, the one cut off at the bottom included.
    if (m_lines.Length() <= kShort) {
        return m_lines.Range(0, m_lines.Length(), m_skin.LineEndChars());
    }
    return m_lines.Range(m_lines.LineStart(m_first), m_lines.LineEnd(LastVisibleLine()),
                         m_skin.LineEndChars());
}

// Gives the newest line and how many new lines came before it. With "b" and "c", each with a line
// end, added at offset 3 after "a" and its line end, the empty last line is passed over, the
// newest is "c", and the result is "c, and 1 more line".
CString LogModel::NewLinesAnnouncement(INT_PTR at) const {
    // The newest line is the last but for the empty one after a final line break.
    int newest = m_lines.LineCount() - 1;
    if (newest > 0 && m_lines.Line(newest).empty() && m_lines.LineStart(newest) > at) {
        --newest;
    }
    const int more = newest - m_lines.LineOf(at);
    // When the new text continues a line, only the added part is said: "cd" added to "ab" gives
    // "cd".
    const INT_PTR from = std::max(at, m_lines.LineStart(newest));
    const CString text = m_lines.Range(from, std::max(from, m_lines.LineEnd(newest)));
    if (more <= 0) {
        return text;
    }
    CString said;
    said.Format(_T("%s, and %d more %s"), text.GetString(), more,
                more == 1 ? _T("line") : _T("lines"));
    return said;
}

} // namespace detail
