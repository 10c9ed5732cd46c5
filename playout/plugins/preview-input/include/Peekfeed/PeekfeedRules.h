#pragma once
// The input preview's tables: which capture channel an instance shows, the names of video sources and
// standards.
#include <QString>

#include <optional>

namespace peekfeed {

// Capture channel 0 for plug-in id 500, 1 for 600, 2 for 700, 3 for 800, 0 for any other id.
int CaptureIndex(long pluginId);
// The shown name of a video source code ("SDI" for a code outside the table).
QString SourceName(int code);
// The shown name of the card's video mode: "NTSC", "PAL" and "1920*1080i 50hz" for 0, 1 and 30 (and
// any code the card does not have), each other mode of the card by its own name; empty when the mode
// could not be read.
QString StandardName(std::optional<unsigned> mode);

// The signal state's log text.
QString StateText(bool locked);

}  // namespace peekfeed
