#pragma once
// CCgAnimation: a picture object that shows a numbered sequence of frame files (run0001.tga,
// run0002.tga, ...) one frame per timer tick (40 ms), or a single picture when its item has no
// frame number. The ticks go to the renderer that started the timer (AnimationTimer.h), which
// then calls MakeNextAnimationPic; each tick publishes the frame prepared since the tick before and
// asks for the next.
//
// Threads: the timer thread (the render service's command thread, which also sets items and
// calls Init and Uninit) ticks; the animation's own frame worker decodes the next frame between
// two ticks (SCHED_FIFO kAnimationDecodePriority where the process may), so a tick only swaps
// frames and the command thread never spends a decode on it. A tick that finds the frame it asked
// for still decoding keeps the frame on air (counted, GetHeldTickCount) and publishes the late
// frame at the next tick: no frame is skipped, and nothing is decoded further ahead than
// kReadAhead frames after the frame published. The generation thread reads frames with
// GetDibMapData (the frame's own pixels, no copy) and Doit. A frame is decoded outside the
// animation's lock; under it only the finished frame is swapped in, so the generation thread never
// waits for a decode. m_lock (which lends a waiting generation thread's priority to its holder)
// guards the sequence state and the frames (members marked below).
#include "Figmora/AnimationTimer.h"
#include "Figmora/CCgImage.h"
#include "Figmora/FrameSequence.h"
#include "Figmora/PriorityInheritingMutex.h"

#include <QImage>
#include <QString>

#include <array>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <stop_token>
#include <thread>

class CCgAnimation : public CCgImage {
    FIGMORA_DECLARE_DYNCREATE(CCgAnimation)

public:
    static constexpr std::chrono::milliseconds kFrameInterval{40};
    // Frames decoded ahead of the one published: a frame that takes longer than a tick to decode
    // (a busy machine) is then made up by the next, at the cost of one frame's memory.
    static constexpr int kReadAhead = 2;

    CCgAnimation();
    ~CCgAnimation() override;  // stops the timer, ends the frame worker

    using CCgImage::Init;
    // CCgImage::Init on the first file, then the file's sequence (a single picture when it has no
    // frame number). With a delegate it also draws the current frame and starts the timer. 0 when
    // the picture cannot be prepared or the current frame cannot be decoded.
    int Init(const CgDrawContext* dc, long x, long y, const QString& firstFile, AnimationTimerDelegate* delegate);

    // Parses a frame path; 1 only for a TGA or PNG file whose name ends in a frame number (the
    // first and current number become that number).
    int SetFirstFileName(const QString& path);
    // The current frame's path; 0 when the sequence has no numbered frames or the file is missing.
    int GetCurrentName(QString& path);
    // Raises the current number and gives its path; a missing file starts the sequence over at
    // the first frame; 0 when that is missing too.
    int GetNextFileName(QString& path);
    // Decode on the calling thread (Init and an opened page's first frame).
    int LoadCurrentAnimationFile();
    int LoadNextAnimationFile();
    // One tick: publishes the frame prepared since the tick before and asks the frame worker for
    // the next one; never waits for a decode (a frame still decoding holds the frame on air for
    // this tick). 0 while the timer is not active.
    int MakeNextAnimationPic();
    // The frame last published: its own pixels, valid until the next call (the frame is not
    // decoded into while the caller may read it); copied into the object's pixel array only when
    // its size is not the object's.
    std::uint32_t* GetDibMapData() override;

    // Keeps `delegate` (not owned) as the receiver of this animation's ticks and (re)starts the
    // timer on the calling thread; null is ignored.
    void SetTimerDelegate(AnimationTimerDelegate* delegate);
    // While the repeat count is not 0 restarts the timer, else stops it.
    void RestartTimer();
    unsigned int GetTimerID() const noexcept { return m_nTimerID; }

    QString GetFirstFile() const;
    long GetAnimaSize() const;
    void RestCurrentIndex();
    int ResetFileIndex();

    int Doit() override;
    void Uninit() override;
    void OnNewItemContent(const QString& path) override;

    // Test seams: the timer made by SetTimerDelegate (a QTimer unless set), and the frame decoder
    // (read the file and fit it to width x height; null with a reason when it cannot).
    void SetTimerFactory(figmora::AnimationTimerFactory factory) { m_timerFactory = std::move(factory); }
    using FrameDecoder = std::function<QImage(const QString& path, int width, int height, QString& reason)>;
    void SetFrameDecoder(FrameDecoder decoder) { m_decoder = std::move(decoder); }
    // Frames that failed to decode since the sequence was set (each logged once).
    int GetFailedFrameCount() const noexcept { return m_failedFrames.load(); }
    // Ticks that found the frame they should publish still decoding (the frame on air stayed).
    std::int64_t GetHeldTickCount() const noexcept { return m_heldTicks.load(); }
    // Waits until the frame worker has decoded the frames it may decode ahead (or found none to
    // decode), for a caller that steps the timer by hand; false when it still had work after
    // `timeout`.
    bool WaitForReadAhead(std::chrono::milliseconds timeout = std::chrono::minutes(1));

private:
    int SetFirstFileNameLocked(const QString& path);
    int GetNextFileNameLocked(QString& path);
    // Decodes a frame outside the lock; null for a failed one, which is logged the first time and
    // not decoded again while the file stays the same.
    QImage DecodeFrame(const QString& path, int width, int height, std::int64_t maxPixels, QImage recycle = {});
    // LoadNextAnimationFile, decoding into `recycle` where the decoder can (DecodePictureFile).
    int LoadNextFrame(QImage recycle);
    // The path of the frame after the one prepared (the single picture once); false when there is
    // none to decode.
    bool TakeNextPathLocked(QString& path);
    // The decoded frames not yet published, emptied into `out` (to be freed outside the lock).
    void DropAheadLocked(std::array<QImage, kReadAhead>& out);
    bool WorkerIdleLocked() const;
    void OnTimerTick();
    // Asks the worker for the next frame (starting it when it does not run).
    void RequestNextFrameLocked();
    void StartFrameWorker();
    void StopFrameWorker();
    void RunFrameWorker(std::stop_token stop);

    const unsigned int m_nTimerID;
    mutable figmora::PriorityInheritingMutex m_lock;
    // --- guarded by m_lock ---
    std::optional<figmora::FramePath> m_frames;  // the numbered sequence, when there is one
    long m_nCurrent = -1;
    int m_bSequence = 1;           // 1 numbered frames, 0 a single picture
    int m_bNewSequence = 0;        // an item was set: the next frame is its first
    int m_bSingleShown = 0;        // single mode: the picture was prepared
    QString m_strFirstFile;
    std::uint64_t m_generation = 0;  // changes with every new sequence
    std::array<QImage, kReadAhead> m_ahead;  // decoded frames not yet published, in order
    int m_nAhead = 0;
    QImage m_published;            // what GetDibMapData hands out next
    QImage m_onAir;                // what GetDibMapData handed out last (only it replaces it)
    int m_bCopyReady = 0;          // m_published is newer than m_onAir
    int m_bTimerActive = 0;
    int m_bPublishOnDecode = 0;    // the next frame decoded is a new item's first: on air at once
    int m_bFrameWanted = 0;        // the worker is to fill m_ahead (until a frame fails)
    int m_bDecoding = 0;           // the worker decodes a frame now
    int m_nJobWidth = 0;           // the size the frames are fitted to, set by the ticking thread
    int m_nJobHeight = 0;
    std::int64_t m_nJobMaxPixels = 0;
    QImage m_spare;                // a frame taken off air, decoded into when nobody holds it
    std::map<QString, std::pair<qint64, qint64>> m_badFrames;  // path -> (size, modification ms)
    std::condition_variable_any m_workerWake;  // m_bFrameWanted set, or the worker is to stop
    std::condition_variable_any m_workerIdle;  // the worker finished what it was asked
    // --- timer thread only ---
    std::unique_ptr<figmora::ICgAnimationTimer> m_timer;
    std::weak_ptr<AnimationTimerDelegate::Link> m_delegate;
    figmora::AnimationTimerFactory m_timerFactory;
    FrameDecoder m_decoder;
    std::atomic<int> m_failedFrames{0};
    std::atomic<int> m_bFrameValid{0};
    std::atomic<std::int64_t> m_heldTicks{0};
    // --- generation thread (and Uninit, which no composition overlaps) ---
    int m_bOnAirLent = 0;  // GetDibMapData hands out m_onAir's pixels (else the pixel array)
    std::jthread m_worker;  // the frame worker; started by the first request, ended by the destructor
};
