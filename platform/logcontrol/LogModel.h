// The read-only, non-wrapping multi-line edit control that shows the log, once for every window
// system: its text and line index, the view's position, the caret and the selection with the
// keys that move them, word selection, the wheel, the clipboard, the context menu's commands,
// the edit messages and the deferred update of the scroll bars. A window system's skin measures,
// paints, passes input on and speaks to its accessibility interface; it answers LogSkin.
#pragma once

#include "platform/WinUser.h"
#include "platform/detail/ContextMenuItem.h"
#include "platform/logcontrol/LogLines.h"

#include <algorithm>
#include <string_view>
#include <vector>

namespace detail {

// What the model asks of the window system that shows it.
class LogSkin {
public:
    // Width in pixels of part of a line in the control's font.
    virtual int TextWidth(std::basic_string_view<TCHAR> text) const = 0;
    virtual int LineHeight() const = 0;
    // The font's average character width: one step of sideways scrolling.
    virtual int CharWidth() const = 0;
    // The client area's size in pixels.
    virtual int ViewWidth() const = 0;
    virtual int ViewHeight() const = 0;
    // The view must be painted again; many calls before the paint cost one paint.
    virtual void Repaint() = 0;
    // Sync() is wanted once the current work is done; false when it cannot be deferred.
    virtual bool PostSync() = 0;
    // Continue() is wanted after waiting input has been taken (a timer, not a posted message:
    // those come before input).
    virtual void ContinueLater() = 0;
    // The scroll bars: lines and the first one in view, pixels and the offset sideways.
    virtual void SetScrollBars(int lines, int page, int first, int width, int viewWidth,
                               int offset) = 0;
    // How a line end is copied and read to screen readers: CR LF (2) as the system's edit
    // control on Windows, LF alone (1) as the desktop's text views on Linux.
    virtual int LineEndChars() const = 0;
    // The clipboard's new text, given in pieces (a long one over many slices of work): started
    // with its whole length, replacing the clipboard's text once it is all there.
    virtual void StartClipboardText(INT_PTR length) = 0;
    virtual void AddClipboardText(std::basic_string_view<TCHAR> piece) = 0;
    virtual void EndClipboardText() = 0;
    // The caret or the selection moved (the system caret, a screen reader's caret event).
    virtual void CaretMoved() = 0;
    // Text was added at the end: at, length characters.
    virtual void TextInserted(INT_PTR at, INT_PTR length) = 0;
    virtual bool HasFocus() const = 0;
    // Screen readers are to say this now (it is not text the log shows).
    virtual void Announce(std::basic_string_view<TCHAR> text) = 0;
    // The parent's own item of the context menu was chosen: WM_COMMAND goes to the parent.
    virtual void ParentCommand(UINT id) = 0;

protected:
    ~LogSkin() = default;
};

// An entry of the log's context menu.
using LogMenuItem = ContextMenuItem;

// The keys a read-only edit control takes from the keyboard.
enum class LogKey { Left, Right, Up, Down, Home, End, PageUp, PageDown, SelectAll, Copy };

class LogModel {
public:
    static constexpr int kMargin = 2;

    explicit LogModel(LogSkin& skin);

    // New text, as WM_SETTEXT gives it: the view goes back to the top, as in the edit control.
    // An extension is indexed and announced as an insertion, and keeps the caret and the
    // selection; other text drops them.
    void SetText(const CString& text);
    // Lines from a source instead (nullptr: the own text again, empty); then the source's lines
    // from `from` on changed or were added. The view stays where it is.
    void SetLineSource(CLogLineSource* source);
    void LinesChanged(INT_PTR from);
    const LogLines& Lines() const { return m_lines; }
    CString Text() const { return m_lines.Text(); }

    // The edit control's messages that a read-only multi-line edit answers: EM_GETLINECOUNT,
    // EM_LINESCROLL, EM_GETFIRSTVISIBLELINE, EM_SETSEL, EM_GETSEL, EM_SETREADONLY,
    // EM_SCROLLCARET, WM_COPY, WM_GETTEXTLENGTH, and for a line source EM_SETLINESOURCE and
    // EM_LINESCHANGED. False for any other message.
    bool EditMessage(UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result);

    int FirstVisibleLine() const { return m_first; }
    int Offset() const { return m_offset; }
    int VisibleLines() const;
    void ScrollLines(int lines, int chars);
    void ScrollTo(int first, int offset);
    // The font changed: every width is measured again.
    void FontChanged();
    // The view's size changed.
    void Resized() { ScrollTo(m_first, m_offset); }

    // The selection as EM_SETSEL takes it: a start of -1 drops it (the caret stays), an end of
    // -1 is the text's end. The caret is at the end.
    void SetSelection(INT_PTR start, INT_PTR end);
    INT_PTR SelectionStart() const { return std::min(m_anchor, m_caret); }
    INT_PTR SelectionEnd() const { return std::max(m_anchor, m_caret); }
    INT_PTR Caret() const { return m_caret; }
    bool HasSelection() const { return m_anchor != m_caret; }
    // A long selection is copied in slices, with input taken between them; the clipboard gets
    // it whole at the end.
    void Copy();
    // The next slice of work that waits: a long copy.
    void Continue();
    void SelectAll() { SetSelection(0, -1); }

    // A key; false when the control does not take it (it belongs to the dialog).
    bool Key(LogKey key, bool shift, bool control);
    // The pointer: a press (with Shift it extends the selection), a drag, a double click that
    // selects the word under it. Coordinates are the client area's.
    void Press(int x, int y, bool shift);
    void Drag(int x, int y);
    void DoubleClick(int x, int y);
    // The wheel in its units (WHEEL_DELTA, 120, a notch): parts of a notch add up until they
    // make a line (or a character sideways).
    void Wheel(int delta, bool horizontal, int linesPerNotch);

    // Where a character stands in the client area (its left edge, its line's top), for the
    // system caret and screen readers.
    int XOf(INT_PTR offset) const;
    int YOf(INT_PTR offset) const;
    int CaretX() const { return XOf(m_caret); }
    int CaretY() const { return YOf(m_caret); }
    // The character offset at a point of the client area.
    INT_PTR OffsetAt(int x, int y) const;
    // The last line that shows, if only in part.
    int LastVisibleLine() const;
    // The skin's measures, for screen readers' rectangles.
    int LineHeight() const { return m_skin.LineHeight(); }
    int ViewWidth() const { return m_skin.ViewWidth(); }
    int ViewHeight() const { return m_skin.ViewHeight(); }

    // Lines [first, last] stand in view; the skin tells each line's width as it draws it.
    int LastPaintedLine() const;
    void LinePainted(int width);

    // The deferred update of the scroll bars.
    void Sync();

    // The context menu as it stands now, and what choosing an entry does.
    std::vector<LogMenuItem> ContextMenu() const;
    // The control's own items, before the parent's.
    static std::vector<LogMenuItem> OwnMenuItems(bool hasSelection, bool announce);
    void ContextMenuCommand(int id);

    // Lines that arrive while the log has the focus are announced to screen readers: the newest
    // line and how many came with it. On unless the user turned it off (remembered per user).
    bool AnnouncesNewLines() const { return m_announce; }
    void SetAnnounceNewLines(bool on);
    // The value screen readers read: the whole text while it is short, else the lines in view.
    CString AccessibleValue() const;
    // What is announced for text added from offset at on.
    CString NewLinesAnnouncement(INT_PTR at) const;

private:
    LogLines::Width Width() const;
    // Text was added at the end, from before on.
    void Inserted(INT_PTR before);
    int MaxOffset() const;
    void ScheduleSync();
    // Moves the caret (and with extend, keeps the anchor), then brings it into view.
    void MoveCaret(INT_PTR to, bool extend);
    void ScrollCaretIntoView();
    INT_PTR WordStart(INT_PTR offset) const;
    INT_PTR WordEnd(INT_PTR offset) const;
    INT_PTR OnLineAt(int line, int x) const;

    LogSkin& m_skin;
    LogLines m_lines;
    // A long copy under way: where it goes on.
    bool m_copying = false;
    INT_PTR m_copyAt = 0;
    INT_PTR m_copyEnd = 0;
    int m_first = 0;  // first line in view
    int m_offset = 0; // pixels scrolled sideways
    bool m_syncPending = false;
    INT_PTR m_anchor = 0;
    INT_PTR m_caret = 0;
    int m_wheel = 0;     // parts of a notch not yet turned into lines
    int m_wheelSide = 0; // the same, sideways
    bool m_announce = true;
    HMENU m_parentMenu = nullptr; // the parent's items of the context menu
    INT_PTR m_unannounced = -1;   // where the text added since the last sync starts
};

// Whether a character belongs to a word, as the system's edit control takes it when a double
// click selects one.
bool IsWordCharacter(TCHAR c);
// A character in lower case, as the system's case-blind search takes it.
TCHAR LowerCase(TCHAR c);

} // namespace detail
