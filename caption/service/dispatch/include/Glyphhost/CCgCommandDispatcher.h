#pragma once
// Carries out one render command pack and writes its reply into the same area: the body of the
// render service's command handling. Headless; the service's dialog owns it and calls it for each
// pack on the service thread, one pack at a time.
//
// Beyond the protocol's own checks, a command must come from the connection its channel is bound
// to, and sizes and lengths from the peer are checked before they reach a renderer (status 1 and a
// log line otherwise).
#include "Glyphhost/ICgServiceChannels.h"

#include "Ferrylink/FerrylinkPack.h"

#include <QString>

#include <functional>
#include <mutex>

namespace glyphhost {

class CCgCommandDispatcher {
public:
    using LogFn = std::function<void(const QString&)>;

    // serviceLock: the service-wide lock, held around every renderer call (and by the channel
    // table around allocation and release). log: the log page, called on the service thread.
    CCgCommandDispatcher(ICgChannelTable& channels, std::mutex& serviceLock, LogFn log);

    // Service thread only.
    void OnCgCommand(_DATA_PACK_INFO& pack);

private:
    void Log(const QString& text) const;
    // The channel bound to key, if any.
    std::optional<int> ChannelOfKey(std::int32_t key) const;
    // Locks, wakes the channel's generator, then calls into its renderer.
    template <typename Call>
    auto WithRenderer(int channel, Call&& call);

    ICgChannelTable& m_channels;
    std::mutex& m_serviceLock;
    LogFn m_log;
};

}  // namespace glyphhost
