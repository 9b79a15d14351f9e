// The graph control, once for every window system: series of a source (CGraphSource) over time,
// the view (following the newest messages, or where the user zoomed and panned), the cursor on
// a message with its values, the legend and which series show, the keys, the pointer and the
// wheel, the context menu, what screen readers read and hear, and the CSV of what is in view. A
// window system's skin measures, paints the picture it is given, passes input on and speaks to
// its accessibility interface; it answers GraphSkin.
#pragma once

#include "platform/GraphSource.h"
#include "platform/detail/ContextMenuItem.h"
#include "platform/graphcontrol/GraphPicture.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace detail {

class GraphSkin {
public:
    virtual int TextWidth(std::basic_string_view<TCHAR> text) const = 0;
    virtual int TextHeight() const = 0;
    virtual int ViewWidth() const = 0;
    virtual int ViewHeight() const = 0;
    virtual GraphColours Colours() const = 0;
    // The view must be painted again; many calls before the paint cost one paint.
    virtual void Repaint() = 0;
    virtual bool HasFocus() const = 0;
    // Screen readers are to say this now (the cursor's values as it moves).
    virtual void Announce(std::basic_string_view<TCHAR> text) = 0;
    // What screen readers read of the graph (its summary) changed.
    virtual void SummaryChanged() = 0;
    // WM_COMMAND with this notification code goes to the parent.
    virtual void Notify(UINT code) = 0;
    // The picture as an image: on the clipboard, or in a PNG file (false when not written).
    virtual void CopyImage() = 0;
    virtual bool SaveImage(const CString& path) = 0;
    // Microseconds since 1970 on the wall clock: a live log's view ends now.
    virtual std::int64_t Now() const = 0;

protected:
    ~GraphSkin() = default;
};

enum class GraphKey {
    Left,     // the cursor to the message before (with Ctrl: a tenth of the view back)
    Right,    // ... after
    PageUp,   // the view half its width back
    PageDown, // ... on
    Home,     // the whole log
    End,      // follow the newest messages again
    ZoomIn,   // + (at the cursor, or the middle)
    ZoomOut,  // -
    Enter,    // the cursor's message into view in the log
    Copy,     // the picture to the clipboard
    Save,     // Save As (the parent asks where)
};

class GraphModel {
public:
    // While following, the view is this long until the user zooms.
    static constexpr std::int64_t kFollowSpan = 60'000'000;
    // Views of no more messages than this are drawn from the messages themselves.
    static constexpr std::size_t kMostPoints = 20'000;

    explicit GraphModel(GraphSkin& skin);

    void SetSource(CGraphSource* source);
    // The source gained messages or series, or time went on.
    void DataChanged();
    // GM_SETSOURCE, GM_DATACHANGED, GM_GETCURSOR, GM_SAVE and GM_COPY; false for any other.
    bool ControlMessage(UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result);

    // A key; false when the control does not take it (it belongs to the dialog). A digit key
    // 1 to 9 shows or hides the legend's series of that number.
    bool Key(GraphKey key, bool control);
    bool Digit(int digit);
    // The pointer: a click puts the cursor on the nearest message
    // (on the legend, shows or hides its series), a drag pans, a double click is Enter, the
    // wheel zooms about the pointer. Coordinates are the client area's.
    void Press(int x, int y);
    void Drag(int x, int y);
    void Release(int x, int y);
    void DoubleClick(int x, int y);
    void Wheel(int delta, int x);
    void Resized() { m_skin.Repaint(); }

    // What to paint, for a view of this size.
    GraphPicture Picture(int width, int height);

    // What screen readers read: the summary (each series shown: its name, last value, least,
    // most and mean in view), and the cursor's time and values.
    CString Summary();
    CString CursorText();
    // The series in view as CSV: a row per message when they are few, else a row per column.
    std::string Csv();
    bool Save(const CString& path, bool png);

    std::vector<ContextMenuItem> ContextMenu();
    void ContextMenuCommand(int id);

    // The view: [From(), From() + Span()).
    std::int64_t From() const { return m_from; }
    std::int64_t Span() const { return m_span; }
    bool Following() const { return m_following; }
    bool HasCursor() const { return m_hasCursor; }
    const GraphMessage& Cursor() const { return m_cursor; }
    // The legend's series in order (those the source lists; gathered: those the last Gather
    // read) and whether each shows.
    std::vector<int> Listed(bool gathered = false);
    bool Shown(int series) const;
    void SetShown(int series, bool shown);

private:
    struct Plot; // one pane's data in view
    // The view follows: it ends at the newest message (a live log's: now).
    void Follow();
    void SetView(std::int64_t from, std::int64_t span, bool following);
    void ZoomAbout(std::int64_t at, double factor);
    void MoveCursor(const GraphMessage& message);
    // The plot area of a view of that size: inside the axes, below the legend laid out last.
    RECT PlotArea(int width, int height) const;
    // The legend's entries laid out in rows across a view this wide.
    struct LegendEntry {
        int series = 0;
        CString text; // its key and name
        RECT place{};
    };
    std::vector<LegendEntry> Legend(int width);
    std::int64_t TimeAt(int x) const;
    // The message nearest a time, either side.
    bool NearestMessage(std::int64_t time, GraphMessage& message);
    // What each series holds in each column of the view (or its messages, when few).
    void Gather(int columns);
    // The width of the columns rates are counted over.
    std::int64_t RateStep();
    // Now for a live log, whose rates are known up to it; 0 for another.
    std::int64_t Now() const;

    GraphSkin& m_skin;
    CGraphSource* m_source = nullptr;
    std::int64_t m_from = 0;
    std::int64_t m_span = kFollowSpan;
    std::int64_t m_followSpan = kFollowSpan;
    bool m_following = true;
    bool m_hasCursor = false;
    GraphMessage m_cursor;
    std::vector<bool> m_hidden; // by series index
    // The last picture's plot area and legend entries, for the pointer.
    RECT m_plot{};
    std::vector<LegendEntry> m_legend;
    // A drag: where it began, and the view then.
    bool m_dragging = false;
    bool m_dragged = false;
    int m_dragX = 0;
    std::int64_t m_dragFrom = 0;
    // What Gather found.
    int m_columns = 0;
    std::int64_t m_step = 1;
    std::int64_t m_columnsFrom = 0; // where the first column begins
    bool m_fromMessages = false;
    std::vector<GraphMessage> m_messages;
    std::vector<std::vector<GraphColumn>> m_data; // by series index, by column
};

} // namespace detail
