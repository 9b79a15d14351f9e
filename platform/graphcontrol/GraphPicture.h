// What a graph control paints, as a list a window system draws in order with its own pen and
// brush: lines, filled boxes and text. The same list makes the image that is copied or saved.
#pragma once

#include "platform/CString.h"
#include "platform/WinUser.h"

#include <cstdint>
#include <vector>

namespace detail {

// A colour as 0x00BBGGRR, as the system's colour references hold one.
using GraphColour = std::uint32_t;
constexpr GraphColour Rgb(int red, int green, int blue) {
    return static_cast<GraphColour>(red) | (static_cast<GraphColour>(green) << 8) |
           (static_cast<GraphColour>(blue) << 16);
}
constexpr int RedOf(GraphColour colour) {
    return static_cast<int>(colour & 0xFF);
}
constexpr int GreenOf(GraphColour colour) {
    return static_cast<int>((colour >> 8) & 0xFF);
}
constexpr int BlueOf(GraphColour colour) {
    return static_cast<int>((colour >> 16) & 0xFF);
}

enum class GraphPen { Solid, Dash, Dot, DashDot };

struct GraphItem {
    // Segments: separate solid lines, each of two points in turn (a series' spread in each
    // column, or a styled line cut into its dashes).
    enum class Kind { Line, Segments, Box, Text };
    Kind kind = Kind::Line;
    GraphColour colour = 0;
    GraphPen pen = GraphPen::Solid; // for a legend's sample only; lines come solid or cut
    int width = 1;
    std::vector<POINT> points; // Line: a polyline; Segments: pairs of ends
    RECT box{};                // Box: filled; Text: its top-left corner (left, top)
    CString text;
};

using GraphPicture = std::vector<GraphItem>;

// The colours the system gives: the window's, its text's, a light line's, the selection's, and
// whether the user asked for high contrast (series then all take the text's colour).
struct GraphColours {
    GraphColour window = Rgb(255, 255, 255);
    GraphColour text = Rgb(0, 0, 0);
    GraphColour grid = Rgb(220, 220, 220);
    GraphColour highlight = Rgb(0, 120, 215);
    bool highContrast = false;
};

// A series' colour and line: a palette that people with any common colour blindness tell apart
// (Okabe and Ito's, without its yellow, which white hides), and a line style each as well, so
// that neither colour nor line alone has to tell two series apart.
GraphColour SeriesColour(int series, const GraphColours& colours);
GraphPen SeriesPen(int series);
// A polyline in a style as the separate strokes of its dashes or dots, as pairs of ends; the
// pattern runs on across the polyline's corners.
std::vector<POINT> DashedSegments(const std::vector<POINT>& points, GraphPen pen);

} // namespace detail
