#pragma once
// Starting the render service beside the playout program: the service program is the plug-in's
// folder less "plugin", then "Glyphos/Glyphhost". It runs when that folder's "Glyphhost.lock" is
// held by a live service process (the lock is read, never taken: only the service takes it). Else
// it is started detached (its own session, reaped at once through an intermediate child, so it
// never lingers as a zombie of ours and outlives the playout program) with an argument vector, no
// shell, no descriptor of ours, default signal handling and an empty signal mask. Neither step
// copies the playout program: the intermediate child shares its memory (vfork) and spawns the
// service straight into the service's program (posix_spawn).
//
// Threads: GUI thread (the plug-in's Load and the link's reconnection).
#include "Capsway/link/CgLinkSeams.h"

#include <QString>

#include <chrono>
#include <optional>

namespace capsway {

struct CgServiceOptions {
    QString program;     // the service's executable
    int port1 = 11016;   // 1..65535
    int port2 = 11018;   // the port the link connects to, and the one waited for
    QString namePrefix;  // letters, digits and "_" only; empty on air
};

// The service program for the plug-in library at pluginFile: ".../plugin/Capsway.so" gives
// ".../Glyphos/Glyphhost".
QString ServiceProgramFor(const QString& pluginFile);

class CCgServiceStarter final : public ICgServiceProcess {
public:
    static constexpr std::chrono::milliseconds kPortWait{10000};

    CCgServiceStarter(CgServiceOptions options, LinkLogFn log);

    // The process that holds the service's lock, when it is a live service.
    std::optional<long long> LockHolder() const;
    bool IsRunning() const override { return LockHolder().has_value(); }
    bool StartDetached() override;
    // Load's start: nothing when the service runs; else starts it and waits until its second
    // port answers, at most `wait`. False (and "字幕服务启动不成功" logged) when it could not.
    bool EnsureRunning(std::chrono::milliseconds wait = kPortWait);
    // True when something accepts connections on 127.0.0.1:port.
    static bool PortAnswers(int port);

    const CgServiceOptions& Options() const { return m_options; }

private:
    void Log(LinkLogLevel level, const QString& text) const;

    CgServiceOptions m_options;
    LinkLogFn m_log;
};

}  // namespace capsway
