/*
 * Keeps the state of a time graph (view, cursor, hidden series, a drag under way) and turns it
 * into a list of boxes, lines and texts to draw, a text summary, a CSV text or a saved file.
 * Messages, keys and mouse calls change that state and then ask the skin to repaint. Picture lays
 * out the legend, then the plot area, then gathers columns for that width; the mouse calls measure
 * against the legend and plot area it left behind. Picture, Summary and Csv each refill the same
 * columns through Gather, so none may count on those of an earlier call. Times are microseconds,
 * and the view runs from m_from up to, but not including, m_from + m_span.
 */
#include "platform/graphcontrol/GraphModel.h"

#include "platform/AsideFile.h"
#include "platform/CodePage.h"
#include "platform/MenuAccessKeys.h"
#include "platform/Thousands.h"
#include "platform/graphcontrol/GraphRates.h"
#include "platform/graphcontrol/GraphScale.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>

namespace detail {

namespace {

// SetView and ZoomAbout clamp to these two limits, so a span they set is never zero where a
// position is divided by it.
constexpr std::int64_t kLeastSpan = 100;                         // microseconds
// About 3.15e18, which still fits a signed 64-bit integer (about 9.22e18); the LL keeps the whole
// product in 64 bits.
constexpr std::int64_t kMostSpan = 100LL * 365 * 86'400'000'000; // a century
// Rates are counted over a second at least: narrower columns would show spikes of one message.
constexpr std::int64_t kRateStep = 1'000'000;
// The messages read back for a series' last value in a view drawn from columns.
constexpr int kLastValueLookBack = 64;

// The context menu's ids: a key's command, or a series shown or hidden.
constexpr int kMenuKey = 1;      // and on: kMenuKey + GraphKey
// Key ids must stay below this: ContextMenuCommand tests for a series first, so a key whose id
// reached 100 would toggle series 0 instead.
constexpr int kMenuSeries = 100; // and on: a series by index

// Starting at 1 keeps every key apart from id 0, which the textless menu items carry;
// ContextMenuCommand subtracts the same offset to get the key back.
int MenuId(GraphKey key) {
    return kMenuKey + static_cast<int>(key);
}

// Converts in two calls, one to measure and one to fill. The length is passed explicitly, so no
// terminating null is counted or written. Empty text returns early because WideCharToMultiByte
// treats a length of 0 as an error.
std::string Utf8(const CString& text) {
    const int length = static_cast<int>(text.GetLength());
    if (length == 0) {
        return std::string();
    }
    const int bytes =
        WideCharToMultiByte(CP_UTF8, 0, text.GetString(), length, nullptr, 0, nullptr, nullptr);
    // A failed measurement yields 0 bytes, and the result is then an empty string.
    std::string out(static_cast<std::size_t>(std::max(bytes, 0)), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text.GetString(), length, out.data(), bytes, nullptr, nullptr);
    return out;
}

// Quotes a field only when it holds a comma, a quote or a line break, and doubles the quotes
// inside: a"b becomes "a""b". Searching byte by byte works on UTF-8 because these ASCII bytes
// never occur inside a longer character.
std::string CsvField(const CString& text) {
    const std::string utf8 = Utf8(text);
    if (utf8.find_first_of(",\"\r\n") == std::string::npos) {
        return utf8;
    }
    std::string quoted = "\"";
    for (const char c : utf8) {
        quoted += c;
        if (c == '"') {
            quoted += '"';
        }
    }
    return quoted + "\"";
}

// 17 significant digits are enough for any finite double to read back as the same value. The
// longest such text, like -1.2345678901234567e-308, has 24 characters and fits the buffer.
std::string Number(double value) {
    char text[32];
    std::snprintf(text, sizeof text, "%.17g", value);
    return text;
}

// A full time for a file: date and microseconds.
std::string CsvTime(std::int64_t micros) {
    return Utf8(TimeText(micros, 1, true));
}

// The edge at or before time of columns step wide.
std::int64_t FloorTo(std::int64_t time, std::int64_t step) {
    // Division truncates toward zero, so a negative time that is not on an edge needs one step
    // less. With a step of 10, 25 gives 20, while -5 has a quotient of 0 and gives -10.
    const std::int64_t q = time / step;
    return (time % step != 0 && time < 0 ? q - 1 : q) * step;
}

// Limits the result to a million pixels either way, so that infinities and far-off values convert
// to int and leave room for the small offsets added to them later.
int Clamp(double y) {
    // NaN has no place on the screen, and converting it to int is undefined.
    return std::isnan(y) ? 0 : static_cast<int>(std::clamp(y, -1e6, 1e6));
}

} // namespace

// One pane's vertical scale: values least..most over [top, bottom].
struct GraphModel::Plot {
    // Y divides by most - least, so the two must differ; Picture passes value ranges through
    // ValueRange and keeps a rate's top at 1 or more.
    double least = 0;
    double most = 1;
    int top = 0;
    int bottom = 0;
    // Screen rows grow downwards, so the fraction is taken off the bottom: with values 0 to 10
    // over rows 100 to 200, 2.5 lands on row 175. A value outside the range lands outside the
    // pane, limited only by Clamp.
    int Y(double value) const {
        double fraction = (value - least) / (most - least);
        // From -1e308 to 1e308 the difference overflows to infinity; the branch below works with
        // halves, whose difference is 1e308, and puts the value 0 at 0.5.
        if (!std::isfinite(most - least)) {
            // A span past the largest double: halved, it is finite.
            fraction = (value / 2 - least / 2) / (most / 2 - least / 2);
        }
        return Clamp(bottom - fraction * (bottom - top));
    }
};

GraphModel::GraphModel(GraphSkin& skin) : m_skin(skin) {}

// Hidden flags go by series index and the cursor by message number, both of which belong to the
// old source, so they are dropped. The pointer is stored first because SetView reaches Follow,
// which reads it; null is accepted. The start of 0 has no effect, since a following view works out
// its own.
void GraphModel::SetSource(CGraphSource* source) {
    m_source = source;
    m_hidden.clear();
    m_hasCursor = false;
    m_followSpan = kFollowSpan;
    SetView(0, kFollowSpan, true);
}

// Only a following view moves with new data. Any other stays where the user put it and is just
// redrawn, as new messages may fall inside it.
void GraphModel::DataChanged() {
    if (m_following) {
        Follow();
    }
    m_skin.Repaint();
}

// Sets m_from from m_span, so the span must be settled first. It asks for no repaint, which lets
// Picture and Summary call it while they work. The end of the view is exclusive, hence the extra
// 1: with the end at 1000 and a span of 100 the view covers 901 to 1000.
void GraphModel::Follow() {
    std::int64_t first = 0, last = 0;
    std::int64_t end = m_source != nullptr && m_source->TimeSpan(first, last) ? last : 0;
    // A finished log ends at its last message. A live one ends at the present, or at its last
    // message if that is later, and so does an empty or absent source, for which end is 0.
    if (m_source == nullptr || m_source->Live() || end == 0) {
        end = std::max(end, m_skin.Now());
    }
    // The newest message stands at the right edge, within the view.
    m_from = end + 1 - m_span;
}

// The one place where the span is clamped and stored. When following, from is overwritten by
// Follow, and the span is also kept in m_followSpan so that End can return to it after the view
// was moved by hand.
void GraphModel::SetView(std::int64_t from, std::int64_t span, bool following) {
    m_span = std::clamp(span, kLeastSpan, kMostSpan);
    m_from = from;
    m_following = following;
    if (m_following) {
        m_followSpan = m_span;
        Follow();
    }
    m_skin.Repaint();
    m_skin.SummaryChanged();
}

// A factor below 1 zooms in. The time at keeps its place on the screen: with a view from 0, a span
// of 1000, at 250 and a factor of 0.5, its share is 0.25, the new span 500 and the new start 125,
// so 250 is still a quarter of the way across.
void GraphModel::ZoomAbout(std::int64_t at, double factor) {
    const auto span = static_cast<std::int64_t>(static_cast<double>(m_span) * factor);
    // Clamped here as well as in SetView, because the new start must be worked out from the span
    // that will really apply; otherwise the view would slide sideways at either limit.
    const std::int64_t clamped = std::clamp(span, kLeastSpan, kMostSpan);
    if (m_following) {
        // Zooming while following sets how much of the newest it shows.
        SetView(0, clamped, true);
        return;
    }
    const double share = static_cast<double>(at - m_from) / static_cast<double>(m_span);
    SetView(at - static_cast<std::int64_t>(share * static_cast<double>(clamped)), clamped, false);
}

// The order of this list gives the series the numbers shown in the legend and the menu and used by
// Digit. Callers that go on to index m_data must pass true: with five series in the source and
// three gathered, only indices 0 to 2 are considered.
std::vector<int> GraphModel::Listed(bool gathered) {
    std::vector<int> listed;
    if (m_source == nullptr) {
        return listed;
    }
    // Series the graph's thread added since the last Gather have no columns yet.
    const int count = gathered ? std::min(m_source->SeriesCount(), static_cast<int>(m_data.size()))
                               : m_source->SeriesCount();
    for (int i = 0; i < count; ++i) {
        if (m_source->Series(i).listed) {
            listed.push_back(i);
        }
    }
    return listed;
}

// m_hidden may be shorter than the list of series. Whatever lies past its end counts as shown, so
// a new series appears without anything having to grow the vector.
bool GraphModel::Shown(int series) const {
    return series < 0 || static_cast<std::size_t>(series) >= m_hidden.size() ||
           !m_hidden[static_cast<std::size_t>(series)];
}

// Grows the flags just far enough, with the new ones meaning shown: hiding series 4 when none was
// hidden before makes five entries, of which only the last is true.
void GraphModel::SetShown(int series, bool shown) {
    if (series < 0) {
        return;
    }
    if (static_cast<std::size_t>(series) >= m_hidden.size()) {
        m_hidden.resize(static_cast<std::size_t>(series) + 1, false);
    }
    m_hidden[static_cast<std::size_t>(series)] = !shown;
    m_skin.Repaint();
    m_skin.SummaryChanged();
}

// Returns whether the message was handled. For any other message result stays untouched, so the
// caller can carry on with its own handling.
bool GraphModel::ControlMessage(UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result) {
    switch (message) {
    case GM_SETSOURCE:
        SetSource(reinterpret_cast<CGraphSource*>(lParam));
        result = 0;
        return true;
    case GM_DATACHANGED:
        DataChanged();
        result = 0;
        return true;
    case GM_GETCURSOR:
        // Message numbers start at 0, so the absence of a cursor needs -1.
        result = m_hasCursor ? static_cast<LRESULT>(m_cursor.number) : -1;
        return true;
    case GM_SAVE:
        // GRAPH_PNG asks for an image; any other wParam writes CSV.
        result = Save(CString(reinterpret_cast<const TCHAR*>(lParam)), wParam == GRAPH_PNG) ? TRUE
                                                                                            : FALSE;
        return true;
    case GM_COPY:
        m_skin.CopyImage();
        result = 0;
        return true;
    default:
        return false;
    }
}

// Keeps a copy of the whole message, values included, so CursorText can word it without reading
// the message from the source again.
void GraphModel::MoveCursor(const GraphMessage& message) {
    m_cursor = message;
    m_hasCursor = true;
    // The cursor stays in view: the view moves to it, and stops following.
    if (message.time < m_from || message.time >= m_from + m_span) {
        // Centres the message: at time 5000 with a span of 1000 the view starts at 4500.
        SetView(message.time - m_span / 2, m_span, false);
    }
    m_skin.Repaint();
    m_skin.Announce(CursorText().View());
    m_skin.SummaryChanged();
}

// Returns whether the key was used. Left and Right count as used even when there is no message to
// go to, while Enter is used only with a cursor. Only Left and Right look at control.
bool GraphModel::Key(GraphKey key, bool control) {
    GraphMessage message;
    switch (key) {
    case GraphKey::Left:
    case GraphKey::Right: {
        if (m_source == nullptr) {
            return true;
        }
        const int step = key == GraphKey::Left ? -1 : +1;
        bool found = false;
        if (!m_hasCursor) {
            // The first key puts the cursor on the newest message in view, or the first.
            found = m_source->MessageAt(step < 0 ? m_from + m_span - 1 : m_from, message);
            // MessageAt may answer with a message before the time asked for, so Right takes the
            // next one instead. If that lies past the view, MoveCursor brings the view to it.
            if (found && step > 0 && message.time < m_from) {
                found = m_source->MessageBeside(message.number, +1, message);
            }
        } else if (control) {
            // With Ctrl the cursor jumps a tenth of the view and settles on the nearest message: 6
            // seconds in a view of a minute.
            found = NearestMessage(m_cursor.time + step * std::max<std::int64_t>(m_span / 10, 1),
                                   message);
            // In a gap longer than the jump the nearest message can be the one the cursor is on
            // already; then nothing moves and nothing is announced a second time.
            found = found && message.number != m_cursor.number;
        } else {
            found = m_source->MessageBeside(m_cursor.number, step, message);
        }
        if (found) {
            MoveCursor(message);
        }
        return true;
    }
    case GraphKey::PageUp:
    case GraphKey::PageDown:
        // Moves by half a view, so the other half stays visible, and ends following. The sign is
        // multiplied in before the division, which truncates toward zero, so an odd span moves
        // equally far both ways.
        SetView(m_from + (key == GraphKey::PageUp ? -1 : 1) * m_span / 2, m_span, false);
        return true;
    case GraphKey::Home: {
        std::int64_t first = 0, last = 0;
        if (m_source != nullptr && m_source->TimeSpan(first, last)) {
            // Takes 2 percent more than the log's length, at least a millisecond, and shares the
            // margin between both ends. A log from 0 to 100,000 gets a span of 102,000 starting at
            // -1,000; a single message gets 1,000 microseconds with itself in the middle.
            const std::int64_t span = std::max<std::int64_t>((last - first) * 102 / 100, 1'000);
            SetView(first - (span - (last - first)) / 2, span, false);
        }
        return true;
    }
    case GraphKey::End:
        // Goes back to the span last used while following, so that zooming into an old stretch
        // does not change how much of the newest is shown.
        SetView(0, m_following ? m_span : m_followSpan, true);
        return true;
    case GraphKey::ZoomIn:
    case GraphKey::ZoomOut: {
        // A cursor outside the view is no anchor: zooming about it would shift the view as well as
        // scale it. The middle is used then.
        const bool cursorInView =
            m_hasCursor && m_cursor.time >= m_from && m_cursor.time < m_from + m_span;
        ZoomAbout(cursorInView ? m_cursor.time : m_from + m_span / 2,
                  key == GraphKey::ZoomIn ? 0.5 : 2.0);
        return true;
    }
    case GraphKey::Enter:
        if (m_hasCursor) {
            m_skin.Notify(GN_SHOWMESSAGE);
        }
        return m_hasCursor;
    case GraphKey::Copy:
        m_skin.CopyImage();
        return true;
    case GraphKey::Save:
        // Only notifies; the file is written by Save, which GM_SAVE calls with a path.
        m_skin.Notify(GN_SAVE);
        return true;
    }
    return false;
}

// The digit is a place among the listed series, not the source's index: if series 0 is unlisted
// and 1 and 2 are listed, digit 1 toggles series 1. A digit with no series is reported as unused.
bool GraphModel::Digit(int digit) {
    const std::vector<int> listed = Listed();
    if (digit < 1 || digit > static_cast<int>(listed.size())) {
        return false;
    }
    const int series = listed[static_cast<std::size_t>(digit - 1)];
    SetShown(series, !Shown(series));
    return true;
}

// The reverse of xOf in Picture, using the plot area of the last picture. With the plot from 100
// to 600 and a span of 1,000,000, x = 225 is 250,000 after m_from. An x outside the plot gives a
// time outside the view; the least width of 1 avoids dividing by zero when the plot is empty.
std::int64_t GraphModel::TimeAt(int x) const {
    const int width = std::max<int>(1, m_plot.right - m_plot.left);
    return m_from + static_cast<std::int64_t>(static_cast<double>(x - m_plot.left) / width *
                                              static_cast<double>(m_span));
}

// Nothing changes yet: whether this is a click or a drag is decided by Drag and Release. The start
// of the view is kept because Drag measures from it.
void GraphModel::Press(int x, int) {
    m_dragging = true;
    m_dragged = false;
    m_dragX = x;
    m_dragFrom = m_from;
}

void GraphModel::Drag(int x, int) {
    // Less than 4 pixels of movement still counts as a click. Once that is passed m_dragged stays
    // set, so coming back to the starting point moves the view back too.
    if (!m_dragging || (!m_dragged && std::abs(x - m_dragX) < 4)) {
        return;
    }
    m_dragged = true;
    const int width = std::max<int>(1, m_plot.right - m_plot.left);
    // Measured from the press, not from the previous move, so rounding does not add up over a long
    // drag. Going 50 pixels right in a plot 500 wide showing 10 seconds moves the view 1 second
    // earlier.
    const auto moved = static_cast<std::int64_t>(static_cast<double>(x - m_dragX) / width *
                                                 static_cast<double>(m_span));
    SetView(m_dragFrom - moved, m_span, false);
}

// Compares the message MessageAt finds with the one after it and takes the closer; on a tie the
// earlier stays. With messages at 100 and 110, 105 gives 100 and 106 gives 110.
bool GraphModel::NearestMessage(std::int64_t time, GraphMessage& message) {
    if (m_source == nullptr || !m_source->MessageAt(time, message)) {
        return false;
    }
    // A separate variable, so that a neighbour that is missing or farther away leaves the message
    // already found as it is.
    GraphMessage after;
    if (message.time < time && m_source->MessageBeside(message.number, +1, after) &&
        after.time - time < time - message.time) {
        message = std::move(after);
    }
    return true;
}

void GraphModel::Release(int x, int y) {
    // Has to be read before m_dragging is cleared. A release without a press, or after a real
    // drag, does nothing more.
    const bool clicked = m_dragging && !m_dragged;
    m_dragging = false;
    if (!clicked) {
        return;
    }
    // The legend is tried before the plot, against the boxes of the last picture. Returning right
    // after the toggle also ends the loop over m_legend, in case the repaint rebuilds it.
    for (const LegendEntry& entry : m_legend) {
        const RECT& box = entry.place;
        if (x >= box.left && x < box.right && y >= box.top && y < box.bottom) {
            SetShown(entry.series, !Shown(entry.series));
            return;
        }
    }
    GraphMessage message;
    if (x >= m_plot.left && x <= m_plot.right && y >= m_plot.top && y <= m_plot.bottom &&
        NearestMessage(TimeAt(x), message)) {
        MoveCursor(message);
    }
}

void GraphModel::DoubleClick(int x, int y) {
    (void)y;
    GraphMessage message;
    if (NearestMessage(TimeAt(x), message)) {
        MoveCursor(message);
        // Sent after the cursor has moved, so that a receiver asking for it with GM_GETCURSOR gets
        // the message just clicked.
        m_skin.Notify(GN_SHOWMESSAGE);
    }
}

void GraphModel::Wheel(int delta, int x) {
    // The inner max keeps the upper bound from falling below the lower one, for which std::clamp
    // is undefined.
    const int inside = std::clamp<int>(x, m_plot.left, std::max(m_plot.left, m_plot.right));
    ZoomAbout(TimeAt(inside), std::pow(0.8, delta / 120.0));
}

std::int64_t GraphModel::Now() const {
    // A live log's rate is known up to now: a device gone quiet shows as a fall to nothing.
    return m_source != nullptr && m_source->Live() ? m_skin.Now() : 0;
}

std::int64_t GraphModel::RateStep() {
    // Rates are counted over a second at least, and over columns at least four pixels wide:
    // narrower ones would show each second's count go up and down by one message.
    const int width = std::max<int>(m_plot.right - m_plot.left, 100);
    // Four pixels' worth of time, but at least a second: a minute across 800 pixels gives 0.3
    // seconds and is raised to 1, while an hour gives 18 seconds. The least width of 100 also
    // serves a plot that has not been laid out.
    const std::int64_t step = std::max(m_span * 4 / width, kRateStep);
    // ExactStep comes last, after the lower limits, so that the step returned is the one the
    // source settled on.
    return m_source != nullptr ? m_source->ExactStep(std::max(step, m_source->Resolution())) : step;
}

// Fills m_data with one row of columns per series for the current view, from single messages when
// the columns are finer than the source's resolution and the messages few enough, else from the
// source's own columns. m_step, m_columnsFrom and m_columns describe the result and must be read
// after the call, since the number of columns can differ from the one asked for.
void GraphModel::Gather(int columns) {
    m_columns = std::max(columns, 1);
    m_step = std::max<std::int64_t>(m_span / m_columns, 1);
    m_columnsFrom = m_from;
    m_fromMessages = false;
    // Emptied before the source is checked, so a null source leaves no columns of an earlier one
    // behind.
    m_messages.clear();
    m_data.clear();
    if (m_source == nullptr) {
        return;
    }
    // Read once: the source can gain series meanwhile, and the size of m_data and the loops below
    // must agree.
    const int count = m_source->SeriesCount();
    m_data.assign(static_cast<std::size_t>(count), {});
    const std::int64_t resolution = m_source->Resolution();
    if (m_step < resolution) {
        // Finer than the levels: the messages themselves, when they are few enough.
        if (m_source->Messages(m_from, m_from + m_span, kMostPoints, m_messages)) {
            m_fromMessages = true;
            for (auto& series : m_data) {
                series.assign(static_cast<std::size_t>(m_columns), GraphColumn{});
            }
            for (const GraphMessage& message : m_messages) {
                // m_step was rounded down, so the last messages can fall past the last column: a
                // span of 1000 in 300 columns has a step of 3, and offset 999 gives column 333,
                // which is clamped to 299.
                const auto column = static_cast<std::size_t>(
                    std::clamp<std::int64_t>((message.time - m_from) / m_step, 0, m_columns - 1));
                for (const auto& [series, value] : message.values) {
                    // A message may carry a series added after count was read, for which m_data
                    // has no row.
                    if (series >= 0 && series < count) {
                        m_data[static_cast<std::size_t>(series)][column].Add(value);
                    }
                }
            }
            return;
        }
        m_step = resolution;
    }
    // Columns on the source's own edges, so that each holds exactly what began in it.
    m_step = m_source->ExactStep(m_step);
    // The first column may begin before the view, so drawing code must expect a start left of the
    // plot.
    m_columnsFrom = FloorTo(m_from, m_step);
    // Rounded up so that the last column reaches the end of the view: from 1050, with a span of
    // 1000 and a step of 100, columns start at 1000 and 11 are needed. The cap of 65,536 bounds
    // the memory taken per series.
    m_columns = static_cast<int>(
        std::min<std::int64_t>((m_from + m_span - m_columnsFrom + m_step - 1) / m_step, 1 << 16));
    for (int series = 0; series < count; ++series) {
        auto& columns = m_data[static_cast<std::size_t>(series)];
        columns.assign(static_cast<std::size_t>(m_columns), GraphColumn{});
        m_source->Columns(series, m_columnsFrom, m_step, m_columns, columns.data());
    }
}

// Places the entries from left to right, starting a new row when one would not fit. Hidden series
// keep their entry and number, so the digits of the others stay the same and a click can bring
// them back.
std::vector<GraphModel::LegendEntry> GraphModel::Legend(int width) {
    std::vector<LegendEntry> legend;
    const int text = m_skin.TextHeight();
    int x = 4, y = 4, number = 0;
    for (const int series : Listed()) {
        LegendEntry entry;
        entry.series = series;
        entry.text.Format(_T("%d %s"), ++number, m_source->Series(series).name.GetString());
        if (!Shown(series)) {
            entry.text += _T(" (hidden)");
        }
        // The 30 pixels hold the line sample, 24 wide, and the space before the words; Picture
        // draws with the same offsets, so the two must change together.
        const int entryWidth = 30 + m_skin.TextWidth(entry.text.View()) + 16;
        // An entry wider than the whole window stays on a row it starts; without the test for x >
        // 4 it would leave an empty row above it.
        if (x + entryWidth > width && x > 4) {
            x = 4;
            y += text + 4;
        }
        // Ends 8 pixels short of the next entry, so a click in the gap toggles neither.
        entry.place = {x, y, x + entryWidth - 8, y + text};
        legend.push_back(std::move(entry));
        x += entryWidth;
    }
    return legend;
}

// Reads m_legend, so the legend must be laid out first. Width and height are kept to at least 1
// pixel however small the window is, because positions are divided by the width.
RECT GraphModel::PlotArea(int width, int height) const {
    const int text = m_skin.TextHeight();
    // Without entries one row is reserved all the same, ending where a single row would end.
    const int legendBottom = m_legend.empty() ? 4 + text : m_legend.back().place.bottom;
    RECT plot;
    // A fixed sample text sets the room for the value labels, so the plot's left edge does not
    // move as the values change.
    plot.left = m_skin.TextWidth(_T("-000000.0")) + 10;
    // Room above for the first pane's title.
    plot.top = legendBottom + 2 + text + 6;
    plot.right = std::max<LONG>(plot.left + 1, width - 12);
    // Under it: the times, then the status line.
    plot.bottom = std::max<LONG>(plot.top + 1, height - 2 * text - 10);
    return plot;
}

// Builds the items from back to front: background, legend, grid and axes, series, cursor, status
// line. A skin that draws them in sequence therefore gets the cursor over the series and the
// series over the grid.
GraphPicture GraphModel::Picture(int width, int height) {
    GraphPicture picture;
    const GraphColours colours = m_skin.Colours();
    const int text = m_skin.TextHeight();
    auto box = [&](RECT r, GraphColour colour) {
        GraphItem item;
        item.kind = GraphItem::Kind::Box;
        item.box = r;
        item.colour = colour;
        picture.push_back(std::move(item));
    };
    auto label = [&](int x, int y, const CString& words, GraphColour colour) {
        GraphItem item;
        item.kind = GraphItem::Kind::Text;
        // A text's box is only its starting point, without width or height.
        item.box = {x, y, x, y};
        item.text = words;
        item.colour = colour;
        picture.push_back(std::move(item));
    };
    auto line = [&](std::vector<POINT> points, GraphColour colour, GraphPen pen, int thick) {
        // A line needs two points. Series with a single one are marked by a small box where they
        // are drawn.
        if (points.size() < 2) {
            return;
        }
        GraphItem item;
        item.kind = GraphItem::Kind::Line;
        item.colour = colour;
        item.width = thick;
        if (pen == GraphPen::Solid) {
            item.points = std::move(points);
        } else {
            // Dashes cut here, the same on every system, and drawn as plain strokes.
            item.kind = GraphItem::Kind::Segments;
            item.points = DashedSegments(points, pen);
        }
        picture.push_back(std::move(item));
    };
    box({0, 0, width, height}, colours.window);
    // Brought up to date before anything is placed, since the columns, the times and the cursor
    // below all go by m_from.
    if (m_following) {
        Follow();
    }
    // PlotArea depends on the legend's height, and Gather on the plot's width, so these steps must
    // keep their order.
    m_legend = Legend(width);
    m_plot = PlotArea(width, height);
    const RECT plot = m_plot;
    const int plotWidth = plot.right - plot.left;
    Gather(plotWidth);

    // The legend: a sample of each series' line, its key and name; hidden ones say so.
    for (std::size_t i = 0; i < m_legend.size(); ++i) {
        const LegendEntry& entry = m_legend[i];
        const int order = static_cast<int>(i);
        const int x = entry.place.left, y = entry.place.top;
        // Colour and dashes go by the place in the legend, which hidden series keep, so hiding one
        // does not recolour the others.
        line({{x, y + text / 2}, {x + 24, y + text / 2}},
             Shown(entry.series) ? SeriesColour(order, colours) : colours.grid, SeriesPen(order),
             2);
        label(x + 30, y, entry.text, colours.text);
    }

    // Which panes show: the rates above, the numbers below. Series the graph's thread added
    // since the legend was laid out have no columns yet.
    std::vector<std::pair<int, int>> rates, values; // (series, its place in the legend)
    // A null source leaves the legend empty, so inside this loop m_source is set.
    for (std::size_t i = 0; i < m_legend.size(); ++i) {
        const int series = m_legend[i].series;
        if (!Shown(series) || static_cast<std::size_t>(series) >= m_data.size()) {
            continue;
        }
        (m_source->Series(series).kind == GraphKind::Rate ? rates : values)
            .emplace_back(series, static_cast<int>(i));
    }
    // Each number its own pane and scale (a temperature and an engine's speed on one axis would
    // flatten the one), up to kMostPanes; more share the last.
    constexpr std::size_t kMostPanes = 4;
    // With six numbers there are four panes: the first three have one each, and the fourth, fifth
    // and sixth share the last.
    const std::size_t valuePanes = std::min(values.size(), kMostPanes);
    auto paneOf = [&](std::size_t value) { return std::min(value, kMostPanes - 1); };
    const int total = plot.bottom - plot.top;
    const int gap = text + 6;
    const int panes = static_cast<int>(valuePanes) + (rates.empty() ? 0 : 1);
    // Rounded down, so the last number pane is stretched to the plot's bottom: 500 pixels with
    // three panes and gaps of 20 give 153 each, which together with the gaps fill only 499.
    const int paneHeight = panes > 0 ? (total - gap * (panes - 1)) / panes : total;
    Plot ratePlot{0, 1, static_cast<int>(plot.top), static_cast<int>(plot.top) + paneHeight};
    std::vector<Plot> valuePlots(valuePanes);
    for (std::size_t i = 0; i < valuePanes; ++i) {
        const int top = (rates.empty() ? static_cast<int>(plot.top) : ratePlot.bottom + gap) +
                        static_cast<int>(i) * (paneHeight + gap);
        const bool lastPane = i + 1 == valuePanes;
        valuePlots[i] =
            Plot{0, 1, top, lastPane ? static_cast<int>(plot.bottom) : top + paneHeight};
    }

    const std::int64_t rateStep = RateStep();
    // Two extra columns cover the one that begins before the view and the remainder of the
    // division: 10 seconds from second 1 in steps of 3 give 5 columns from 0 to 15, past the
    // view's end at 11.
    const int rateColumns =
        static_cast<int>(std::min<std::int64_t>(m_span / rateStep + 2, 1 << 16));
    const std::int64_t rateFrom = FloorTo(m_from, rateStep);
    std::vector<std::vector<double>> rateData;
    std::int64_t first = 0, last = 0;
    const bool any = m_source != nullptr && m_source->TimeSpan(first, last);
    double rateMost = 0;
    for (const auto& [series, order] : rates) {
        std::vector<GraphColumn> columns(static_cast<std::size_t>(rateColumns));
        m_source->Columns(series, rateFrom, rateStep, rateColumns, columns.data());
        std::vector<double> rate = RatesOf(columns, rateFrom, rateStep, first, last, Now());
        for (const double r : rate) {
            rateMost = std::isnan(r) ? rateMost : std::max(rateMost, r);
        }
        // Kept in the same order as rates, as the drawing loop below uses one index for both.
        rateData.push_back(std::move(rate));
    }
    // A tenth of headroom above the highest rate, 55 for a peak of 50, and at least 1 so that the
    // scale has a height when nothing came in.
    ratePlot.most = std::max(1.0, rateMost * 1.1);
    for (std::size_t p = 0; p < valuePanes; ++p) {
        // Starts inside out, so the first value sets both ends. A pane with no value in view hands
        // plus and minus infinity to ValueRange as they are.
        double least = std::numeric_limits<double>::infinity();
        double most = -least;
        for (std::size_t v = 0; v < values.size(); ++v) {
            if (paneOf(v) != p) {
                continue;
            }
            // Gather fills these columns in a view drawn from messages too, so the scale is found
            // the same way in both cases.
            for (const GraphColumn& column : m_data[static_cast<std::size_t>(values[v].first)]) {
                if (column.count != 0) {
                    least = std::min(least, column.least);
                    most = std::max(most, column.most);
                }
            }
        }
        ValueRange(least, most);
        valuePlots[p].least = least;
        valuePlots[p].most = most;
    }

    // Times across the bottom, with a light line up through the panes at each.
    const std::int64_t tickStep = TimeStep(m_span * 110 / std::max(plotWidth, 1));
    const bool withDate = m_span > 86'400'000'000;
    auto xOf = [&](std::int64_t time) {
        return static_cast<int>(plot.left + static_cast<double>(time - m_from) * plotWidth /
                                                static_cast<double>(m_span));
    };
    // Starts on a multiple of the step. Truncation rounds a positive start down, so one step is
    // added, and a negative one up already: with a step of 10, 25 begins at 30 and -25 at -20.
    for (std::int64_t tick = (m_from / tickStep + (m_from > 0 ? 1 : 0)) * tickStep;
         tick < m_from + m_span; tick += tickStep) {
        const int x = xOf(tick);
        if (x < plot.left) {
            continue;
        }
        line({{x, static_cast<int>(plot.top)}, {x, static_cast<int>(plot.bottom)}}, colours.grid,
             GraphPen::Solid, 1);
        const CString when = TimeText(tick, tickStep, withDate);
        const int left = x - m_skin.TextWidth(when.View()) / 2;
        // A label that would run past the window's right edge is left out, while its grid line
        // stays.
        if (left + m_skin.TextWidth(when.View()) <= width) {
            label(left, plot.bottom + 4, when, colours.text);
        }
    }
    auto pane = [&](const Plot& p, const CString& title) {
        if (p.bottom - p.top < 4) {
            return;
        }
        // About one tick per three text heights, but at least two are asked for: a pane 150 pixels
        // high with text of 15 asks for 3.
        const std::vector<double> ticks =
            ValueTicks(p.least, p.most, std::max(2, (p.bottom - p.top) / (3 * text)));
        for (const double tick : ticks) {
            const int y = p.Y(tick);
            line({{static_cast<int>(plot.left), y}, {static_cast<int>(plot.right), y}},
                 colours.grid, GraphPen::Solid, 1);
            // The distance between ticks is passed along with the value; with a single tick the
            // whole range stands in for it.
            const CString words =
                TickText(tick, ticks.size() > 1 ? ticks[1] - ticks[0] : p.most - p.least);
            label(plot.left - 6 - m_skin.TextWidth(words.View()), y - text / 2, words,
                  colours.text);
        }
        line({{static_cast<int>(plot.left), p.top},
              {static_cast<int>(plot.left), p.bottom},
              {static_cast<int>(plot.right), p.bottom}},
             colours.text, GraphPen::Solid, 1);
        label(plot.left + 4, p.top - text - 2, title, colours.text);
    };
    if (!rates.empty()) {
        pane(ratePlot, _T("Messages a second"));
    }
    for (std::size_t p = 0; p < valuePanes; ++p) {
        // Only the last pane can hold several numbers, so only there would one series' name
        // mislead as the title.
        const bool shared = p + 1 == valuePanes && values.size() > valuePanes;
        pane(valuePlots[p],
             shared ? CString(_T("Values")) : m_source->Series(values[p].first).name);
    }

    // The series.
    for (std::size_t r = 0; r < rates.size(); ++r) {
        const auto [series, order] = rates[r];
        std::vector<POINT> points;
        for (int i = 0; i < rateColumns; ++i) {
            const std::int64_t start = rateFrom + i * rateStep;
            // Only between the first message and the last: no rate is known beyond.
            const double rate = rateData[r][static_cast<std::size_t>(i)];
            if (!any || std::isnan(rate)) {
                continue;
            }
            // A rate stands for its whole column and is drawn at its middle. The first and last
            // columns can reach beyond the view, so the point is held to the plot's edges.
            const int x = std::clamp(xOf(start + rateStep / 2), static_cast<int>(plot.left),
                                     static_cast<int>(plot.right));
            points.push_back({x, ratePlot.Y(rate)});
        }
        if (points.size() == 1) {
            box({points[0].x - 2, points[0].y - 2, points[0].x + 3, points[0].y + 3},
                SeriesColour(order, colours));
        }
        line(std::move(points), SeriesColour(order, colours), SeriesPen(order), 2);
    }
    for (std::size_t v = 0; v < values.size(); ++v) {
        const auto [series, order] = values[v];
        const Plot& valuePlot = valuePlots[paneOf(v)];
        const GraphColour colour = SeriesColour(order, colours);
        std::vector<POINT> points;
        if (m_fromMessages) {
            for (const GraphMessage& message : m_messages) {
                for (const auto& [of, value] : message.values) {
                    if (of == series) {
                        points.push_back({xOf(message.time), valuePlot.Y(value)});
                    }
                }
            }
            // Few enough to tell apart: each message a mark of its own.
            if (points.size() <= static_cast<std::size_t>(plotWidth / 6)) {
                // The limit is one mark per 6 pixels of width, 100 in a plot of 600; the marks are
                // 5 pixels wide.
                for (const POINT& p : points) {
                    box({p.x - 2, p.y - 2, p.x + 3, p.y + 3}, colour);
                }
            }
        } else {
            // Each column's spread as a thin solid stroke, and the line through the means in
            // the series' style: a dashed stroke up and down every column would be neither
            // legible nor quick to draw.
            const auto& columns = m_data[static_cast<std::size_t>(series)];
            GraphItem spread;
            spread.kind = GraphItem::Kind::Segments;
            spread.colour = colour;
            for (int i = 0; i < m_columns; ++i) {
                const GraphColumn& column = columns[static_cast<std::size_t>(i)];
                if (column.count == 0) {
                    continue;
                }
                const int x = xOf(m_columnsFrom + i * m_step);
                if (x < plot.left) {
                    continue;
                }
                points.push_back({x, valuePlot.Y(column.Mean())});
                const int top = valuePlot.Y(column.most), bottom = valuePlot.Y(column.least);
                // A column whose values share a row needs no stroke, as the line through the means
                // passes there anyway.
                if (bottom - top > 1) {
                    // The points go in pairs, the two ends of one stroke.
                    spread.points.push_back({x, top});
                    spread.points.push_back({x, bottom + 1});
                }
            }
            // Added before the line through the means, so that the line comes after it in the
            // picture.
            if (!spread.points.empty()) {
                picture.push_back(std::move(spread));
            }
        }
        if (points.size() == 1) {
            box({points[0].x - 2, points[0].y - 2, points[0].x + 3, points[0].y + 3}, colour);
        }
        line(std::move(points), colour, SeriesPen(order), 2);
    }

    // The cursor, and the status line: the cursor's values, or what the view is.
    if (m_hasCursor && m_cursor.time >= m_from && m_cursor.time < m_from + m_span) {
        const int x = xOf(m_cursor.time);
        line({{x, static_cast<int>(plot.top)}, {x, static_cast<int>(plot.bottom)}},
             colours.highlight, GraphPen::Solid, 2);
    }
    CString status;
    // The cursor takes precedence over the view's own description, even when the view has since
    // moved away from it.
    if (!any) {
        status = _T("No message yet");
    } else if (m_hasCursor) {
        status = CursorText();
    } else if (m_following) {
        status = _T("Following the last ") + SpanText(m_span);
    } else {
        status = TimeText(m_from, 1000, true) + _T(" to ") +
                 TimeText(m_from + m_span, 1000, false) + _T(" (") + SpanText(m_span) + _T(")");
    }
    label(4, height - text - 4, status, colours.text);
    return picture;
}

// Words the cursor's time, its shown numbers and its message number, counted from 1 for the
// reader. Rates are left out, since a single message has none. The time is given to the
// microsecond in views under a second, else to the millisecond.
CString GraphModel::CursorText() {
    if (!m_hasCursor || m_source == nullptr) {
        return CString();
    }
    CString text = TimeText(m_cursor.time, m_span < 1'000'000 ? 1 : 1000, false);
    for (const auto& [series, value] : m_cursor.values) {
        if (series < 0 || series >= m_source->SeriesCount() || !Shown(series)) {
            continue;
        }
        const GraphSeriesInfo info = m_source->Series(series);
        if (!info.listed || info.kind == GraphKind::Rate) {
            continue;
        }
        text += _T(", ") + info.name + _T(" ") + ValueText(value);
    }
    text += _T(", message ") + CString(GroupedThousands(m_cursor.number + 1).c_str());
    return text;
}

// Describes the view in sentences, with last, least, most and mean for each shown series. It
// gathers its own columns, so it does not depend on a picture having been drawn, and it replaces
// those the last picture used.
CString GraphModel::Summary() {
    CString summary = _T("Graph");
    std::int64_t first = 0, last = 0;
    if (m_source == nullptr || !m_source->TimeSpan(first, last)) {
        return summary + _T(", no message yet");
    }
    if (m_following) {
        Follow();
    }
    summary += _T(" of the ") + CString(m_following ? _T("last ") : _T("")) + SpanText(m_span) +
               _T(" from ") + TimeText(m_from, 1000, false) + _T(" to ") +
               TimeText(m_from + m_span, 1000, false) + _T(".");
    // At least 200 columns, however narrow the last picture was.
    const int columns = std::max(m_columns, 200);
    Gather(columns);
    for (const int series : Listed(true)) {
        const GraphSeriesInfo info = m_source->Series(series);
        if (!Shown(series)) {
            summary += _T(" ") + info.name + _T(": hidden.");
            continue;
        }
        // For a rate this collects one value per column, so the mean is that of the rates over
        // time; for a number it merges the gathered columns.
        GraphColumn all;
        double lastValue = 0;
        bool hasLast = false;
        if (info.kind == GraphKind::Rate) {
            const std::int64_t step = RateStep();
            const int count = static_cast<int>(std::min<std::int64_t>(m_span / step + 2, 1 << 16));
            std::vector<GraphColumn> rate(static_cast<std::size_t>(count));
            const std::int64_t from = FloorTo(m_from, step);
            m_source->Columns(series, from, step, count, rate.data());
            const std::vector<double> rates = RatesOf(rate, from, step, first, last, Now());
            for (int i = 0; i < count; ++i) {
                const std::int64_t start = from + i * step;
                const double value = rates[static_cast<std::size_t>(i)];
                // Skips columns without a known rate and a spare column that starts after the
                // view.
                if (std::isnan(value) || start >= m_from + m_span) {
                    continue;
                }
                all.Add(value);
                lastValue = value;
                hasLast = true;
            }
        } else {
            for (const GraphColumn& column : m_data[static_cast<std::size_t>(series)]) {
                all.Merge(column);
            }
            // The last value: read back from the newest messages in view.
            GraphMessage message;
            bool found =
                m_source->MessageAt(m_from + m_span - 1, message) && message.time >= m_from;
            // Steps back from the newest message in view, since a message need not carry this
            // series. After 64 messages, or at the view's start, it gives up and the summary
            // leaves out the last value.
            for (int i = 0; found && i < kLastValueLookBack && !hasLast; ++i) {
                for (const auto& [of, value] : message.values) {
                    if (of == series) {
                        lastValue = value;
                        hasLast = true;
                    }
                }
                found = !hasLast && m_source->MessageBeside(message.number, -1, message) &&
                        message.time >= m_from;
            }
        }
        if (all.count == 0) {
            summary += _T(" ") + info.name + _T(": no value in view.");
            continue;
        }
        summary += _T(" ") + info.name + _T(":");
        if (hasLast) {
            summary += _T(" last ") + ValueText(lastValue) + _T(",");
        }
        summary += _T(" least ") + ValueText(all.least) + _T(", most ") + ValueText(all.most) +
                   _T(", mean ") + ValueText(all.Mean()) + _T(".");
    }
    return summary;
}

// Writes what the view shows, without hidden series: a row per message, or per column when there
// are too many messages. It uses the view as it stands and replaces the gathered columns.
std::string GraphModel::Csv() {
    if (m_source == nullptr) {
        return "time\r\n";
    }
    // A row per message while the view holds no more than this many, else a row per column.
    constexpr std::size_t kMostRows = 1'000'000;
    std::vector<GraphMessage> messages;
    const bool perMessage = m_source->Messages(m_from, m_from + m_span, kMostRows, messages);
    // Needed for the rows per message as well, because Listed(true) goes by the number of series
    // gathered.
    Gather(std::max(m_columns, 1000));
    std::vector<int> shown;
    for (const int series : Listed(true)) {
        if (Shown(series)) {
            shown.push_back(series);
        }
    }
    std::string csv;
    if (perMessage) {
        // A row per message, with the numbers it carries.
        csv = "time,message";
        for (const int series : shown) {
            if (m_source->Series(series).kind == GraphKind::Values) {
                csv += "," + CsvField(m_source->Series(series).name);
            }
        }
        csv += "\r\n";
        for (const GraphMessage& message : messages) {
            csv += CsvTime(message.time) + "," + std::to_string(message.number + 1);
            for (const int series : shown) {
                if (m_source->Series(series).kind != GraphKind::Values) {
                    continue;
                }
                // Written before the value is looked for, so a message without this series leaves
                // an empty field and later fields stay under their headings.
                csv += ",";
                for (const auto& [of, value] : message.values) {
                    if (of == series) {
                        csv += Number(value);
                        // At most one field per series, even if a message carried it twice.
                        break;
                    }
                }
            }
            csv += "\r\n";
        }
        return csv;
    }
    // A row per column that holds anything: rates, and each number's mean, least and most.
    csv = "time";
    // The headings must match the row loop below in order and number: one field for a rate, three
    // for a number.
    for (const int series : shown) {
        const GraphSeriesInfo info = m_source->Series(series);
        if (info.kind == GraphKind::Rate) {
            csv += "," + CsvField(info.name);
        } else {
            csv += "," + CsvField(info.name + _T(" mean")) + "," +
                   CsvField(info.name + _T(" least")) + "," + CsvField(info.name + _T(" most"));
        }
    }
    csv += "\r\n";
    std::int64_t first = 0, last = 0;
    m_source->TimeSpan(first, last);
    // Indexed by series like m_data, so the entries of numbers simply stay empty.
    std::vector<std::vector<double>> rates(m_data.size());
    for (const int series : shown) {
        if (m_source->Series(series).kind == GraphKind::Rate) {
            // Counted over the gathered columns, not over RateStep as in the picture, so that each
            // rate belongs to exactly one row.
            rates[static_cast<std::size_t>(series)] =
                RatesOf(m_data[static_cast<std::size_t>(series)], m_columnsFrom, m_step, first,
                        last, Now());
        }
    }
    for (int i = 0; i < m_columns; ++i) {
        bool anything = false;
        for (const int series : shown) {
            anything =
                anything ||
                m_data[static_cast<std::size_t>(series)][static_cast<std::size_t>(i)].count != 0;
        }
        if (!anything) {
            // Columns without a message in any shown series are left out, so the times in the file
            // can jump.
            continue;
        }
        csv += CsvTime(m_columnsFrom + i * m_step);
        for (const int series : shown) {
            const GraphColumn& column =
                m_data[static_cast<std::size_t>(series)][static_cast<std::size_t>(i)];
            if (m_source->Series(series).kind == GraphKind::Rate) {
                const double rate =
                    rates[static_cast<std::size_t>(series)][static_cast<std::size_t>(i)];
                // A column without a known rate is written as 0, so the field holds a number.
                csv += "," + Number(std::isnan(rate) ? 0 : rate);
            } else if (column.count == 0) {
                // Three empty fields, for mean, least and most.
                csv += ",,,";
            } else {
                csv += "," + Number(column.Mean()) + "," + Number(column.least) + "," +
                       Number(column.most);
            }
        }
        csv += "\r\n";
    }
    return csv;
}

bool GraphModel::Save(const CString& path, bool png) {
    const std::basic_string_view<TCHAR> name = path.View();
    // Copied unit by unit into char16_t, which std::filesystem::path takes as UTF-16 on every
    // system.
    const std::filesystem::path target(std::u16string(name.begin(), name.end()));
    // Written beside the chosen file, through to the disk, then given its name: a failure or a
    // power cut leaves the old file or the new, never half of one.
    CAsideFile aside;
    std::error_code error;
    if (!aside.Create(target, error)) {
        return false;
    }
    bool written = false;
    if (png) {
        // The picture is written by name, into the file made for it.
        const std::u16string asideName = aside.Path().u16string();
        // Closed first, because SaveImage opens the file itself by its name; if closing fails no
        // image is written.
        written = aside.Close() &&
                  m_skin.SaveImage(CString(
                      std::basic_string<TCHAR>(asideName.begin(), asideName.end()).c_str()));
    } else {
        const std::string csv = Csv();
        // Elements of size 1 make the result a count of bytes, so a partly written text counts as
        // a failure.
        written = std::fwrite(csv.data(), 1, csv.size(), aside.File()) == csv.size();
    }
    // The order matters: the data must reach the disk before the file takes the chosen name, and
    // any failure stops the chain before the old file is replaced.
    return written && aside.WriteThrough(error) && aside.PutInPlace(error);
}

// Show Message depends on the same condition under which the Enter key acts. The items with id 0
// and no text divide the groups, and ContextMenuCommand ignores that id.
std::vector<ContextMenuItem> GraphModel::ContextMenu() {
    std::vector<ContextMenuItem> items = {
        {MenuId(GraphKey::Enter), _T("&Show Message\tEnter"), m_hasCursor, false, false},
        {0, CString(), false, false, false},
        {MenuId(GraphKey::End), _T("&Follow the Newest\tEnd"), true, true, m_following},
        {MenuId(GraphKey::Home), _T("&Whole Log\tHome"), true, false, false},
        {MenuId(GraphKey::ZoomIn), _T("Zoom &In\t+"), true, false, false},
        {MenuId(GraphKey::ZoomOut), _T("Zoom &Out\t-"), true, false, false},
        {0, CString(), false, false, false},
    };
    int number = 0;
    for (const int series : Listed()) {
        CString text;
        ++number;
        // Only the first nine series get an access key and a shortcut, as Digit is given a single
        // digit; the numbers are those of the legend.
        if (number <= 9) {
            text.Format(_T("&%d %s\t%d"), number,
                        MenuLiteral(m_source->Series(series).name).GetString(), number);
        } else {
            // A name is a device's or a pattern's: an ampersand in it is no access key.
            text = MenuLiteral(m_source->Series(series).name);
        }
        // The id carries the source's index, not the number shown: series 3 listed as the second
        // entry has id 103.
        items.push_back({kMenuSeries + series, text, true, true, Shown(series)});
    }
    items.push_back({0, CString(), false, false, false});
    items.push_back({MenuId(GraphKey::Copy), _T("&Copy Image\tCtrl+C"), true, false, false});
    items.push_back({MenuId(GraphKey::Save), _T("Save &As...\tCtrl+S"), true, false, false});
    return items;
}

// Runs menu commands through the same code as the keys, without Ctrl. Save's id is the upper
// bound, so a key with a higher value would be ignored here.
void GraphModel::ContextMenuCommand(int id) {
    if (id >= kMenuSeries) {
        SetShown(id - kMenuSeries, !Shown(id - kMenuSeries));
    } else if (id >= kMenuKey && id <= MenuId(GraphKey::Save)) {
        Key(static_cast<GraphKey>(id - kMenuKey), false);
    }
}

} // namespace detail
