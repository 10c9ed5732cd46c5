#pragma once
// Test support: a host frame that notes every call a panel makes on it (setters, bus codes, tree
// selection, requests, message boxes) instead of acting on it, for testing one panel without the
// editor. Load the panel object directly (new MyPanelFrame; frame->Load(&host)) and read Calls().
//
// GUI thread only.
#include "Panekit/CDCBaseOutFrame.h"

#include <QString>

#include <functional>
#include <vector>

namespace panekit_testing {

struct HostCall {
    QString op;          // the operation's name: "SetObjX", "SendMsg", "OnOpenFileRequest", ...
    long long value = 0; // the argument (SendMsg: the value; a bool as 0 or 1; a colour as it came)
    int code = 0;        // SendMsg: the code; OnInsertImageRequest: x
    int extra = 0;       // OnInsertImageRequest: y
    QString text;        // texts: face names, page texts, folders, paths, box texts
    bool operator==(const HostCall&) const = default;
};

class RecordingHost : public CDCBaseOutFrame {
    Q_OBJECT
public:
    explicit RecordingHost(QWidget* parent = nullptr);

    std::vector<HostCall> Calls() const { return m_calls; }
    std::vector<HostCall> Calls(const QString& op) const;
    void Clear() { m_calls.clear(); }
    // What SendMsg answers, per code (default 0); and what OnMessageBox answers (default IDOK).
    std::function<short(short code, long value)> sendMsgAnswer;
    long messageBoxAnswer = 1;

    short SendMsg(short code, long value) override;
    void SetSelectEditInframeWnd(CDCBaseInFrame* frame) override;
    void SetObjX(int x) override;
    void SetObjY(int y) override;
    void SetObjRectW(int width) override;
    void SetObjRectH(int height) override;
    void SetObjRectPellet(int granularity) override;
    void SetObjVisible(bool visible) override;
    void SetObjLocked(bool locked) override;
    void SetObjOutput(bool output) override;
    void SetObjTimes(int times) override;
    void SetObjControlTime(Obj_TimeControl& list) override;
    void SetObjTimeFmt(Time_Format format) override;
    void SetObjTimeShowFmt(Time_Show_Format format) override;
    void SetObjTextFlyDir(Text_Fly_Direction direction) override;
    void SetObjSpeed(unsigned int speed) override;
    void SetObjTextDir(Text_Line_Dir direction) override;
    void SetTextObjFontStyle(const char16_t* face) override;
    void SetTextObjCharW(long width) override;
    void SetTextObjCharH(long height) override;
    void SetTextObjCharSpace(long space) override;
    void SetTextObjLineSpace(long space) override;
    void SetTextObjColor(std::uint32_t color) override;
    void SetTextObjAlpha(unsigned int alpha) override;
    void SetTextObjEdgeRectColor(std::uint32_t color) override;
    void SetTextObjEdgeRectThickness(unsigned int thickness) override;
    void SetTextObjEdgeRectAlpha(unsigned int alpha) override;
    void SetTextObjBkgColor(std::uint32_t color) override;
    void SetTextObjBkgAlpha(unsigned int alpha) override;
    void SetTextObjTFormat(std::uint32_t format) override;
    void SetTextObjLeftPadding(int padding) override;
    void SetTextObjTopPadding(int padding) override;
    void SetTextObjBkWidth(int width) override;
    void SetTextObjBkHeight(int height) override;
    void SetTextObjAlignType(Text_Align_type align) override;
    void SetPageName(const char16_t* name) override;
    void SetPageTempleteName(const char16_t* name) override;
    void SetPageCreatorName(const char16_t* name) override;
    void SetPageScrResl(ScreenResolution resolution) override;
    void SetPageMaxWidth(std::uint32_t width) override;
    void SetPageMaxHeight(std::uint32_t height) override;
    void SetPageExplain(const char16_t* text) override;
    void SetSelectTreeviewNode(CgObjInfo& info) override;
    void DeleteSelectTreeviewNode(CgObjInfo& info) override;
    void SetVideoSolutionType(SCREEN_FORFAT format) override;
    void SetStartTime(std::int64_t time) override;
    void SetEndTime(std::int64_t time) override;
    void SetCgFilesPath(const QString& path) override;
    void SetMaterialPath(const QString& path) override;
    long OnMessageBox(const QString& caption, const QString& text, unsigned int type) override;
    long OnOpenFileRequest(const QString& path) override;
    long OnInsertImageRequest(const QString& path, int x, int y) override;

    // Runs for each call as it is noted, while its arguments are alive: a pointer argument
    // (SetSelectTreeviewNode's record, SendMsg's payload) is recorded as its address in `value` and
    // can be read here only.
    std::function<void(const HostCall&)> observer;

private:
    void Note(const QString& op, long long value = 0, int code = 0, int extra = 0, const QString& text = QString());
    std::vector<HostCall> m_calls;
};

}  // namespace panekit_testing
