#include "Airvane/CEditModeLock.h"

#include <log4cplus/logger.h>
#include <log4cplus/loggingmacros.h>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace airvane {

namespace {
log4cplus::Logger Logger()
{
    return log4cplus::Logger::getInstance("playout.app");
}
}  // namespace

CEditModeLock::~CEditModeLock()
{
    if (m_fd >= 0)
        ::close(m_fd);  // closing the descriptor frees the lock
}

EditLockResult CEditModeLock::Acquire(const QString& path)
{
    if (m_fd >= 0)
        return EditLockResult::Acquired;
    const QByteArray native = path.toLocal8Bit();
    // O_NOFOLLOW: a link planted under the name cannot make us create or lock another file.
    const int fd = ::open(native.constData(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) {
        const int error = errno;
        // A lock file of another user that we may not open: that user holds the editor.
        if (error == EACCES)
            return EditLockResult::HeldElsewhere;
        LOG4CPLUS_ERROR(Logger(), "edit lock " << native.constData() << " cannot be opened: " << std::strerror(error));
        return EditLockResult::Failed;
    }
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        const int error = errno;
        ::close(fd);
        if (error == EWOULDBLOCK)
            return EditLockResult::HeldElsewhere;
        LOG4CPLUS_ERROR(Logger(), "edit lock " << native.constData() << " cannot be locked: " << std::strerror(error));
        return EditLockResult::Failed;
    }
    m_fd = fd;
    return EditLockResult::Acquired;
}

QString CEditModeLock::DefaultPath()
{
    return QStringLiteral("/tmp/Airvane_EditMode.lock");
}

}  // namespace airvane
