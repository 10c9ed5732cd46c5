#pragma once
// What the panel's controller drives: the copy engine of one playout server (CLogicalCopy), or a
// fake in the panel's tests. Result codes:
//   0 none yet; 1 all files copied; 2 no list store, an empty set or no remote path; 3 the copy
//   thread does not start; 6 nothing to copy; 7 the host has every file; 8 a folder cannot be made
//   on the host; 100 + n the copy failed with error n (1335: stopped).
#include "Dupliq/copy/CopyProgressInfo.h"

class CWaitEvent;

inline constexpr int kCopyResultNone = 0;
inline constexpr int kCopyResultDone = 1;
inline constexpr int kCopyResultNoFiles = 2;
inline constexpr int kCopyResultNoThread = 3;
inline constexpr int kCopyResultNothing = 6;
inline constexpr int kCopyResultHostHasAll = 7;
inline constexpr int kCopyResultFolderFailed = 8;
inline constexpr int kCopyResultErrorBase = 100;

class ILogicalCopy {
public:
    virtual ~ILogicalCopy() = default;
    virtual int SetListPath(const QString& path) = 0;
    virtual int SetProgressEvent(CWaitEvent* event) = 0;
    virtual int StartCopy() = 0;
    virtual int CheckCopy(CopyProgressInfo& info) = 0;
    virtual int StopCopy() = 0;
    virtual int GetProgress(CopyProgressInfo& info) = 0;
    virtual int GetResult() = 0;
    virtual void ClearResult() = 0;
    virtual void Abort() = 0;
};
