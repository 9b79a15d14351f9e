/*
 * Picks a series' look from its index alone, and cuts a styled polyline into plain strokes that
 * can be drawn without a dash pattern. Nothing here keeps state that changes, so an index gives
 * the same pen on every call, and the same colour as long as the system's colours stay the same.
 */
#include "platform/graphcontrol/GraphPicture.h"

#include <cmath>

namespace detail {

// The index must not be negative, as its remainder subscripts the palette.
GraphColour SeriesColour(int series, const GraphColours& colours) {
    if (colours.highContrast) {
        return colours.text;
    }
    static constexpr GraphColour kPalette[] = {
        Rgb(0, 114, 178),   // blue
        Rgb(213, 94, 0),    // vermillion
        Rgb(0, 158, 115),   // bluish green
        Rgb(204, 121, 167), // reddish purple
        Rgb(230, 159, 0),   // orange
        Rgb(86, 180, 233),  // sky blue
        Rgb(0, 0, 0),       // black: the text's colour, which any background shows
    };
    constexpr int kCount = static_cast<int>(sizeof kPalette / sizeof kPalette[0]);
    const int at = series % kCount;
    return at == kCount - 1 ? colours.text : kPalette[at];
}

// Four pens and seven colours share no factor, so a pair of them comes back only after 28 series:
// index 7 is blue like index 0, but 7 % 4 = 3 makes it DashDot, not Solid.
GraphPen SeriesPen(int series) {
    static constexpr GraphPen kPens[] = {GraphPen::Solid, GraphPen::Dash, GraphPen::Dot,
                                         GraphPen::DashDot};
    return kPens[series % 4];
}

std::vector<POINT> DashedSegments(const std::vector<POINT>& points, GraphPen pen) {
    // Lengths in pixels, drawn and skipped in turn.
    static const std::vector<double> kDash = {8, 4}, kDot = {2, 3}, kDashDot = {8, 3, 2, 3};
    const std::vector<double>& pattern = pen == GraphPen::Dash  ? kDash
                                         : pen == GraphPen::Dot ? kDot
                                                                : kDashDot;
    std::vector<POINT> out;
    std::size_t part = 0;
    // Kept outside the loop over corners, as is part, so that the pattern carries on: a Dash line
    // (0,0), (10,0), (10,10) has a stroke to (8,0), a gap of 2 before the corner and 2 after it,
    // then a stroke from (10,2) to (10,10).
    double left = pattern[0]; // of the pattern's current part
    for (std::size_t i = 1; i < points.size(); ++i) {
        const double x0 = points[i - 1].x, y0 = points[i - 1].y;
        const double dx = points[i].x - x0, dy = points[i].y - y0;
        const double length = std::hypot(dx, dy);
        double at = 0;
        while (length > 0 && at < length) {
            const double step = std::min(left, length - at);
            // Even parts are drawn and odd ones skipped, so a pattern needs an even number of
            // lengths to keep its turns when it wraps.
            if (part % 2 == 0) {
                out.push_back({static_cast<LONG>(std::lround(x0 + dx * at / length)),
                               static_cast<LONG>(std::lround(y0 + dy * at / length))});
                out.push_back({static_cast<LONG>(std::lround(x0 + dx * (at + step) / length)),
                               static_cast<LONG>(std::lround(y0 + dy * (at + step) / length))});
            }
            at += step;
            left -= step;
            if (left <= 0) {
                part = (part + 1) % pattern.size();
                left = pattern[part];
            }
        }
    }
    return out;
}

} // namespace detail
