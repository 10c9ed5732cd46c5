#pragma once
// CMediaFileProcess: answers questions about a media file without showing it - its length, frame
// duration, picture size and aspect, its first picture, and whether the length its header claims
// is the length found by reading it. The playlist probes every file dropped into it through here.
//
// Stateless: every call builds its own media graph, so calls may run on several threads at once.
// Calls block while the file is read (a whole-file read for the analysed form): call them off the
// GUI thread when many files arrive at once.
#include "Showpipe/MediaFileInfo.h"
#include "Showpipe/MediaPicture.h"

#include <QString>

#include <cstdint>

class CMediaFileProcess {
public:
    CMediaFileProcess() = default;

    // Fills `info` from the file at `path` (a local path); when the first open or read fails, tries
    // again with the MPEG-2 demuxers forced. True when the record was filled (status 0). False when
    // the graph cannot be prepared (record untouched) or the file cannot be read either way (the
    // record as the graph left it: zeroed, status 4104).
    bool GetMediaFileInformation(const QString& path, tagMEDIAFILEINFO& info) const;

    // Reads the whole file first (`verification`: kVerifyDemux or kVerifyDecodePictures of
    // Showpipe/CShowpipe.h), then probes it; for MPEG program and DVD files ("mpg", "dat", "vob" in
    // any case) the header length must be within 4 s and within half of the measured length. False
    // with a zeroed record whose status says why: the verifier's status, 4104 (cannot be opened) or
    // 4105 (lengths disagree on both demuxers); untouched when the graph cannot be prepared.
    bool GetAnalyzedMediaFileInformation(const QString& path, unsigned verification, tagMEDIAFILEINFO& info) const;

    // Decodes the file's first picture into `picture` at its own size. True when a picture was
    // obtained; `picture` is untouched otherwise.
    bool GetMediaFileFirstFrame(const QString& path, MediaPicture& picture, PictureFormat format = PictureFormat::Bgra) const;

    // Cutting files is not available: always false (with a log line), and no file is written. A
    // caller must never take a clip as cut.
    bool MediaFileCuter(const QString& source, const QString& target, std::uint32_t start, std::uint32_t end) const;
};
