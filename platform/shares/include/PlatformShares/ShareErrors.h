#pragma once
// Error numbers of the share layer. The media copy reports a failed copy as 100 plus the error
// number, and operators and support read those numbers as the Windows system error numbers the
// editing stations have always shown (102 a missing local file, 1335 a copy stopped by the operator).
// So every failure of this layer is one of these numbers, whatever errno stood behind it.
#include <cstdint>

namespace platform::shares {

inline constexpr int kErrSuccess = 0;
inline constexpr int kErrFileNotFound = 2;      // the file (local or on the host) is not there
inline constexpr int kErrPathNotFound = 3;      // a folder on the way is not there
inline constexpr int kErrAccessDenied = 5;      // refused: rights, wrong password, unreadable credentials
inline constexpr int kErrWriteFault = 29;       // the host's copy is not what was written
inline constexpr int kErrHandleEof = 38;        // the local file became shorter while it was copied
inline constexpr int kErrBadNetPath = 53;       // the host does not answer
inline constexpr int kErrBadNetName = 67;       // no such share on the host
inline constexpr int kErrDiskFull = 112;        // no room on the host
inline constexpr int kErrInvalidName = 123;     // a host text or path that cannot name a file
inline constexpr int kErrAlreadyExists = 183;
inline constexpr int kErrRequestAborted = 1235; // the copy was stopped
inline constexpr int kErrGeneric = 31;          // anything else ("a device attached to the system is not functioning")

// The error number for an errno value of the C library or libsmbclient.
int WinErrorFromErrno(int errnoValue) noexcept;

// The language table number of the text that explains an error number; texts 13030 to 13041.
// A number without a text of its own gets 13030, whose text carries the number ("%d").
unsigned int ErrorTextId(int winError) noexcept;
inline constexpr unsigned int kFirstErrorTextId = 13030;
inline constexpr unsigned int kLastErrorTextId = 13041;

}  // namespace platform::shares
