#include "Figmora/CCgAnimation.h"

#include "Figmora/CaptionScheduling.h"
#include "Figmora/PictureFile.h"

#include <QFileInfo>

#include <log4cplus/logger.h>
#include <log4cplus/loggingmacros.h>

#include <cstring>
#include <utility>

FIGMORA_IMPLEMENT_DYNCREATE(CCgAnimation, CCgImage)

namespace {

log4cplus::Logger& AnimationLog()
{
    static log4cplus::Logger logger = log4cplus::Logger::getInstance(LOG4CPLUS_TEXT("caption.objects.picture"));
    return logger;
}

std::atomic<unsigned int> g_nextTimerId{1};

// A file's identity for the failed-frame memory: a frame replaced on disk is tried again.
std::pair<qint64, qint64> FileStamp(const QString& path)
{
    const QFileInfo info(path);
    return {info.size(), info.lastModified().toMSecsSinceEpoch()};
}

}  // namespace

CCgAnimation::CCgAnimation() : m_nTimerID(g_nextTimerId++) {}

CCgAnimation::~CCgAnimation()
{
    m_timer.reset();  // no tick may reach an object being destroyed
    StopFrameWorker();  // nor a decode write into one
}

int CCgAnimation::SetFirstFileNameLocked(const QString& path)
{
    m_strFirstFile = path;
    m_strImagePath = path;
    m_frames = figmora::SplitFramePath(path);
    if (!m_frames)
        return 0;
    m_nCurrent = m_frames->first;
    return 1;
}

int CCgAnimation::SetFirstFileName(const QString& path)
{
    std::lock_guard lock(m_lock);
    return SetFirstFileNameLocked(path);
}

int CCgAnimation::GetCurrentName(QString& path)
{
    std::lock_guard lock(m_lock);
    if (!m_frames)
        return 0;
    const QString name = figmora::FrameFileName(*m_frames, m_nCurrent);
    if (!QFileInfo(name).isFile())
        return 0;
    path = name;
    return 1;
}

int CCgAnimation::GetNextFileNameLocked(QString& path)
{
    if (!m_frames)
        return 0;
    ++m_nCurrent;
    QString name = figmora::FrameFileName(*m_frames, m_nCurrent);
    if (!QFileInfo(name).isFile()) {
        m_nCurrent = m_frames->first;
        name = figmora::FrameFileName(*m_frames, m_nCurrent);
        if (!QFileInfo(name).isFile())
            return 0;
    }
    path = name;
    return 1;
}

int CCgAnimation::GetNextFileName(QString& path)
{
    std::lock_guard lock(m_lock);
    return GetNextFileNameLocked(path);
}

QImage CCgAnimation::DecodeFrame(const QString& path, int width, int height, std::int64_t maxPixels, QImage recycle)
{
    const auto stamp = FileStamp(path);
    {
        std::lock_guard lock(m_lock);
        if (auto it = m_badFrames.find(path); it != m_badFrames.end() && it->second == stamp)
            return {};  // logged when it first failed; a frame every 40 ms would flood the log
    }
    QString reason;
    QImage frame;
    if (m_decoder) {
        frame = m_decoder(path, width, height, reason);
    } else {
        const QImage picture = figmora::DecodePictureFile(path, figmora::GetPictureType(path), reason, maxPixels,
                                                          std::move(recycle));
        frame = figmora::FitPicture(picture, width, height);
    }
    if (frame.isNull()) {
        {
            std::lock_guard lock(m_lock);
            if (m_badFrames.size() < 4096)
                m_badFrames[path] = stamp;
        }
        ++m_failedFrames;
        LOG4CPLUS_WARN(AnimationLog(), "[animation " << m_nGlobalID << "] frame " << path.toStdString()
                                                     << " not shown (not tried again until it changes): "
                                                     << reason.toStdString());
    }
    return frame;
}

int CCgAnimation::LoadCurrentAnimationFile()
{
    QString path;
    {
        std::lock_guard lock(m_lock);
        if (m_bSequence) {
            if (!m_frames || !QFileInfo(figmora::FrameFileName(*m_frames, m_nCurrent)).isFile())
                return 0;
            path = figmora::FrameFileName(*m_frames, m_nCurrent);
        } else {
            if (m_bSingleShown)
                return 1;
            path = m_strImagePath;
        }
    }
    QImage frame = DecodeFrame(path, m_nWidth, m_nHeight, MaxPicturePixels());
    std::array<QImage, kReadAhead> dropped;  // before the lock, so they are freed after it
    std::lock_guard lock(m_lock);
    m_bSingleShown = !m_bSequence;
    m_bLoaded = 1;
    if (frame.isNull())
        return 0;
    DropAheadLocked(dropped);
    m_ahead[0] = std::move(frame);
    m_nAhead = 1;
    return 1;
}

int CCgAnimation::LoadNextAnimationFile()
{
    return LoadNextFrame(QImage());
}

bool CCgAnimation::TakeNextPathLocked(QString& path)
{
    if (m_bSequence)
        return GetNextFileNameLocked(path) != 0;
    if (m_bSingleShown)
        return false;  // a single picture is drawn once
    path = m_strImagePath;
    m_bSingleShown = 1;
    return true;
}

int CCgAnimation::LoadNextFrame(QImage recycle)
{
    QString path;
    std::uint64_t generation = 0;
    {
        std::lock_guard lock(m_lock);
        generation = m_generation;
        if (!TakeNextPathLocked(path))
            return m_bSequence ? 0 : 1;
    }
    QImage frame = DecodeFrame(path, m_nWidth, m_nHeight, MaxPicturePixels(), std::move(recycle));
    std::array<QImage, kReadAhead> dropped;  // declared before the lock, so they are freed after it
    std::lock_guard lock(m_lock);
    if (generation != m_generation)
        return 0;  // a new item arrived while decoding: this frame belongs to the old one
    if (frame.isNull())
        return 0;  // the frame before stays: better a held frame than a blank one on air
    DropAheadLocked(dropped);
    m_ahead[0] = std::move(frame);
    m_nAhead = 1;
    return 1;
}

void CCgAnimation::DropAheadLocked(std::array<QImage, kReadAhead>& out)
{
    for (int i = 0; i < m_nAhead; ++i)
        out[std::size_t(i)] = std::exchange(m_ahead[std::size_t(i)], QImage());
    m_nAhead = 0;
}

bool CCgAnimation::WorkerIdleLocked() const
{
    return !m_bDecoding && (!m_bFrameWanted || m_nAhead >= kReadAhead);
}

int CCgAnimation::MakeNextAnimationPic()
{
    QImage retired;  // freed after the lock: giving back a frame's pages is no work for under it
    std::array<QImage, kReadAhead> dropped;
    {
        std::lock_guard lock(m_lock);
        if (!m_bTimerActive)
            return 0;
        if (m_bNewSequence) {
            if (m_bSequence && m_frames)
                m_nCurrent = m_frames->first - 1;  // the next frame drawn is the first
            m_bSingleShown = 0;
            m_bNewSequence = 0;
            // Nothing of the new item is drawn yet: the frame on air stays until its first frame
            // is, rather than a blank tick at every item (and at every start of the logo). The
            // worker puts that frame on air as soon as it has it; it stays for the next tick too.
            DropAheadLocked(dropped);
            m_bPublishOnDecode = 1;
        } else if (m_nAhead > 0) {
            // Publish the oldest frame the worker prepared; the generation thread copies it when
            // it asks.
            retired = std::exchange(m_published, std::exchange(m_ahead[0], QImage()));
            for (int i = 1; i < m_nAhead; ++i)
                m_ahead[std::size_t(i - 1)] = std::exchange(m_ahead[std::size_t(i)], QImage());
            --m_nAhead;
            m_bCopyReady = 1;
        } else if (m_bDecoding || m_bFrameWanted) {
            // The frame to publish is still decoding: the one on air stays, and the late frame
            // goes on air at the next tick (none is skipped).
            ++m_heldTicks;
            m_bFrameValid = 1;
            return 1;
        }
        // Otherwise nothing was decoded (a frame that failed, a single picture shown): the frame
        // on air stays, and the worker tries the next file.
        //
        // The frame just taken off air is decoded into when nobody reads it any more: a frame's
        // fresh 8 MB faulted in on every tick cost more than its copy.
        // A frame the generation thread still reads is given over by it when it takes the next.
        if (!retired.isNull() && retired.constBits() != m_published.constBits() &&
            retired.constBits() != m_onAir.constBits() && m_spare.isNull())
            std::swap(m_spare, retired);
        RequestNextFrameLocked();
    }
    m_bFrameValid = 1;
    return 1;
}

void CCgAnimation::RequestNextFrameLocked()
{
    // The size is read here, on the thread that changes it: the worker decodes to this one.
    m_nJobWidth = int(m_nWidth);
    m_nJobHeight = int(m_nHeight);
    m_nJobMaxPixels = MaxPicturePixels();
    m_bFrameWanted = 1;
    if (!m_worker.joinable())
        StartFrameWorker();
    m_workerWake.notify_one();
}

void CCgAnimation::StartFrameWorker()
{
    try {
        m_worker = std::jthread([this](std::stop_token stop) { RunFrameWorker(stop); });
    } catch (const std::system_error& e) {
        // No thread: the frame stays on air (each tick is counted as held) until one can start.
        LOG4CPLUS_ERROR(AnimationLog(), "[animation " << m_nGlobalID << "] no frame worker: " << e.what());
    }
}

void CCgAnimation::StopFrameWorker()
{
    if (!m_worker.joinable())
        return;
    {
        std::lock_guard lock(m_lock);
        m_worker.request_stop();
    }
    m_workerWake.notify_all();
    m_worker.join();
    m_worker = std::jthread();
    std::lock_guard lock(m_lock);
    m_bFrameWanted = 0;
    m_bDecoding = 0;
    m_workerIdle.notify_all();
}

void CCgAnimation::RunFrameWorker(std::stop_token stop)
{
    figmora::RequestCaptionRealTime(figmora::kAnimationDecodePriority, "animation decode");
    std::unique_lock lock(m_lock);
    while (m_workerWake.wait(lock, stop, [this] { return m_bFrameWanted && m_nAhead < kReadAhead; })) {
        QString path;
        if (!TakeNextPathLocked(path)) {
            m_bFrameWanted = 0;  // nothing to decode until a tick asks again
            m_workerIdle.notify_all();
            continue;
        }
        m_bDecoding = 1;
        const std::uint64_t generation = m_generation;
        const int width = m_nJobWidth;
        const int height = m_nJobHeight;
        const std::int64_t maxPixels = m_nJobMaxPixels;
        QImage recycle = std::exchange(m_spare, QImage());
        lock.unlock();
        QImage frame = DecodeFrame(path, width, height, maxPixels, std::move(recycle));
        lock.lock();
        m_bDecoding = 0;
        QImage retired;  // what leaves the animation here; its pages are given back outside the lock
        if (generation != m_generation) {
            retired = std::move(frame);  // a frame of an item replaced meanwhile is not shown
        } else if (frame.isNull()) {
            // The frame before stays on air (better a held frame than a blank one); the next file
            // is tried at the next tick, so one broken file costs one tick, as the ticks pace it.
            m_bFrameWanted = 0;
        } else {
            m_ahead[std::size_t(m_nAhead++)] = std::move(frame);
            if (m_bPublishOnDecode) {
                // A new item's first frame goes on air at once (and again at the next tick).
                retired = std::exchange(m_published, m_ahead[0]);
                m_bCopyReady = 1;
                m_bPublishOnDecode = 0;
            }
        }
        if (m_spare.isNull() && !retired.isNull() && retired.constBits() != m_published.constBits() &&
            retired.constBits() != m_onAir.constBits())
            std::swap(m_spare, retired);
        m_workerIdle.notify_all();
        if (!retired.isNull()) {
            lock.unlock();
            retired = QImage();
            lock.lock();
        }
    }
}

bool CCgAnimation::WaitForReadAhead(std::chrono::milliseconds timeout)
{
    std::unique_lock lock(m_lock);
    return m_workerIdle.wait_for(lock, timeout, [this] { return WorkerIdleLocked(); });
}

std::uint32_t* CCgAnimation::GetDibMapData()
{
    QImage released;  // the frame before: given back after the lock when nobody else wants it
    {
        std::lock_guard lock(m_lock);
        if (!m_bCopyReady)
            return m_bOnAirLent ? const_cast<std::uint32_t*>(reinterpret_cast<const std::uint32_t*>(m_onAir.constBits()))
                                : m_pDibMap.get();
        // The published frame is handed out as it is (nobody writes a published frame); the one
        // handed out before is the worker's to decode into from now on, unless it is still
        // published (a new item's first frame stays for a tick).
        released = std::exchange(m_onAir, m_published);
        m_bCopyReady = 0;
        if (m_spare.isNull() && !released.isNull() && released.constBits() != m_onAir.constBits())
            std::swap(m_spare, released);
    }
    m_bOnAirLent = 0;
    const QImage& frame = m_onAir;  // only this thread replaces it, under the lock
    const std::int64_t pixels = std::int64_t(m_nWidth) * std::int64_t(m_nHeight);
    if (m_nWidth <= 0 || m_nHeight <= 0)
        return m_pDibMap.get();
    const bool whole = frame.width() == m_nWidth && frame.height() == m_nHeight &&
                       frame.format() == QImage::Format_ARGB32 && frame.bytesPerLine() == qsizetype(m_nWidth) * 4;
    if (whole) {
        // No copy: the compositor reads the frame itself. The pixel array is only what says the
        // object's pixels are whole (HasWholeDibMap): made once and never written here, so its
        // pages are never touched.
        if (!m_pDibMap || std::int64_t(m_nDibMapSize) < pixels) {
            m_pDibMap.reset(new (std::nothrow) std::uint32_t[std::size_t(pixels)]);
            m_nDibMapSize = m_pDibMap ? int(pixels) : 0;
            if (!m_pDibMap)
                return nullptr;
        }
        m_bDibMapReady = 1;
        m_bOnAirLent = 1;
        return const_cast<std::uint32_t*>(reinterpret_cast<const std::uint32_t*>(frame.constBits()));
    }
    // A frame of another size (an item of another size, before the object follows it): copied,
    // the rest left clear.
    if (!m_pDibMap || std::int64_t(m_nDibMapSize) < pixels) {
        if (!AllocateDibMapData())
            return nullptr;
    }
    const int rows = std::min(m_nHeight, frame.height());
    const int columns = std::min(m_nWidth, frame.width());
    std::memset(m_pDibMap.get(), 0, std::size_t(pixels) * 4);
    for (int y = 0; y < rows; ++y)
        std::memcpy(m_pDibMap.get() + std::size_t(y) * std::size_t(m_nWidth), frame.constScanLine(y),
                    std::size_t(columns) * 4);
    m_bDibMapReady = 1;
    return m_pDibMap.get();
}

int CCgAnimation::Init(const CgDrawContext* dc, long x, long y, const QString& firstFile, AnimationTimerDelegate* delegate)
{
    if (!CCgImage::Init(dc, x, y, firstFile))
        return 0;
    {
        std::lock_guard lock(m_lock);
        m_bSequence = SetFirstFileNameLocked(firstFile) ? 1 : 0;
        m_bSingleShown = 0;
        m_bNewSequence = 0;
        ++m_generation;
        m_badFrames.clear();
    }
    if (!delegate)
        return 1;
    if (!LoadCurrentAnimationFile())
        return 0;
    SetTimerDelegate(delegate);
    return 1;
}

void CCgAnimation::SetTimerDelegate(AnimationTimerDelegate* delegate)
{
    if (!delegate)
        return;
    {
        std::lock_guard lock(m_lock);
        m_bTimerActive = 1;
    }
    m_delegate = delegate->GetLink();
    m_bLiveTimeOver = 0;
    if (!m_timer)
        m_timer = m_timerFactory ? m_timerFactory() : figmora::MakeQtAnimationTimer();
    m_timer->Stop();
    m_timer->Start(kFrameInterval, [this] { OnTimerTick(); });
}

void CCgAnimation::OnTimerTick()
{
    const auto link = m_delegate.lock();
    AnimationTimerDelegate* target = link ? link->target.load() : nullptr;
    if (!target) {
        // Its renderer is gone: nobody may receive this animation's ticks any more.
        if (m_timer)
            m_timer->Stop();
        return;
    }
    target->OnAnimationTimer(m_nTimerID);
}

void CCgAnimation::RestartTimer()
{
    if (!m_timer)
        return;
    m_timer->Stop();
    if (m_nRepeat != 0) {
        m_timer->Start(kFrameInterval, [this] { OnTimerTick(); });
        m_bLiveTimeOver = 0;
    }
}

QString CCgAnimation::GetFirstFile() const
{
    std::lock_guard lock(m_lock);
    return m_strFirstFile;
}

long CCgAnimation::GetAnimaSize() const
{
    std::lock_guard lock(m_lock);
    return m_frames ? m_frames->digits : 0;
}

void CCgAnimation::RestCurrentIndex()
{
    std::lock_guard lock(m_lock);
    if (m_frames)
        m_nCurrent = m_frames->first;
}

int CCgAnimation::ResetFileIndex()
{
    std::lock_guard lock(m_lock);
    return SetFirstFileNameLocked(m_strFirstFile);
}

void CCgAnimation::OnNewItemContent(const QString& path)
{
    {
        std::lock_guard lock(m_lock);
        m_bSequence = 1;
        if (!SetFirstFileNameLocked(path)) {
            m_strImagePath = path;
            m_bSequence = 0;
        }
        m_bNewSequence = 1;
        m_bSingleShown = 0;
        ++m_generation;
        m_badFrames.clear();  // the generation thread changes items; the timer thread decodes
    }
    m_bLoaded = 0;
    // The frame on air stays valid: it shows until the new item's first frame is published.
}

int CCgAnimation::Doit()
{
    if ((m_bNeedContent && m_TimeControl.GetCount() == 0) || m_nRepeat == 0)
        return 0;
    bool firstRun = false;
    if (m_bRunningTime) {
        if (TimeBeToStop()) {
            m_bVisible = 0;
            m_bRunningTime = 0;
            return 0;
        }
    } else {
        if (!TimeBeToStart()) {
            if (TimeBeToStop())
                m_bVisible = 0;
            return 0;
        }
        m_bRunningTime = 1;
        firstRun = true;
    }
    if (!IsTimeToGotoItem())
        return 0;
    m_bLiveTimeOver = 0;
    if (BeToGoNextItemByLiveTime(firstRun ? 1 : 0))
        GetNextItemByLiveTime(0);
    return !m_bLiveTimeOver && m_nRepeat != 0 && m_bFrameValid ? 1 : 0;
}

void CCgAnimation::Uninit()
{
    // The worker is not joined here: an update of the logo calls this under the page lock, which
    // the generation thread waits for, and a decode in hand lasts most of a tick. What it decodes
    // meanwhile belongs to the old sequence and is dropped; it waits for the next tick's request,
    // and the destructor ends it.
    std::array<QImage, kReadAhead> dropped;
    QImage published;
    QImage onAir;
    QImage spare;
    {
        std::lock_guard lock(m_lock);
        m_bTimerActive = 0;
        m_bCopyReady = 0;
        m_bPublishOnDecode = 0;
        m_bFrameWanted = 0;
        ++m_generation;
        DropAheadLocked(dropped);
        published = std::exchange(m_published, QImage());
        onAir = std::exchange(m_onAir, QImage());
        m_bOnAirLent = 0;  // no composition runs while an object is taken off a page or updated
        spare = std::exchange(m_spare, QImage());
        m_workerIdle.notify_all();
    }
    m_bFrameValid = 0;
    m_bLoaded = 0;
    if (m_timer)
        m_timer->Stop();
    CCgImage::Uninit();
}
