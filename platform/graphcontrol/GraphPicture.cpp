#include "platform/graphcontrol/GraphPicture.h"

namespace detail {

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

GraphPen SeriesPen(int series) {
    static constexpr GraphPen kPens[] = {GraphPen::Solid, GraphPen::Dash, GraphPen::Dot,
                                         GraphPen::DashDot};
    return kPens[series % 4];
}

} // namespace detail
