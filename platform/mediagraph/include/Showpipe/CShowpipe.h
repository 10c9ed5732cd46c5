#pragma once
// CShowpipe: one media graph over FFmpeg. It opens one local media file, reports what the file holds
// (length, rate, picture size, aspect), decodes its first picture, and measures a file's real length
// by reading every packet.
//
// One object per job: an object holds no state shared with any other, so different objects may be
// used on different threads at once. One object is used by one thread at a time.
//
// Life of an object: construct -> Initial -> (OpenFile -> ... -> CloseFile)* -> Uninitial -> Release.
// Release is the last call; afterwards every operation fails. Operations are virtual so that a test
// can stand a scripted graph in the real one's place.
#include "Showpipe/MediaFileInfo.h"
#include "Showpipe/MediaPicture.h"

#include <QString>

#include <cstdint>
#include <memory>

// Statuses of VerifyMediaFile (0 is a sound file). Distinct from the record's 4104 and 4105, so a
// caller can tell the verifier's verdict from the probe's.
inline constexpr int kVerifyStatusOk = 0;
inline constexpr int kVerifyStatusNotAFile = 4201;   // missing, a folder, a pipe, not a local path
inline constexpr int kVerifyStatusNotMedia = 4202;   // no demuxer accepts it, or no pictures or sound
inline constexpr int kVerifyStatusDamaged = 4203;    // a read error before the end of the file
inline constexpr int kVerifyStatusNoLength = 4204;   // no packet carries a time stamp
inline constexpr int kVerifyStatusBadPictures = 4205;// (decode mode) pictures that do not decode
inline constexpr int kVerifyStatusNotReady = 4206;   // the graph is not initialised

// The verification argument of VerifyMediaFile.
inline constexpr unsigned kVerifyDemux = 0;         // read every packet and measure the length
inline constexpr unsigned kVerifyDecodePictures = 1;// also decode every picture; any decode error is a fault

class CShowpipe {
public:
    CShowpipe();
    virtual ~CShowpipe();
    CShowpipe(const CShowpipe&) = delete;
    CShowpipe& operator=(const CShowpipe&) = delete;

    // Opens `path` (a local file, UTF-8 on disk). False when the graph is not initialised, the file is
    // not a readable regular file, no demuxer accepts it, or it holds neither pictures nor sound; the
    // reason is logged. An open file is closed first.
    virtual bool OpenFile(const QString& path);

    virtual bool Initial();      // false after Release
    virtual bool Uninitial();    // closes the open file; Initial may follow
    virtual void Release();      // gives everything back; the last call on the object
    virtual bool CloseFile();    // harmless when no file is open

    // Fills `info` from the open file: the length from the video stream at its own rate (from the
    // sound, or the file, at 25 frames/s when there are no pictures), frame duration, display aspect
    // and size (0 without pictures), status 0. False, with the record zeroed and status 4104, when no
    // file is open or its length is unknown or 0.
    virtual bool GetFileInformation(tagMEDIAFILEINFO* info);

    // Decodes the first picture of the open file into `picture` in `format` at the file's size. False
    // (picture untouched) without pictures, or when none of the first pictures decodes.
    virtual bool GetFirstImage(MediaPicture& picture, PictureFormat format);

    // Reads the file at `path` on its own (the open file, if any, is not touched) and returns
    // kVerifyStatusOk with `measuredHns` = the real length in 100-ns units (what all pictures last
    // together, whatever their time stamps do; of the sound without pictures), else a kVerifyStatus* value and
    // `measuredHns` untouched. A file cut short is read to where it ends: that is its real length.
    // `verification` is kVerifyDemux or kVerifyDecodePictures.
    virtual int VerifyMediaFile(const QString& path, unsigned verification, std::int64_t& measuredHns);

    // Frame rate conversion in the graph: never done here (the card converts on output); 0 is the
    // only meaningful value and any value is accepted.
    virtual void SetIfTransformFrameRate(int transform);

    // 1: the next opens force the MPEG-2 transport demuxer, else the program/DVD demuxer, in place of
    // FFmpeg's probe (for MPEG files the probe misjudges). 0: back to probing.
    virtual void SetMpeg2DemultiplexerNumber(unsigned number);

private:
    struct Impl;
    std::unique_ptr<Impl> m_impl;
};
