#pragma once
// The client side of the caption render link: one connection, one pack at a time. Ferrylink sends
// the area and returns when the whole 4,112-byte reply is in it, or fails at the reply time-out.
// After any failure the connection is closed, so a reply that comes late can never land in the
// next pack; the caller reconnects with Start.
//
// Methods may be called from any thread; calls are serialised by the object.
#include "Ferrylink/FerrylinkPack.h"

#include <chrono>
#include <memory>
#include <mutex>
#include <string_view>

namespace ferrylink {
class ClientCore;
}

class CFerrylinkClient {
public:
    static constexpr std::chrono::milliseconds kDefaultReplyTimeout{5000};
    static constexpr std::chrono::milliseconds kDefaultConnectTimeout{2000};

    // Results of Start and Ferrylink; 0 is success.
    enum Result : int {
        Ok = 0,
        NotConnected = 1,
        Timeout = 2,
        Closed = 3,      // the peer closed the connection, or the reply was cut short
        BadAddress = 4,
        ConnectFailed = 5,
    };

    CFerrylinkClient();
    ~CFerrylinkClient();
    CFerrylinkClient(const CFerrylinkClient&) = delete;
    CFerrylinkClient& operator=(const CFerrylinkClient&) = delete;

    // Connects to a numeric address (a name is refused: the service is local), closing any earlier
    // connection first; fails at the connect time-out.
    int Start(std::string_view ip, int port);
    // Sends the area and writes the reply over it. The four trailing arguments are the
    // transport's historic ones and are not used.
    int Ferrylink(_DATA_PACK_INFO* pack, int reserved1 = 0, void* reserved2 = nullptr, int reserved3 = 0,
                  int reserved4 = 0);
    void Close();
    bool IsConnected() const;

    void SetReplyTimeout(std::chrono::milliseconds timeout);
    void SetConnectTimeout(std::chrono::milliseconds timeout);

private:
    mutable std::mutex m_mutex;  // serialises every call
    std::unique_ptr<ferrylink::ClientCore> m_core;  // guarded by m_mutex
    std::chrono::milliseconds m_replyTimeout = kDefaultReplyTimeout;      // guarded by m_mutex
    std::chrono::milliseconds m_connectTimeout = kDefaultConnectTimeout;  // guarded by m_mutex
};
