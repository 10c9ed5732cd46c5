/*
 * Provides a host frame that writes down the operations asked of it. The overrides pass their name
 * and arguments to Note, which appends a HostCall to m_calls and then tells the observer, if one
 * is set; Calls picks entries out again by name. Apart from SetVideoSolutionType, the overrides do
 * not go on to the base class, so a setter leaves a record and no other effect. Operations with a
 * result answer from sendMsgAnswer, messageBoxAnswer or a fixed 0. No lock is taken, so calls,
 * observer and reads belong on one thread.
 */
#include "PanekitTesting/RecordingHost.h"

namespace panekit_testing {

RecordingHost::RecordingHost(QWidget* parent) : CDCBaseOutFrame(parent) {}

// The name must match exactly, including case; a misspelt one gives an empty list, not an error.
// The entries are copies in call order.
std::vector<HostCall> RecordingHost::Calls(const QString& op) const
{
    std::vector<HostCall> out;
    for (const HostCall& call : m_calls)
        if (call.op == op)
            out.push_back(call);
    return out;
}

void RecordingHost::Note(const QString& op, long long value, int code, int extra, const QString& text)
{
    // Stored before the observer runs, so the observer already finds this call in Calls. It
    // receives a reference to the stored entry and should copy what it wants to keep.
    m_calls.push_back(HostCall{op, value, code, extra, text});
    if (observer)
        observer(m_calls.back());
}

void RecordingHost::SetObjX(int x)
{
    Note(QStringLiteral("SetObjX"), static_cast<long long>(x));
}

void RecordingHost::SetObjY(int y)
{
    Note(QStringLiteral("SetObjY"), static_cast<long long>(y));
}

void RecordingHost::SetObjRectW(int width)
{
    Note(QStringLiteral("SetObjRectW"), static_cast<long long>(width));
}

void RecordingHost::SetObjRectH(int height)
{
    Note(QStringLiteral("SetObjRectH"), static_cast<long long>(height));
}

void RecordingHost::SetObjRectPellet(int granularity)
{
    Note(QStringLiteral("SetObjRectPellet"), static_cast<long long>(granularity));
}

void RecordingHost::SetObjVisible(bool visible)
{
    // A bool is recorded as 1 or 0.
    Note(QStringLiteral("SetObjVisible"), static_cast<long long>(visible));
}

void RecordingHost::SetObjLocked(bool locked)
{
    Note(QStringLiteral("SetObjLocked"), static_cast<long long>(locked));
}

void RecordingHost::SetObjOutput(bool output)
{
    Note(QStringLiteral("SetObjOutput"), static_cast<long long>(output));
}

void RecordingHost::SetObjTimes(int times)
{
    Note(QStringLiteral("SetObjTimes"), static_cast<long long>(times));
}

void RecordingHost::SetObjTimeFmt(Time_Format format)
{
    // Enum arguments are recorded by their number, so a test compares with the enumerator cast to
    // an integer.
    Note(QStringLiteral("SetObjTimeFmt"), static_cast<long long>(format));
}

void RecordingHost::SetObjTimeShowFmt(Time_Show_Format format)
{
    Note(QStringLiteral("SetObjTimeShowFmt"), static_cast<long long>(format));
}

void RecordingHost::SetObjTextFlyDir(Text_Fly_Direction direction)
{
    Note(QStringLiteral("SetObjTextFlyDir"), static_cast<long long>(direction));
}

void RecordingHost::SetObjSpeed(unsigned int speed)
{
    // Widening from unsigned keeps large values positive: 4294967295 stays that number and does
    // not become -1.
    Note(QStringLiteral("SetObjSpeed"), static_cast<long long>(speed));
}

void RecordingHost::SetObjTextDir(Text_Line_Dir direction)
{
    Note(QStringLiteral("SetObjTextDir"), static_cast<long long>(direction));
}

void RecordingHost::SetTextObjFontStyle(const char16_t* face)
{
    // The text is copied, so it outlives the caller's buffer, while the address in value is good
    // for comparison only. It also tells a null pointer from an empty string: both give empty
    // text, but null gives a value of 0.
    Note(QStringLiteral("SetTextObjFontStyle"), reinterpret_cast<long long>(face), 0, 0, face != nullptr ? QString::fromUtf16(face) : QString());
}

void RecordingHost::SetTextObjCharW(long width)
{
    Note(QStringLiteral("SetTextObjCharW"), static_cast<long long>(width));
}

void RecordingHost::SetTextObjCharH(long height)
{
    Note(QStringLiteral("SetTextObjCharH"), static_cast<long long>(height));
}

void RecordingHost::SetTextObjCharSpace(long space)
{
    Note(QStringLiteral("SetTextObjCharSpace"), static_cast<long long>(space));
}

void RecordingHost::SetTextObjLineSpace(long space)
{
    Note(QStringLiteral("SetTextObjLineSpace"), static_cast<long long>(space));
}

void RecordingHost::SetTextObjColor(std::uint32_t color)
{
    // The colour is unsigned, so 0xFF000000 is recorded as 4278190080, unlike the int a panel's
    // StyleColor entry uses.
    Note(QStringLiteral("SetTextObjColor"), static_cast<long long>(color));
}

void RecordingHost::SetTextObjAlpha(unsigned int alpha)
{
    Note(QStringLiteral("SetTextObjAlpha"), static_cast<long long>(alpha));
}

void RecordingHost::SetTextObjEdgeRectColor(std::uint32_t color)
{
    Note(QStringLiteral("SetTextObjEdgeRectColor"), static_cast<long long>(color));
}

void RecordingHost::SetTextObjEdgeRectThickness(unsigned int thickness)
{
    Note(QStringLiteral("SetTextObjEdgeRectThickness"), static_cast<long long>(thickness));
}

void RecordingHost::SetTextObjEdgeRectAlpha(unsigned int alpha)
{
    Note(QStringLiteral("SetTextObjEdgeRectAlpha"), static_cast<long long>(alpha));
}

void RecordingHost::SetTextObjBkgColor(std::uint32_t color)
{
    Note(QStringLiteral("SetTextObjBkgColor"), static_cast<long long>(color));
}

void RecordingHost::SetTextObjBkgAlpha(unsigned int alpha)
{
    Note(QStringLiteral("SetTextObjBkgAlpha"), static_cast<long long>(alpha));
}

void RecordingHost::SetTextObjTFormat(std::uint32_t format)
{
    Note(QStringLiteral("SetTextObjTFormat"), static_cast<long long>(format));
}

void RecordingHost::SetTextObjLeftPadding(int padding)
{
    Note(QStringLiteral("SetTextObjLeftPadding"), static_cast<long long>(padding));
}

void RecordingHost::SetTextObjTopPadding(int padding)
{
    Note(QStringLiteral("SetTextObjTopPadding"), static_cast<long long>(padding));
}

void RecordingHost::SetTextObjBkWidth(int width)
{
    Note(QStringLiteral("SetTextObjBkWidth"), static_cast<long long>(width));
}

void RecordingHost::SetTextObjBkHeight(int height)
{
    Note(QStringLiteral("SetTextObjBkHeight"), static_cast<long long>(height));
}

void RecordingHost::SetTextObjAlignType(Text_Align_type align)
{
    Note(QStringLiteral("SetTextObjAlignType"), static_cast<long long>(align));
}

void RecordingHost::SetPageName(const char16_t* name)
{
    // Recorded like the font face: address in value, copied text in text, and 0 with empty text
    // for null.
    Note(QStringLiteral("SetPageName"), reinterpret_cast<long long>(name), 0, 0, name != nullptr ? QString::fromUtf16(name) : QString());
}

void RecordingHost::SetPageTempleteName(const char16_t* name)
{
    Note(QStringLiteral("SetPageTempleteName"), reinterpret_cast<long long>(name), 0, 0, name != nullptr ? QString::fromUtf16(name) : QString());
}

void RecordingHost::SetPageCreatorName(const char16_t* name)
{
    Note(QStringLiteral("SetPageCreatorName"), reinterpret_cast<long long>(name), 0, 0, name != nullptr ? QString::fromUtf16(name) : QString());
}

void RecordingHost::SetPageMaxWidth(std::uint32_t width)
{
    Note(QStringLiteral("SetPageMaxWidth"), static_cast<long long>(width));
}

void RecordingHost::SetPageMaxHeight(std::uint32_t height)
{
    Note(QStringLiteral("SetPageMaxHeight"), static_cast<long long>(height));
}

void RecordingHost::SetPageExplain(const char16_t* text)
{
    Note(QStringLiteral("SetPageExplain"), reinterpret_cast<long long>(text), 0, 0, text != nullptr ? QString::fromUtf16(text) : QString());
}

void RecordingHost::SetStartTime(std::int64_t time)
{
    Note(QStringLiteral("SetStartTime"), static_cast<long long>(time));
}

void RecordingHost::SetEndTime(std::int64_t time)
{
    Note(QStringLiteral("SetEndTime"), static_cast<long long>(time));
}

void RecordingHost::SetCgFilesPath(const QString& path)
{
    // A QString has no address worth comparing, so value stays 0 and a test looks at text.
    Note(QStringLiteral("SetCgFilesPath"), 0, 0, 0, path);
}

void RecordingHost::SetMaterialPath(const QString& path)
{
    Note(QStringLiteral("SetMaterialPath"), 0, 0, 0, path);
}

short RecordingHost::SendMsg(short code, long value)
{
    // Recorded before sendMsgAnswer is asked, so the entry exists even if the answer function
    // throws or sends further messages, and nested messages follow it in the list. Without an
    // answer function the result is 0.
    Note(QStringLiteral("SendMsg"), value, code);
    return sendMsgAnswer ? sendMsgAnswer(code, value) : 0;
}

void RecordingHost::SetSelectEditInframeWnd(CDCBaseInFrame* frame)
{
    // The name is read now, while the frame exists; later the address serves just to identify it.
    // A null frame is recorded as 0 with empty text.
    Note(QStringLiteral("SetSelectEditInframeWnd"), reinterpret_cast<long long>(frame), 0, 0,
          frame != nullptr ? frame->GetSysName() : QString());
}

void RecordingHost::SetObjControlTime(Obj_TimeControl& list)
{
    // Only the address of the list is kept. A test that needs its contents must read them in the
    // observer, while the caller's object is still alive. The two tree node operations below work
    // the same way.
    Note(QStringLiteral("SetObjControlTime"), reinterpret_cast<long long>(&list));
}

void RecordingHost::SetSelectTreeviewNode(CgObjInfo& info)
{
    Note(QStringLiteral("SetSelectTreeviewNode"), reinterpret_cast<long long>(&info));
}

void RecordingHost::DeleteSelectTreeviewNode(CgObjInfo& info)
{
    Note(QStringLiteral("DeleteSelectTreeviewNode"), reinterpret_cast<long long>(&info));
}

void RecordingHost::SetPageScrResl(ScreenResolution resolution)
{
    // Width goes to value and height to code, so 1920 x 1080 is recorded as value 1920 and code
    // 1080.
    Note(QStringLiteral("SetPageScrResl"), resolution.width, resolution.height);
}

void RecordingHost::SetVideoSolutionType(SCREEN_FORFAT format)
{
    Note(QStringLiteral("SetVideoSolutionType"), static_cast<long long>(format));
    // The base must run here because it stores the format and page size that GetScreenFmt and
    // GetScreenWH return. As the note comes first, an observer still sees the old size.
    CDCBaseOutFrame::SetVideoSolutionType(format);
}

long RecordingHost::OnMessageBox(const QString& caption, const QString& text, unsigned int type)
{
    // Caption and text are joined with a bar: caption "Save" and text "Sure?" give "Save|Sure?".
    // No box opens, so a test is not held up waiting for a click.
    Note(QStringLiteral("OnMessageBox"), static_cast<long long>(type), 0, 0, caption + QLatin1Char('|') + text);
    return messageBoxAnswer;
}

long RecordingHost::OnOpenFileRequest(const QString& path)
{
    Note(QStringLiteral("OnOpenFileRequest"), 0, 0, 0, path);
    return 0;
}

long RecordingHost::OnInsertImageRequest(const QString& path, int x, int y)
{
    // The position goes to code and extra, not to value: an image at 100, 50 has code 100, extra
    // 50 and value 0.
    Note(QStringLiteral("OnInsertImageRequest"), 0, x, y, path);
    return 0;
}

}  // namespace panekit_testing
