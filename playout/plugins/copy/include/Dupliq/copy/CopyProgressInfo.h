#pragma once
// The copy engine's progress record, handed between threads as a whole copy.
#include <QString>

#include <cstdint>

struct CopyProgressInfo {
    std::int32_t totalFiles = 0;      // files in the file set
    std::int32_t filesToCopy = 0;     // files the host lacks; less one after each copied file
    QString currentFile;              // local path of the file being copied, at most 255 characters
    std::int64_t totalBytes = 0;      // sum of the sizes of the files to copy
    std::int64_t copiedBytes = 0;     // bytes copied so far, all files
    std::int64_t remainingBytes = 0;  // total minus copied, never below 0
    std::int64_t currentSize = 0;
    std::int64_t currentCopied = 0;
    std::int32_t overallPercent = 0;  // 100 only with result 1
    std::int32_t currentPercent = 0;
    std::int32_t remainingSeconds = 0;
    std::int32_t newerOnHost = 0;     // files left because the host's copy is newer and differs
};

inline constexpr int kMaxCurrentFileChars = 255;
