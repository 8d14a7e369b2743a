/*
 * Draws the recorded frames as one SVG document, built by appending fragments to a string. The
 * upper panel has a bar per frame and the window bitrate as a line, the strip below has a dot per
 * q index, and both share a horizontal axis that counts frames, not time. SVG's y grows downwards,
 * so heights are subtracted from a panel's lower edge. Later fragments cover earlier ones, which
 * puts the line and the axes over the bars.
 */
#include "SvgPlot.h"

#include <algorithm>
#include <cinttypes>
#include <cstdio>

namespace IvfInfo {

namespace {

// The drawing's layout, in SVG user units.
constexpr double WIDTH = 1000;
constexpr double HEIGHT = 580;
constexpr double LEFT = 80;
constexpr double RIGHT = 90;
constexpr double TOP = 70;
constexpr double SIZES_HEIGHT = 300;  // the sizes and bitrate panel
constexpr double GAP = 30;
constexpr double Q_HEIGHT = 100;  // the q index strip
constexpr double PLOT_WIDTH = WIDTH - LEFT - RIGHT;
// The strip runs from 70 + 300 + 30 = 400 to 500, leaving 80 units below it for the frame ticks,
// their numbers and the axis title. A change to one height moves this edge but not HEIGHT, which
// has to be adapted by hand.
constexpr double Q_TOP = TOP + SIZES_HEIGHT + GAP;
// The top of the VP9 and AV1 range. VP8 indices end at 127, so a VP8 stream stays in the lower
// half of the strip.
constexpr double Q_MAX = 255;
constexpr int TICKS = 4;

struct Kind {
    const char *name;
    const char *colour;
};

// The bar colours, in the legend's order; the last for frames of no known kind.
constexpr Kind KINDS[] = {
    {"key", "#d62728"},         {"inter", "#1f77b4"},  {"intra-only", "#9467bd"}, {"switch", "#8c564b"},
    {"shown-again", "#7f7f7f"}, {"hidden", "#ff7f0e"}, {"unknown", "#bcbd22"},
};

const char *ColourOf(const FrameRecord &frame) {
    // The key flag wins over the picture's kind, so a frame marked key is red whatever type was
    // read. Otherwise the kind has to match a table name exactly; a new kind without an entry gets
    // the last colour.
    const std::string kind = frame.key ? "key" : frame.kind.empty() ? "unknown" : frame.kind;
    for (const Kind &k : KINDS) {
        if (kind == k.name) {
            return k.colour;
        }
    }
    return KINDS[std::size(KINDS) - 1].colour;
}

// Text as XML character data and attribute values.
std::string Escaped(const std::string &text) {
    std::string escaped;
    // Each input character is looked at once, so the & of a replacement is not escaped again.
    // Single quotes pass unchanged, so an attribute value made with this must stand in double
    // quotes.
    for (const char c : text) {
        switch (c) {
            case '&':
                escaped += "&amp;";
                break;
            case '<':
                escaped += "&lt;";
                break;
            case '>':
                escaped += "&gt;";
                break;
            case '"':
                escaped += "&quot;";
                break;
            default:
                escaped += c;
        }
    }
    return escaped;
}

// format is a literal at every call, with up to four doubles.
std::string Format(const char *format, double a, double b = 0, double c = 0, double d = 0) {
    // snprintf cuts the result at 159 characters. The document header already takes 154, so a
    // longer format needs a larger buffer.
    char text[160];
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
    std::snprintf(text, sizeof(text), format, a, b, c, d);
#pragma GCC diagnostic pop
    return text;
}

// A round step for about TICKS ticks up to max.
double TickStep(double max) {
    // For max 255 raw is 63.75, the loop stops at 10, and of 10, 20, 50 and 100 the first that
    // reaches raw is 100: ticks at 0, 100 and 200. The step is never below 1, so labels printed
    // without decimals stay distinct.
    const double raw = max / TICKS;
    double step = 1;
    while (step * 10 <= raw) {
        step *= 10;
    }
    for (const double factor : {1.0, 2.0, 5.0, 10.0}) {
        if (step * factor >= raw) {
            return step * factor;
        }
    }
    return step * 10;
}

// Ticks and labels of a vertical axis at x from 0 to max over [top, top +
// height], labels on the left or the right.
std::string Axis(double x, double top, double height, double max, bool labelsLeft, const std::string &label) {
    std::string svg = Format("<line x1=\"%.1f\" y1=\"%.1f\" x2=\"%.1f\" y2=\"%.1f\" stroke=\"#000\"/>\n", x,
                             top, x, top + height);
    const double step = TickStep(max);
    for (double value = 0; value <= max * 1.0001; value += step) {
        // Divides by max, which must be above 0; the callers pass at least 1 or Q_MAX.
        const double y = top + height - value / max * height;
        const double tick = labelsLeft ? x - 5 : x + 5;
        svg +=
            Format("<line x1=\"%.1f\" y1=\"%.1f\" x2=\"%.1f\" y2=\"%.1f\" stroke=\"#000\"/>", x, y, tick, y);
        svg += Format("<text x=\"%.1f\" y=\"%.1f\" font-size=\"11\" ", labelsLeft ? x - 7 : x + 7, y + 4) +
               "text-anchor=\"" + (labelsLeft ? "end" : "start") + "\">" + Format("%.0f", value) +
               "</text>\n";
    }
    // The label is turned about its own centre, so this is the middle of the upright text: 80 - 62
    // = 18 for the left axes and 910 + 75 = 985 for the right one, both inside the drawing.
    const double labelX = labelsLeft ? x - 62 : x + 75;
    svg += Format("<text x=\"%.1f\" y=\"%.1f\" font-size=\"12\" text-anchor=\"middle\" ", labelX,
                  top + height / 2) +
           Format("transform=\"rotate(-90 %.1f %.1f)\">", labelX, top + height / 2) + Escaped(label) +
           "</text>\n";
    return svg;
}

}  // namespace

std::string SvgPlot(const std::string &title, const std::vector<FrameRecord> &frames,
                    const IvfSummary &summary) {
    std::string svg = Format(
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
        "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"%.0f\" height=\"%.0f\" viewBox=\"0 0 %.0f %.0f\" "
        "font-family=\"sans-serif\">\n",
        WIDTH, HEIGHT, WIDTH, HEIGHT);
    svg += "<title>" + Escaped(title) + "</title>\n";
    svg += "<rect width=\"100%\" height=\"100%\" fill=\"#fff\"/>\n";
    svg += Format("<text x=\"%.1f\" y=\"24\" font-size=\"15\" text-anchor=\"middle\">", WIDTH / 2) +
           Escaped(title) + "</text>\n";

    // At least 1, so that a stream without frames divides by 1 and still gets its panels and axes.
    const double count = static_cast<double>(std::max<size_t>(frames.size(), 1));
    const double barWidth = PLOT_WIDTH / count;
    // Also at least 1, for a stream whose frames are all empty.
    const double largest = std::max<double>(summary.largest, 1);
    const std::vector<Window> windows = WindowsOf(frames, summary);
    // The line has its own scale on the right axis, apart from the bars' scale on the left.
    // Starting at 1 keeps the division below defined when each window holds 0 bits.
    double busiest = 1;
    for (const Window &window : windows) {
        busiest = std::max(busiest, static_cast<double>(window.bits));
    }

    svg += "<g id=\"sizes\">\n";
    for (size_t i = 0; i < frames.size(); ++i) {
        const FrameRecord &frame = frames[i];
        // With a largest frame of 40000 bytes, one of 10000 gets a bar 75 units high, whose top is
        // at 370 - 75 = 295.
        const double height = frame.size / largest * SIZES_HEIGHT;
        const double x = LEFT + static_cast<double>(i) * barWidth;
        std::string label = "frame " + std::to_string(i) + ": " + std::to_string(frame.size) + " bytes, " +
                            (frame.key            ? "key"
                             : frame.kind.empty() ? "unknown"
                                                  : frame.kind);
        if (frame.qIndex) {
            label += ", q " + std::to_string(*frame.qIndex);
        }
        // A tenth of each slot is left as a gap, but a bar is at least 0.5 wide: 8300 frames have
        // slots of 0.1, and their bars overlap instead of fading out.
        svg += Format("<rect x=\"%.2f\" y=\"%.2f\" width=\"%.2f\" height=\"%.2f\" ", x,
                      TOP + SIZES_HEIGHT - height, std::max(barWidth * 0.9, 0.5), height) +
               "fill=\"" + ColourOf(frame) + "\"><title>" + Escaped(label) + "</title></rect>\n";
        if (frame.key) {
            const double middle = x + barWidth / 2;
            // A triangle pointing down at the key frame's bar, drawn from its tip just above the
            // panel.
            svg += Format("<path d=\"M%.2f %.1f l-5 -9 h10 z\" fill=\"#d62728\"/>\n", middle, TOP - 1);
        }
    }
    svg += "</g>\n";

    if (!windows.empty()) {
        std::string points;
        for (const Window &window : windows) {
            // The point sits at the middle of the frame that starts the window, not at the
            // window's centre. Points follow timestamp order, so where timestamps run back in the
            // walk, the line runs back too.
            const double x = LEFT + (static_cast<double>(window.frame) + 0.5) * barWidth;
            const double y = TOP + SIZES_HEIGHT - static_cast<double>(window.bits) / busiest * SIZES_HEIGHT;
            points += Format("%.2f,%.2f ", x, y);
        }
        svg += "<polyline id=\"bitrate\" fill=\"none\" stroke=\"#2ca02c\" stroke-width=\"2\" points=\"" +
               points + "\"/>\n";
        svg += Axis(LEFT + PLOT_WIDTH, TOP, SIZES_HEIGHT, busiest, false, "1 s window bitrate (bit/s)");
    }
    svg += Axis(LEFT, TOP, SIZES_HEIGHT, largest, true, "frame size (bytes)");

    svg += "<g id=\"qindex\">\n";
    // Frames without a q index leave a gap, so a missing value is not mistaken for 0.
    for (size_t i = 0; i < frames.size(); ++i) {
        if (frames[i].qIndex) {
            const double x = LEFT + (static_cast<double>(i) + 0.5) * barWidth;
            const double y = Q_TOP + Q_HEIGHT - *frames[i].qIndex / Q_MAX * Q_HEIGHT;
            svg += Format("<circle cx=\"%.2f\" cy=\"%.2f\" r=\"2\" fill=\"#333\"/>\n", x, y);
        }
    }
    svg += "</g>\n";
    svg += Axis(LEFT, Q_TOP, Q_HEIGHT, Q_MAX, true, "q index");

    // The frame axis under both panels.
    const double bottom = Q_TOP + Q_HEIGHT;
    svg += Format("<line x1=\"%.1f\" y1=\"%.1f\" x2=\"%.1f\" y2=\"%.1f\" stroke=\"#000\"/>\n", LEFT,
                  TOP + SIZES_HEIGHT, LEFT + PLOT_WIDTH, TOP + SIZES_HEIGHT);
    svg += Format("<line x1=\"%.1f\" y1=\"%.1f\" x2=\"%.1f\" y2=\"%.1f\" stroke=\"#000\"/>\n", LEFT, bottom,
                  LEFT + PLOT_WIDTH, bottom);
    // For 300 frames the step is 100, with ticks at 0, 100 and 200. The loop stops before count
    // because frames are numbered from 0.
    const double frameStep = TickStep(count);
    for (double value = 0; value < count; value += frameStep) {
        const double x = LEFT + (value + 0.5) * barWidth;
        svg += Format("<line x1=\"%.2f\" y1=\"%.1f\" x2=\"%.2f\" y2=\"%.1f\" stroke=\"#000\"/>", x, bottom, x,
                      bottom + 5) +
               Format("<text x=\"%.2f\" y=\"%.1f\" font-size=\"11\" text-anchor=\"middle\">%.0f</text>\n", x,
                      bottom + 18, value);
    }
    svg += Format("<text x=\"%.1f\" y=\"%.1f\" font-size=\"12\" text-anchor=\"middle\">frame</text>\n",
                  LEFT + PLOT_WIDTH / 2, bottom + 36);

    // The legend, in the top margin.
    double x = LEFT;
    // Follows the order of KINDS at 95 units an entry, so the seven kinds start at 80 to 650 and
    // the bitrate's sample at 745. Two more kinds would move that sample to 935, close to the
    // right edge.
    for (const Kind &kind : KINDS) {
        svg += Format("<rect x=\"%.1f\" y=\"32\" width=\"10\" height=\"10\" fill=\"", x) + kind.colour +
               "\"/>" + Format("<text x=\"%.1f\" y=\"41\" font-size=\"11\">", x + 13) + kind.name +
               "</text>\n";
        x += 95;
    }
    svg += Format("<line x1=\"%.1f\" y1=\"37\" x2=\"%.1f\" y2=\"37\" stroke=\"#2ca02c\" stroke-width=\"2\"/>",
                  x, x + 12) +
           Format("<text x=\"%.1f\" y=\"41\" font-size=\"11\">bitrate</text>\n", x + 15);
    return svg + "</svg>\n";
}

}  // namespace IvfInfo
