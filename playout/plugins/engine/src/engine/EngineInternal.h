#pragma once
// Small helpers shared by the engine's sources (not part of the engine's interface).
#include "Cuefolio/helpers/ListHelpers.h"

#include <QString>

#include <chrono>
#include <cstdint>
#include <mutex>

#include <log4cplus/logger.h>
#include <log4cplus/loggingmacros.h>

namespace playout::engine {

inline log4cplus::Logger Logger()
{
    return log4cplus::Logger::getInstance("playout.cuefolio.engine");
}

// Detail lines that a station switches off apart from the engine's own log.
inline log4cplus::Logger DebugLogger()
{
    return log4cplus::Logger::getInstance("playout.cuefolio.engine.debug");
}

// One line of the engine in the host's log (information level); tag "CQXLogicControl::<function>".
inline void Log(const QString& tag, const QString& text)
{
    WriteInfoLog(1, tag, text);
}

inline void Log(const char* tag, const QString& text)
{
    WriteInfoLog(1, QString::fromUtf8(tag), text);
}

inline void Debug(const QString& text)
{
    LOG4CPLUS_DEBUG(DebugLogger(), text.toStdString());
}

// A detail line built only when someone reads it: `makeText` returns the QString. For lines of the
// passes that run many times a second, whose formatting would otherwise cost more than the pass.
template <class MakeText>
void DebugLazy(MakeText&& makeText)
{
    static const log4cplus::Logger logger = DebugLogger();
    if (logger.isEnabledFor(log4cplus::DEBUG_LOG_LEVEL))
        LOG4CPLUS_DEBUG(logger, makeText().toStdString());
}

// Takes `mutex` on the switch path. A lock that is not free at once is waited for, and the wait is
// logged with what it was for: a switch that goes out late must say what held it.
template <class Mutex>
std::unique_lock<Mutex> LockForSwitch(Mutex& mutex, const char* tag, const char* what)
{
    std::unique_lock<Mutex> lock(mutex, std::try_to_lock);
    if (lock.owns_lock())
        return lock;
    const auto from = std::chrono::steady_clock::now();
    lock.lock();
    const auto waited = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - from);
    if (waited.count() >= 2)
        Log(tag, QString::fromUtf8("切换等待%1 %2 ms").arg(QString::fromUtf8(what)).arg(waited.count()));
    return lock;
}

// A clip whose position stands still this long is stuck (the stuck-clip watch).
inline constexpr std::int64_t kStuckMs = 8000;

// The plug-ins the engine talks to.
inline const QString kClockrun = QStringLiteral("Clockrun.dll");
inline const QString kPeekair = QStringLiteral("Peekair.dll");
inline const QString kCapsway = QStringLiteral("Capsway.dll");
inline const QString kDupliq = QStringLiteral("Dupliq.dll");

}  // namespace playout::engine
