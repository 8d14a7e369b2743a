// The plot of a stream as one self-contained SVG document (no script, no
// external resource): each frame's size as a bar coloured by its kind, key
// frames marked, the one-second window bitrate as a line on its own axis, and
// the q index in a strip below. Each bar carries a <title> that a browser
// shows on hover.
#ifndef TALUVO_IVF_INFO_SVG_PLOT_H
#define TALUVO_IVF_INFO_SVG_PLOT_H

#include <string>
#include <vector>

#include "IvfWalk.h"
#include "SummaryStats.h"

namespace IvfInfo {

// The document; title names the file, its codec and its size.
std::string SvgPlot(const std::string &title, const std::vector<FrameRecord> &frames,
                    const IvfSummary &summary);

}  // namespace IvfInfo

#endif
