#pragma once
// The media graph as the preview player drives it: open a file, run, pause, stop, seek, read the
// position, and hand every decoded sample to a callback. CDecoderGraph is the real one (over the
// media graph's decoder, with the sound played through Qt Multimedia); tests stand a scripted one in
// its place.
//
// Threads: every operation is called on the player's thread; the callbacks run on the graph's own.
#include "Reelwick/MediaPreviewTypes.h"
#include "Showpipe/MediaFileInfo.h"

#include <QString>

#include <cstdint>
#include <memory>

class IPreviewGraph {
public:
    virtual ~IPreviewGraph() = default;

    virtual bool Initial() = 0;
    virtual bool Uninitial() = 0;
    virtual void SetGraphWorkMode(unsigned mode) = 0;
    virtual void SetIfTransformFrameRate(int transform) = 0;
    virtual bool OpenFile(const QString& path) = 0;
    virtual bool CloseFile() = 0;
    virtual bool GetFileInformation(tagMEDIAFILEINFO* info) = 0;

    virtual bool Run() = 0;
    virtual bool Pause() = 0;
    virtual bool Stop() = 0;
    virtual bool Seek(const MediaTimeCode* start, const MediaTimeCode* stop) = 0;
    virtual bool SeekForward(const MediaTimeCode* position) = 0;
    virtual bool Peek(MediaTimeCode* start, MediaTimeCode* stop) = 0;
    virtual bool GetOpenStatus() = 0;
    virtual bool GetState(unsigned& state) = 0;
    virtual bool SetPlaybackRate(double rate) = 0;
    virtual bool GetPlayTimePosition(std::int64_t& hns) = 0;
    virtual bool SetAudioVolumn(unsigned volume) = 0;

    // Null removes the callback. The third value is 0.
    virtual void SetVideoCallBack(void* user, MediaSampleCallBack callback, unsigned flags) = 0;
    virtual void SetAudioCallBack(void* user, MediaSampleCallBack callback, unsigned flags) = 0;
    // 1: no more samples go to the callbacks. Reset by the next open.
    virtual void SetIfStopRenderSample(int stop) = 0;
    // Nonzero while a sample is inside the callback.
    virtual void GetIfRenderingVideoSample(int& rendering) = 0;
    virtual void GetIfRenderingAudioSample(int& rendering) = 0;
};

// The real graph: CMediaDecoder pictures (YCbCr 4:2:2, paced at the file's rate) and sound (48 kHz
// stereo) to the callbacks, the sound also to the machine's audio output when it has one (else the
// preview plays silently, with one log line). Create it on the player's (GUI) thread.
std::unique_ptr<IPreviewGraph> MakeDecoderGraph();
