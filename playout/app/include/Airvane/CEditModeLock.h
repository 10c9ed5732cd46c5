#pragma once
// Only one editing instance per machine: an exclusive flock on a lock file. The kernel drops the
// lock when the holder dies, so a crashed editor never blocks the next start.
//
// GUI thread (start-up); the lock is held until the object goes (the end of the program).
#include <QString>

namespace airvane {

enum class EditLockResult { Invalid = 0, Acquired, HeldElsewhere, Failed };

class CEditModeLock {
public:
    CEditModeLock() = default;
    ~CEditModeLock();
    CEditModeLock(const CEditModeLock&) = delete;
    CEditModeLock& operator=(const CEditModeLock&) = delete;

    // Takes the lock on `path` (created 0600 when missing; a link is not followed). Failed, logged,
    // when the file cannot be opened or locked for another reason.
    EditLockResult Acquire(const QString& path);
    bool IsHeld() const { return m_fd >= 0; }

    // "/tmp/Airvane_EditMode.lock": one name for every user, so two users cannot both edit the
    // machine's lists.
    static QString DefaultPath();

private:
    int m_fd = -1;
};

}  // namespace airvane
