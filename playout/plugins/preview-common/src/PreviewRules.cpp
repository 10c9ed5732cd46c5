/*
 * Small stateless rules for the previews: building the preview record, time code arithmetic, popup
 * placement and the test for who gets a key. The time code functions build on each other:
 * FrameCount unpacks first, and TimeCodeOfFrame gives the parts that Pack joins again. Both need
 * the same frame rate, normally from FramesPerSecond, for a value to come back unchanged.
 */
#include "PeekCommon/PreviewRules.h"

#include <QAbstractSpinBox>
#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTextEdit>

namespace peek {

_PREVIDW_PARAM MakePreviewRecord(NV_FRAME_SINK* picture, NV_LEVEL_SINK* level, bool audioCardOutput)
{
    // Starts from the off record, so a default changed there reaches both records.
    _PREVIDW_PARAM p = PreviewOffRecord();
    p.hWnd = picture;
    p.hAudioWnd = level;
    p.crFrame = 0x404040;
    p.bAudioCardOutput = audioCardOutput ? 1 : 0;
    return p;
}

_PREVIDW_PARAM PreviewOffRecord()
{
    // The empty braces zero all fields, which leaves both targets null.
    _PREVIDW_PARAM p{};
    p.bShowVideo = 1;
    p.bShowAudio = 1;
    p.crBackground = 0x404040;
    return p;
}

int FramesPerSecond(int videoMode)
{
    switch (videoMode) {
    case NV_MODE_NTSC:
    case NV_MODE_1080I5994:
    case NV_MODE_1080P2997:
    case NV_MODE_1080P30:
    case NV_MODE_1080I60:
        return 30;
    case NV_MODE_1080P50:
        return 50;
    case NV_MODE_1080P5994:
        return 60;
    case NV_MODE_1080P24:
    case NV_MODE_1080P2398:
        return 24;
    default:  // PAL, 1080i 50 Hz, 1080p 25, unknown
        return 25;
    }
}

TimeCode Unpack(std::uint32_t packed)
{
    return TimeCode{static_cast<int>(packed >> 24 & 0xFF), static_cast<int>(packed >> 16 & 0xFF),
                    static_cast<int>(packed >> 8 & 0xFF), static_cast<int>(packed & 0xFF)};
}

std::uint32_t Pack(const TimeCode& tc)
{
    // Each part is cut to its byte, so a value above 255 cannot spill into its neighbour.
    return static_cast<std::uint32_t>(tc.hours & 0xFF) << 24 | static_cast<std::uint32_t>(tc.minutes & 0xFF) << 16 |
           static_cast<std::uint32_t>(tc.seconds & 0xFF) << 8 | static_cast<std::uint32_t>(tc.frames & 0xFF);
}

QString TimeCodeText(const TimeCode& tc)
{
    return QString::asprintf("%02d:%02d:%02d.%02d", tc.hours & 0xFF, tc.minutes & 0xFF, tc.seconds & 0xFF,
                             tc.frames & 0xFF);
}

std::uint32_t FrameCount(std::uint32_t packed, int fps)
{
    const TimeCode tc = Unpack(packed);
    return static_cast<std::uint32_t>((tc.hours * 3600 + tc.minutes * 60 + tc.seconds) * fps + tc.frames);
}

// fps must not be 0, as it divides here. Frame 1825 at 30 is 60 seconds and 25 frames, so
// 00:01:00.25.
TimeCode TimeCodeOfFrame(std::uint32_t frame, int fps)
{
    const std::uint32_t seconds = frame / static_cast<std::uint32_t>(fps);
    return TimeCode{static_cast<int>(seconds / 3600 & 0xFF), static_cast<int>(seconds / 60 % 60),
                    static_cast<int>(seconds % 60), static_cast<int>(frame % static_cast<std::uint32_t>(fps))};
}

QRect PopupRect(QSize popup, const QRect& anchor)
{
    // A 40 x 160 popup over a button at (300, 600), 45 wide, gets left 300 + 22 - 20 = 302 and top
    // 598 - 160 = 438.
    int left = anchor.left() + anchor.width() / 2 - popup.width() / 2;
    if (left <= 0)
        left = 0;
    const int bottom = anchor.top() - 2;
    int top = bottom - popup.height();
    if (top <= 0)
        top = 0;
    // The whole popup stays visible: at the screen's top it covers the button rather than shrink.
    return QRect(left, top, popup.width(), popup.height());
}

bool IsTextEntry(const QObject* object)
{
    // Null is an ordinary input: focusWidget() returns it when no widget has the focus.
    if (object == nullptr)
        return false;
    if (qobject_cast<const QLineEdit*>(object) || qobject_cast<const QTextEdit*>(object) ||
        qobject_cast<const QPlainTextEdit*>(object) || qobject_cast<const QAbstractSpinBox*>(object))
        return true;
    // A combo box that is not editable takes no text, so it leaves the hotkeys working.
    if (const auto* combo = qobject_cast<const QComboBox*>(object))
        return combo->isEditable();
    // The viewport of a text edit receives its keys' parent chain: look one level up.
    if (const auto* widget = qobject_cast<const QWidget*>(object); widget && widget->parentWidget())
        return qobject_cast<const QTextEdit*>(widget->parentWidget()) ||
               qobject_cast<const QPlainTextEdit*>(widget->parentWidget());
    return false;
}

bool HotkeysBlocked(const QObject* receiver)
{
    // The focused widget and the key's receiver can differ, so both are asked.
    return QApplication::activeModalWidget() != nullptr || IsTextEntry(QApplication::focusWidget()) ||
           IsTextEntry(receiver);
}

}  // namespace peek
