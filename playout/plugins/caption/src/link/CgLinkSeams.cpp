/*
 * Gives the link code a transport that forwards its calls to a client object it owns, and picks
 * the canvas size for a video mode.
 */
#include "Capsway/link/CgLinkSeams.h"

#include "Ferrylink/CFerrylinkClient.h"

namespace capsway {

namespace {

class FerrylinkTransport final : public ICgTransport {
public:
    int Start(std::string_view ip, int port) override { return m_client.Start(ip, port); }
    int Ferrylink(_DATA_PACK_INFO* pack) override { return m_client.Ferrylink(pack); }
    void Close() override { m_client.Close(); }

private:
    CFerrylinkClient m_client;
};

}  // namespace

std::unique_ptr<ICgTransport> MakeFerrylinkTransport()
{
    return std::make_unique<FerrylinkTransport>();
}

// Tested in order: 0 gives 720x480, 30 to 44 inclusive give 1920x1080, and other values, such as 1
// or 45, fall to 720x576.
CgCanvas CanvasForVideoMode(int videoMode) noexcept
{
    if (videoMode == 0)
        return {720, 480};
    if (videoMode >= 30 && videoMode <= 44)
        return {1920, 1080};
    return {720, 576};
}

}  // namespace capsway
