#pragma once
// What the render service link stands on besides the card: the transport to the service, the
// service's process, and the host's log. The real ones are made here; tests pass recording fakes.
#include "Ferrylink/FerrylinkPack.h"

#include <QString>

#include <functional>
#include <memory>
#include <string_view>

namespace capsway {

// The transport client (CFerrylinkClient): one connection, one pack at a time; 0 is success.
// After any failure the connection is closed (the link reconnects with Start). GUI thread.
class ICgTransport {
public:
    virtual ~ICgTransport() = default;
    virtual int Start(std::string_view ip, int port) = 0;
    // Sends the area and writes the reply over it.
    virtual int Ferrylink(_DATA_PACK_INFO* pack) = 0;
    virtual void Close() = 0;
};
std::unique_ptr<ICgTransport> MakeFerrylinkTransport();

// The render service's process, as the link sees it when it reconnects. GUI thread.
class ICgServiceProcess {
public:
    virtual ~ICgServiceProcess() = default;
    // True while a live process holds the service's lock.
    virtual bool IsRunning() const = 0;
    // Starts the service without waiting for it; false when it could not be started (logged).
    virtual bool StartDetached() = 0;
};

enum class LinkLogLevel { Invalid = 0, Info, Warning, Error };
// The host's log (number 1, tag "Capsway.dll"); any thread.
using LinkLogFn = std::function<void(LinkLogLevel, const QString&)>;

// The canvas the render service draws for a card video mode: 0 is 720 x 480, 30 to 44 are
// 1920 x 1080, any other 720 x 576.
struct CgCanvas {
    int width = 720;
    int height = 576;
    friend bool operator==(const CgCanvas&, const CgCanvas&) = default;
};
CgCanvas CanvasForVideoMode(int videoMode) noexcept;

}  // namespace capsway
