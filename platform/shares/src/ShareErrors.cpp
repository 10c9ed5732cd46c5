/*
 * Folds errno values into a small set of error codes, and those codes into the numbers of their
 * texts. A failure can pass through the two switches in turn: ENOTEMPTY becomes kErrAlreadyExists
 * and then 13040. Both have a default, so an unexpected value still gives a result.
 */
#include "PlatformShares/ShareErrors.h"

#include <cerrno>

namespace platform::shares {

// Expects errno's own positive values; a negated one falls to kErrGeneric.
int WinErrorFromErrno(int e) noexcept
{
    switch (e) {
    case 0:
        return kErrSuccess;
    case ENOENT:
        return kErrFileNotFound;
    case ENOTDIR:
        return kErrPathNotFound;
    case EACCES:
    case EPERM:
    case EROFS:
        return kErrAccessDenied;
    case ENOSPC:
    case EDQUOT:
    case EFBIG:
        return kErrDiskFull;
    case EEXIST:
    case ENOTEMPTY:
        return kErrAlreadyExists;
    case ECANCELED:
        return kErrRequestAborted;
    case EHOSTUNREACH:
    case EHOSTDOWN:
    case ENETUNREACH:
    case ECONNREFUSED:
    case ECONNRESET:
    case ETIMEDOUT:
        return kErrBadNetPath;
    case ENODEV:
    case ENXIO:
        return kErrBadNetName;
    case EINVAL:
    case ENAMETOOLONG:
        return kErrInvalidName;
    default:
        return kErrGeneric;
    }
}

unsigned int ErrorTextId(int winError) noexcept
{
    switch (winError) {
    case kErrFileNotFound:
        return 13031;
    case kErrPathNotFound:
        return 13032;
    case kErrAccessDenied:
        return 13033;
    case kErrWriteFault:
        return 13034;
    case kErrHandleEof:
        return 13035;
    case kErrBadNetPath:
        return 13036;
    case kErrBadNetName:
        return 13037;
    case kErrDiskFull:
        return 13038;
    case kErrInvalidName:
        return 13039;
    case kErrAlreadyExists:
        return 13040;
    case kErrRequestAborted:
        return 13041;
    // Codes without a case of their own, kErrGeneric and kErrSuccess among them, share 13030.
    default:
        return 13030;
    }
}

}  // namespace platform::shares
