#pragma once
// CCGPageSever: the page renderer of one render channel. It holds what is on air on the channel,
// back to front: the page list (the objects of one opened caption package) under the logo list
// (the operator's layers, created, changed, restacked and deleted by logo id), and composes them
// into one frame per video frame on its generation thread.
//
// Threads: every operation below is called on the render service's command thread (the editor's
// interface thread in preview), one at a time; only that thread changes the lists. The generation
// thread reads the lists and their objects once per frame under the page lock (GetPageLock), so
// nothing slow happens under it here: packages are loaded, content lists read and new logos built
// outside it, and only the swap into a list, or the change of an existing object, holds it.
//
// Results follow the render protocol: 0 done, 1 refused. Failures are logged once, here.
#include "Figmora/AnimationTimer.h"
#include "Figmora/CCgObject.h"
#include "Figmora/CgLayer.h"
#include "Figmora/CgLogoClasses.h"
#include "Figmora/ICgPackageLoader.h"
#include "Figmora/Logo_Ext_Param.h"
#include "Figmora/MosaicTable.h"
#include "Figmora/PriorityInheritingMutex.h"
#include "Figmora/wr_share_memory.h"

#include <QString>

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <span>
#include <stop_token>
#include <string>
#include <thread>
#include <vector>

class NewPageEvent;
namespace platform {
class Event;
}

// The time base of the generation thread: the real steady clock, or one a test steps.
class ICgFrameClock {
public:
    virtual ~ICgFrameClock() = default;
    virtual std::chrono::nanoseconds Now() const = 0;
    // Waits until Now() reaches deadline; false when stop was requested first.
    virtual bool WaitUntil(std::chrono::nanoseconds deadline, std::stop_token stop) = 0;
};

// One pixel blended over another by the compositor's integer rule (bytes B, G, R, A in a
// little-endian word): a transparent destination takes the source unless the source is all zero; a
// near-opaque source (alpha >= 253) replaces; over a near-opaque destination the colours mix by
// >> 8 and the alpha stays; else alphas combine as As + Ad - (As * Ad >> 8), limited to 256, the
// colours by exact division, and the alpha byte is one less.
std::uint32_t BlendCaptionPixel(std::uint32_t destination, std::uint32_t source) noexcept;

// Where run mode 1 shows frames: a window of the editor (the preview widget), or a test. Present
// runs on the generation thread and must only copy and queue: it never waits for the window.
class ICgPreviewSink {
public:
    virtual ~ICgPreviewSink() = default;
    // frame: frameWidth x frameHeight pixels, rows top-down; shown at (x, y) of the window's client
    // area, width x height (the page reduced by the view divisor).
    virtual void Present(const std::uint32_t* frame, int frameWidth, int frameHeight, int x, int y, int width,
                         int height) = 0;
    // Where the page lies on the window (x, y and the page reduced by the view divisor): the sink
    // frames it in white from the start, before any picture came, and shows it again. Called on
    // the renderer's owner thread whenever the page's place or size changes.
    virtual void SetPageFrame(int /*x*/, int /*y*/, int /*width*/, int /*height*/) {}
};

// The divisor by which the editor shows a page on a screen of that width: a full-size page (at
// least 1920 x 1080) by 3 on screens of 1600 pixels or more, else 4; a smaller page by 1 on screens
// of 1920 or more, else 2.
int GetPageViewDivisor(int pageWidth, int pageHeight, int screenWidth) noexcept;

// The arguments of a logo command that would make an existing object a logo of its own: what the
// editor's preview hands the renderer for an object of the page being edited.
struct CgLogoArguments {
    unsigned logoId = 0;
    int logoType = -1;  // -1: a class no logo type makes
    int visible = 0;
    figmora::CPoint position;
    int flyRange = 0;
    QString text;
    FontAtrribute attributes;
    Logo_Ext_Param ext;
};

class CCGPageSever : public CCgObject, public AnimationTimerDelegate {
public:
    using ObjectList = std::vector<std::unique_ptr<CCgObject>>;  // back to front
    // Run mode 1 hands each frame here (pixels, x, y, width, height, renderer).
    using PreviewOutput = std::function<void(const std::uint32_t*, int, int, long, long, CCGPageSever*)>;

    static constexpr int kMaxPageWidth = 1920;
    static constexpr int kMaxPageHeight = 1080;
    static constexpr int kFrameHeaderBytes = 16;
    static constexpr int kFrameBlockBytes = kFrameHeaderBytes + kMaxPageWidth * kMaxPageHeight * 4;  // 8,294,416
    static constexpr int kListBlockBytes = 2'097'152;

    CCGPageSever();
    ~CCGPageSever() override;

    // --- set-up ---
    // The measurer stands for the owner window's context: the service needs no window. A size
    // outside 1..1920 x 1..1080 is refused (0, logged) and the renderer stays as it was; else 1.
    using CCgObject::Init;
    int Init(std::shared_ptr<ICgTextMeasurer> measurer, int width, int height, PAGERUNMODE mode, CPoint origin,
             PreviewOutput previewOutput, float scale);
    // Stops the generation thread, empties both lists and sizes the page and its blank frame. A size
    // outside 1..1920 x 1..1080 comes from a client and would overflow the rendered-page block: it
    // is refused with a log line and the old size stays.
    void SetMaxPageSize(int width, int height) override;
    void Uninit() override;

    // One tick of an animation this renderer started: the first visible animation of the page list,
    // then of the logo list, with that timer id restarts its timer after its live time ran out (or
    // stops it at repeat 0), else prepares its next frame when its item is due. Runs on the thread
    // the timers belong to, which is the one that changes the lists (the command thread). The
    // animation's stepping state is read and changed under the page lock, as its Doit changes it
    // under that lock on the generation thread; the next frame is decoded after the lock is let go.
    void OnAnimationTimer(unsigned int timerId) override;

    void SetSharebufferName(const QString& baseName) { m_strFrameShareName = baseName; }
    int CreateSharebuffer();
    int DestroySharebuffer();
    void SetTimeCtrShareMemName(const QString& baseName) { m_strListShareName = baseName; }
    int CreateTimeCtrShareBuffer();
    int DestroyTimeCtrShareBuffer();
    // Reads the content list the client left in the content-list block: 1 on success; 0 with the
    // list unchanged when the set was never created (at once), when no filled block came within
    // the retries, or when the block is malformed (logged).
    int GetTimeCtrlShareData(Obj_TimeControl& list);
    void SetSmallLanTextReadOrd(int order) { m_eSmallLanReadOrder = order; }
    void SetBeUseGdi(int useGdi) { m_bUseGdi = useGdi; }
    void SetNewPageObsver(NewPageEvent* observer, int channel);
    int IsPreviewing() const { return m_bPreviewing; }

    // --- pages and logos ---
    // Loads the package outside the page lock and swaps it in; the mosaic table is zeroed first,
    // so a failed open leaves none of the previous page's areas. Returns 0 in every case, as the
    // render service's reply expects; a failure is logged and leaves the page empty.
    unsigned OpenCgFile(const QString& packagePath);
    // Why the last OpenCgFile left the page empty; empty after a successful open. The render
    // service logs it, since its reply cannot tell.
    const std::string& GetOpenError() const noexcept { return m_openError; }
    unsigned StopCgFile();
    unsigned StopCgScreen();
    unsigned UpdateCGLogo(unsigned logoId, int logoType, unsigned op, int visible, CPoint pos, int flyRange,
                          const QString& text, const FontAtrribute& attr, const Logo_Ext_Param* ext);
    // Makes a logo of an existing object (op 1 with the arguments DescribeCgLogo gives), the object
    // itself left alone; the logo gets copies of its content list and texts. (unsigned)-1 for a
    // null object; 0, nothing made (logged), for a class no logo type makes.
    unsigned UpdateCgLogo(const CCgObject* object);
    // The logo command that recreates object as a logo: id (its global id), type by class and
    // flags, visibility, place, the text (a clock's format with "#" and its display mode, a
    // picture's path), the text attributes or a rectangle's size and colour, and the extras.
    CgLogoArguments DescribeCgLogo(const CCgObject& object) const;
    unsigned ShowLogo(unsigned logoId, int visible);
    unsigned DeleteLogo(unsigned logoId);
    unsigned ClearLogo();
    // 1 one step to the front, 2 one step back, 3 to the front, 4 to the back; else 1.
    unsigned MoveLogo(unsigned logoId, int how);
    long GetCgClassType(const CCgObject* object) const;

    // --- for the generation side, the render service and tests ---
    figmora::PriorityInheritingMutex& GetPageLock() noexcept { return m_PageLock; }
    const ObjectList& LogoList() const noexcept { return m_LogoList; }  // command thread, or under the lock
    const ObjectList& PageList() const noexcept { return m_PageList; }
    const figmora::MosaicTable& GetMosaicTable() const noexcept { return m_MosaicTable; }
    int GetFrameBytes() const noexcept { return m_nFrameBytes; }
    bool IsThreadRunning() const noexcept { return m_bThreadRun.load() != 0; }
    bool IsGenerating() const noexcept { return m_bGenerate.load() != 0; }
    PAGERUNMODE GetRunMode() const noexcept { return m_eRunMode; }
    const CgDrawContext& OwnerContext() const noexcept { return m_ownerContext; }

    // Seams: the project document that opens packages, and the class names logos are made of.
    void SetPackageLoader(std::shared_ptr<ICgPackageLoader> loader) { m_loader = std::move(loader); }
    void SetLogoClassNames(const CgLogoClassNames& names) { m_classNames = names; }
    // Test hook: how often and how long GetTimeCtrlShareData waits for a filled block (300 x 10 ms).
    void SetListReadRetries(int retries, std::chrono::milliseconds pause);
    // Test hook: how often and how long a frame waits for a free rendered-page block (300 x 10 ms).
    void SetFrameWriteRetries(int retries, std::chrono::milliseconds pause);
    // Test hook: updates in place prepared on a copy outside the page lock (the default), or run
    // on the logo under the lock, for tests comparing the two.
    void SetUpdatesOffLock(bool offLock) { m_bUpdatesOffLock = offLock; }

    // --- paced frame output (generation thread) ---
    // The frame rate the thread paces by, frames per `den` seconds; 30000/1001 for a 720 x 480 page,
    // else 25, unless set. Call while no thread runs.
    void SetFrameRate(std::int64_t num, std::int64_t den);
    // The clock it paces on (the steady clock unless set). Call while no thread runs.
    void SetFrameClock(std::shared_ptr<ICgFrameClock> clock);
    // Composes one frame (two fields, one in run mode 1) and delivers it; 1 when composed, 0 when
    // the blank frame went out instead. Generation thread (tests call it with no thread running).
    int GeneratePage();
    // The same frame, except that run mode 1 hands the output the page size divided by the scale
    // given to Init rather than by the view divisor.
    int GeneratePageByUs();
    // Test hook: compose only what changed since a field was last composed (the default), or
    // redraw every field in full. Both give the same frames. Call while no thread runs.
    void SetChangedRegionComposition(bool changedOnly) { m_bChangedOnly = changedOnly; }
    // Frames whose deadline passed before the previous one was done: skipped, counted.
    std::int64_t GetLateFrames() const noexcept { return m_nLateFrames.load(); }
    // Frames that found no free rendered-page block within the retries.
    std::int64_t GetDroppedFrames() const noexcept { return m_nDroppedFrames.load(); }
    int GetFrameSeq() const noexcept { return m_nFrameSeq.load(); }
    // The index of the frame to be composed next: the thread sets it from the deadlines, so it
    // jumps over skipped frames and keeps rising across pauses; a frame composed moves it on by
    // one. Moving text is handed the field numbers that follow from it (two per frame, one per
    // frame in run mode 1), so it stays in time when frames are skipped.
    std::int64_t GetFrameIndex() const noexcept { return m_nFrameIndex.load(); }
    // The renderer's own Doit: clears the frame (opaque black in run mode 1).
    int Doit() override;

    // --- preview (run mode 1) ---
    // The library's output function for Init: hands the frame to the renderer's preview sink to
    // be shown at (x, y) in (width - 1) x (height - 1), inside the page's frame; 0 after a 1 ms
    // pause for a null frame, renderer or sink.
    static int DealPixData(const std::uint32_t* frame, int x, int y, long width, long height, CCGPageSever* renderer);
    // The window's sink (not owned; it outlives the generation thread); it is told the page's frame
    // at once. Set it while no thread runs.
    void SetPreviewSink(ICgPreviewSink* sink);
    // The editor's canvas changed size: a preview on show is stopped (Uninit), the page takes the
    // new size and view divisor (the page on air, if any, keeps going), and the sink is told the
    // new frame, which it shows at once. A size outside 1..1920 x 1..1080 is refused (logged).
    void OnScreenViewSizeChanged(int width, int height);
    // The screen width the view divisor follows; the Qt layer sets it from the screen (1920 unless
    // set). Takes effect at the next Init or SetMaxPageSize.
    void SetScreenWidth(int width) { m_nScreenWidth = width > 0 ? width : 1920; }
    int GetViewDivisor() const noexcept { return m_nViewDivisor; }

    // The mosaic table of the opened page; the render service copies it into its reply.
    figmora::MosaicTable m_MosaicTable;

protected:
    // Starts the generation thread (ending a running one first); EndThreads stops it after the
    // frame in progress, also while it waits for the run event, its deadline or a free block.
    virtual void StartThreads();
    virtual void EndThreads();
    void EnableGenerate();
    void DisableGenerate();
    // Composes one field into the frame in full: clears it first for field 0, then the page list,
    // then the logo list over it. 0 when the frame cannot be had. Used when changed-region
    // composition is off; the two give the same frames.
    virtual int GetVideoField();
    void OverlayObj(const ObjectList& list);
    // Tells a visible object, before its Doit, the number of the field being composed; moving text
    // takes it (the others ignore it).
    virtual void HandField(CCgObject& object, std::int64_t field);
    // Check hook of the changed-region composition: the layers of the field about to be composed,
    // back to front, their pixels valid during the call (generation thread, page lock held). A
    // benchmark composes them by the rule to check the frames.
    virtual void OnFieldLayers(int /*field*/, std::span<const figmora::CgLayer> /*layers*/) {}
    // Blends width x height pixels at rect into the frame, clipped to it; mode 2 composes only the
    // rows of the current field's parity. 0 for a null array or nothing inside the frame.
    int Overlay(const CRect& rect, const std::uint32_t* pixels, int mode);
    // Writes the frame into a free rendered-page block under a new sequence number (used up also
    // when no block frees up within the retries); 1 when written. A null frame is the blank one:
    // the block's page is zeroed (nothing for a page never sized).
    int WriteShareBuffer(const std::uint32_t* frame);

    std::atomic<int> m_nVideoField{0};  // the field being composed; generation thread

private:
    CCgObject* FindLogoObj(unsigned logoId, int& index) const;
    // UpdateCGLogo; a given content list is taken as it is in either run mode (no block is read).
    unsigned UpdateLogo(unsigned logoId, int logoType, unsigned op, int visible, CPoint pos, int flyRange,
                        const QString& text, const FontAtrribute& attr, const Logo_Ext_Param* ext,
                        const Obj_TimeControl* givenList);
    void PreDoAllObj(ObjectList& list);
    static void ReleaseObjList(ObjectList& list);
    std::unique_ptr<CCgObject> CreateLogoObject(int logoType) const;
    bool IsKind(const CCgObject& object, const std::string& className) const;
    // The renderer's own steps of a logo command, then the class's, then the first rendering.
    bool ApplyLogoSettings(CCgObject& object, const CgLogoRequest& request, const Obj_TimeControl* sharedList);
    // The class's step after the first rendering (a countdown starts counting).
    static void AfterLogoPreview(CCgObject& object, const CgLogoRequest& request);
    enum class StagedUpdate { Done, Refused, NotStaged };
    // An update in place applied to and rendered on a copy outside the page lock and handed to the
    // logo under it. NotStaged: the class has no copy, or the logo changed on air each time a
    // copy was prepared; the caller then updates the logo under the lock. Refused: the update's
    // settings were refused and the logo is untouched.
    StagedUpdate UpdateLogoStaged(CCgObject& live, const CgLogoRequest& request, const Obj_TimeControl* sharedList);
    static bool ValidPageSize(int width, int height);
    // The page's size, view divisor and frame bytes for a valid size; a preview's blank frame of
    // another size is let go.
    void ResizePage(int width, int height);
    // Tells the preview sink where the page lies (run mode 1 only).
    void NotifyPageFrame();
    void Run(std::stop_token stop);
    int GenerateFrame(bool byScale);
    // Composes one field through the changed-region composer; 0 when the frame cannot be had.
    int ComposeChangedField();
    // A moving text made for this renderer: one picture per frame in run mode 1, and the field it
    // starts at, before its threads start.
    void PrepareMovingText(CCgObject& object) const;
    std::int64_t NextFieldNumber() const noexcept;
    void CountLateFrames(std::int64_t late);

    // Set-up, command thread only.
    CgDrawContext m_ownerContext;
    PAGERUNMODE m_eRunMode = PAGERUNMODE_SHAREMEMORY;
    PreviewOutput m_pfnPreviewOutput;
    float m_fScale = 1.0f;
    int m_eSmallLanReadOrder = 0;
    int m_bUseGdi = 0;
    int m_nPreviewSleep = 10;
    int m_nViewDivisor = 1;
    int m_nScreenWidth = 1920;
    ICgPreviewSink* m_previewSink = nullptr;  // not owned; outlives the generation thread
    int m_bPreviewing = 0;
    std::shared_ptr<ICgPackageLoader> m_loader;
    std::string m_openError;  // command thread only
    CgLogoClassNames m_classNames;
    bool m_bUpdatesOffLock = true;  // command thread
    int m_nListReadRetries = 300;
    std::chrono::milliseconds m_listReadPause{10};

    // The lists: changed on the command thread under m_PageLock, read by the generation thread
    // under it and by the command thread without it. The command thread runs at normal priority:
    // preempted by the machine's other work while it holds the lock, it would keep the real-time
    // generation thread waiting for its next scheduler slice, so it inherits that thread's
    // priority meanwhile.
    ObjectList m_LogoList;
    ObjectList m_PageList;
    figmora::PriorityInheritingMutex m_PageLock;

    wr_share_memory m_FrameShare;
    QString m_strFrameShareName;
    wr_share_memory m_ListShare;
    QString m_strListShareName;
    int m_bListShareCreated = 0;
    int m_bFrameShareCreated = 0;
    std::atomic<int> m_nFrameSeq{0};
    std::vector<std::uint32_t> m_BlankFrame;  // preview only, made when a frame first cannot be composed
    int m_nFrameBytes = 0;
    NewPageEvent* m_pNewPageObserver = nullptr;
    int m_nChannel = -1;

    struct RunGate;
    std::unique_ptr<RunGate> m_hRunEvent;  // manual reset, made signalled; waits watch the stop token
    std::atomic<int> m_bGenerate{0};
    std::atomic<int> m_bThreadRun{0};
    std::int64_t m_rateNum = 25;
    std::int64_t m_rateDen = 1;
    bool m_rateSet = false;
    std::shared_ptr<ICgFrameClock> m_frameClock;
    int m_nFrameWriteRetries = 300;
    std::chrono::milliseconds m_frameWritePause{10};
    std::atomic<std::int64_t> m_nLateFrames{0};
    std::atomic<std::int64_t> m_nDroppedFrames{0};
    std::int64_t m_droppedAtLastSummary = 0;         // generation thread only
    std::atomic<std::int64_t> m_nFrameIndex{0};
    std::int64_t m_lateAtLastSummary = 0;            // generation thread only
    std::chrono::nanoseconds m_lastSummary{0};       // generation thread only
    std::stop_token m_stop;                          // the running thread's; generation thread only
    bool m_bChangedOnly = true;
    std::int64_t m_nHandedField = 0;                 // generation thread only
    struct Composition;
    std::unique_ptr<Composition> m_composition;      // generation thread only
    // The rendered-page block holds the frame written last, so the next needs only its changed
    // rows; cleared when the set is made anew or another frame (the blank one) went in.
    std::atomic<bool> m_bBlockHoldsFrame{false};
    const void* m_pLastBlockView = nullptr;          // generation thread only
    std::jthread m_thread;  // last member: stopped and joined first
};
