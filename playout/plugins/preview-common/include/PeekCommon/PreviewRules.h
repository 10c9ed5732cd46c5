#pragma once
// Rules the three previews share: the preview record, the channel's frame count per second, packed
// time codes, where a volume popup opens, and when a preview's keys may act.
#include "Vexmira/Vexmira.h"

#include <QRect>
#include <QSize>
#include <QString>

#include <cstdint>

class QObject;
class QWidget;

namespace peek {

// The preview record as the previews fill it: the picture target, the level target, 1 and 1 in the
// two flags, grey 64 as the frame colour and the background, and the audio-output byte.
_PREVIDW_PARAM MakePreviewRecord(NV_FRAME_SINK* picture, NV_LEVEL_SINK* level, bool audioCardOutput);
// The record with its defaults only: turns a preview off.
_PREVIDW_PARAM PreviewOffRecord();

// Frames a second of a channel's video mode as its time codes count them: 25 for PAL and the 25 and
// 50 Hz modes, 30 for NTSC and 29.97 (non-drop-frame counting), 50, 60, 24 for 23.98 ...; unknown
// modes 25.
int FramesPerSecond(int videoMode);

// Packed time code hh << 24 | mm << 16 | ss << 8 | ff.
struct TimeCode {
    int hours = 0;
    int minutes = 0;
    int seconds = 0;
    int frames = 0;
    friend bool operator==(const TimeCode&, const TimeCode&) = default;
};
TimeCode Unpack(std::uint32_t packed);
std::uint32_t Pack(const TimeCode& tc);
// "%02d:%02d:%02d.%02d".
QString TimeCodeText(const TimeCode& tc);
// A packed time code as a frame count at `fps` frames a second, and back (hours wrap at 256).
std::uint32_t FrameCount(std::uint32_t packed, int fps);
TimeCode TimeCodeOfFrame(std::uint32_t frame, int fps);

// Where a volume popup of `popup` size opens above the button at `anchor` (screen coordinates):
// centred on the button, its bottom 2 pixels above the button's top, kept on the screen's left and
// top edge (left or top 0 when they would not be above 0).
QRect PopupRect(QSize popup, const QRect& anchor);

// True when keys must reach the focused control instead of a preview's hotkeys: a text entry (line
// or text edit, spin box, editable combo box) has the focus or is the key's receiver, or a modal
// dialog is open.
bool IsTextEntry(const QObject* object);
bool HotkeysBlocked(const QObject* receiver);

}  // namespace peek
