#pragma once
// What the link's tests share: a transport that records every pack and answers as a scripted
// service, the channel objects a service would have made, and a log that keeps its lines.
#include "Capsway/link/CgLinkSeams.h"

#include "Ferrylink/FerrylinkPack.h"
#include "Figmora/wr_share_memory.h"
#include "Glyphhost/CgCommandPack.h"
#include "Glyphhost/CgObjectNames.h"
#include "PlatformOs/NamedEvent.h"

#include <QString>
#include <QStringList>

#include <atomic>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <unistd.h>
#include <vector>

namespace capsway_test {

inline std::string UniquePrefix(const char* what)
{
    static std::atomic<int> counter{0};
    return std::string(what) + std::to_string(::getpid()) + "_" + std::to_string(counter++) + "_";
}

// The scripted service behind the recording transport.
struct ScriptedService {
    int channel = 2;            // the channel START gives
    int startStatus = 0;
    std::set<int> refuse;       // commands answered with status 1
    int failTransfers = 0;      // the next n transfers fail (transport result 2)
    int mosaicCount = 0;        // the count an open-package reply carries
    std::deque<int> startResults;  // results of the transport's Start, 0 when empty
    std::vector<_DATA_PACK_INFO> sent;
    std::vector<int> events;    // command codes in order; -1 for a connect, -2 for a close

    std::vector<int> Codes() const
    {
        std::vector<int> codes;
        for (const auto& p : sent)
            codes.push_back(ferrylink::GetI32(p, glyphhost::kOffsetCommand));
        return codes;
    }
};

class RecordingTransport final : public capsway::ICgTransport {
public:
    explicit RecordingTransport(std::shared_ptr<ScriptedService> service) : m_service(std::move(service)) {}

    int Start(std::string_view ip, int port) override
    {
        lastIp = std::string(ip);
        lastPort = port;
        m_service->events.push_back(-1);
        if (m_service->startResults.empty())
            return 0;
        const int result = m_service->startResults.front();
        m_service->startResults.pop_front();
        return result;
    }

    int Ferrylink(_DATA_PACK_INFO* pack) override
    {
        using namespace glyphhost;
        m_service->sent.push_back(*pack);
        const int code = ferrylink::GetI32(*pack, kOffsetCommand);
        m_service->events.push_back(code);
        if (m_service->failTransfers > 0) {
            --m_service->failTransfers;
            return 2;
        }
        if (code == CG_SERVER_START) {
            WriteReply(*pack, m_service->channel, m_service->startStatus);
            return 0;
        }
        if (code == CG_SERVER_OPENCGFILE) {
            auto payload = Payload(*pack);
            std::fill(payload.begin(), payload.end(), std::uint8_t(0));
            ferrylink::PutI32(*pack, kHeaderSize, m_service->mosaicCount);
            for (int i = 0; i < std::min(m_service->mosaicCount, 100); ++i)
                for (int f = 0; f < 5; ++f)
                    ferrylink::PutI32(*pack, kHeaderSize + 4 + 20 * std::size_t(i) + 4 * std::size_t(f), i * 10 + f + 1);
        }
        WriteReply(*pack, 0, m_service->refuse.count(code) ? 1 : 0);
        return 0;
    }

    void Close() override { m_service->events.push_back(-2); }

    std::string lastIp;
    int lastPort = 0;

private:
    std::shared_ptr<ScriptedService> m_service;
};

// The objects the service makes for a channel: its two events and its content-list block.
struct ServiceChannelObjects {
    ServiceChannelObjects(const std::string& prefix, int channel)
    {
        std::string error;
        read = platform::NamedEvent::Create(glyphhost::ReadEventName(prefix, channel), platform::ResetMode::Auto, false,
                                            error);
        back = platform::NamedEvent::Create(glyphhost::BackEventName(prefix, channel), platform::ResetMode::Auto, false,
                                            error);
        lists.Create(1, 2097152, glyphhost::ListBlockBaseName(prefix, channel).toStdString());
    }
    ~ServiceChannelObjects()
    {
        if (read)
            platform::NamedEvent::Remove(read->Name());
        if (back)
            platform::NamedEvent::Remove(back->Name());
    }
    std::unique_ptr<platform::NamedEvent> read;
    std::unique_ptr<platform::NamedEvent> back;
    wr_share_memory lists;
};

struct LogLines {
    capsway::LinkLogFn Fn()
    {
        return [this](capsway::LinkLogLevel level, const QString& text) {
            std::lock_guard lock(mutex);
            const char* tag = level == capsway::LinkLogLevel::Error ? "E " : level == capsway::LinkLogLevel::Warning ? "W " : "I ";
            lines << QString::fromLatin1(tag) + text;
        };
    }
    QStringList Lines() const
    {
        std::lock_guard lock(mutex);
        return lines;
    }
    bool Has(const QString& line) const { return Lines().contains(line); }
    mutable std::mutex mutex;
    QStringList lines;
};

}  // namespace capsway_test
