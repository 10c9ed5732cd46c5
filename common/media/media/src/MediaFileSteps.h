#pragma once
// The probing algorithms over a media graph the caller made, so that tests can hand in a scripted
// graph. Each takes a fresh graph and leaves it released: after a successful Initial the graph gets
// Uninitial and exactly one Release on every path (after CloseFile once an open was tried); when
// Initial fails it gets Release only.
#include "Showpipe/CShowpipe.h"

#include <QString>

#include <cstdint>

namespace reelwick {

bool GetInformationSteps(CShowpipe& graph, const QString& path, tagMEDIAFILEINFO& info);
bool GetFirstFrameSteps(CShowpipe& graph, const QString& path, MediaPicture& picture, PictureFormat format);
bool GetAnalyzedSteps(CShowpipe& graph, const QString& path, unsigned verification, tagMEDIAFILEINFO& info);

// "mpg", "dat" or "vob" after the last "." of the path, in any case: the files whose header length
// is an estimate and must be checked against a measurement.
bool TakesLengthCheck(const QString& path);

// The header length of `info` against the measured length (100-ns units): false when they differ by
// more than 4 s or by more than half the measured length. A measured length of 0 passes only when
// the header also says 0 (there is no ratio to take).
bool HeaderLengthAgrees(const tagMEDIAFILEINFO& info, std::int64_t measuredHns);

}  // namespace reelwick
