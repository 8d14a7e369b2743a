// The pictures and the statistics in the text and JSON reports.
#ifndef TALUVO_IVF_INFO_PICTURE_REPORT_H
#define TALUVO_IVF_INFO_PICTURE_REPORT_H

#include <string>

#include "Pictures.h"
#include "SummaryStats.h"

namespace IvfInfo {

// "[{"type": …, …}, …]" on standard output, or "null" for a stream whose
// pictures are not read.
void PrintPicturesJson(const Pictures *pictures);
// The summary's "gop", "pictures", "qIndex", "windowBitrate" and
// "resolutions" members, comma-separated.
std::string StatisticsJson(const Statistics &stats);

// "  picture P: TYPE, shown, q N, WxH, refresh 0xNN, temporal id T, spatial
// id S", one line per picture, each field where the header gives it.
void PrintPictureLines(const Pictures &pictures);
// The statistics' lines under the text summary, each where it has a value.
void PrintStatistics(const Statistics &stats);

}  // namespace IvfInfo

#endif
