// libFuzzer target: the requests a play-control client sends, as the network library hands them to
// the server (type, body, connection). The input is a run of requests:
//   byte 0  which connection: a listed loopback client, a listed remote client, or one never listed;
//           values 0xF0 and above unlist or relist a connection instead
//   byte 1  the type: an index into the protocol's request types, or any other number
//   byte 2  the body's length, then that many bytes
// No request may crash, reach the host from a connection the server did not accept, or pass the
// playlist plug-in a value that is not there while it runs.
#include "Corestead/control/CPlayControlObject.h"
#include "Corestead/control/IPlayControlHost.h"
#include "Corestead/control/PlayControlRecords.h"
#include "Corestead/playlist/BaseFrameMessages.h"

#include <QCoreApplication>

#include <log4cplus/initializer.h>
#include <log4cplus/logger.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>

namespace {

NV_FRAME_SINK g_previewTarget{};

class FuzzHost final : public IPlayControlHost {
public:
    void PlayControlLogInfo(const QString&, const QString&) override {}
    void PlayControlLogWarning(const QString&, const QString&) override {}
    QStringList GetPlayControlAllowList() const override { return playout::DefaultPlayControlAllowList(); }
    int GetPlayControlMaxClients() const override { return playout::kDefaultPlayControlMaxClients; }
    void SendToPlaylist(short id, long wParam, long) override
    {
        if (!expectCalls)
            std::abort();  // a connection the server never accepted reached the playlist
        if (id == PLAYCONTROL_LOOP_PLAY) {
            // The plug-in reads the loop value through wParam while the call runs.
            if (wParam == 0)
                std::abort();
            std::int32_t value;
            std::memcpy(&value, reinterpret_cast<const void*>(wParam), sizeof value);
            loop ^= value;
        }
    }
    bool GetCuefolioLoop() override { return loop != 0; }
    bool SetCuefolioLoop(std::int32_t value) override
    {
        loop = value;
        return true;
    }
    int SetPlaybackPreviewCopy(const _PREVIDW_PARAM& param) override
    {
        if (!expectCalls || param.hWnd != &g_previewTarget)
            std::abort();  // a number from the network became a window of its own
        return 0;
    }

    bool expectCalls = true;
    std::int32_t loop = 0;
};

struct Fixture {
    Fixture()
    {
        log4cplus::Logger::getRoot().setLogLevel(log4cplus::OFF_LOG_LEVEL);
    }
    log4cplus::Initializer logInit;
};

constexpr std::array<int, 10> kTypes = {
    PLAYCONTROL_REQ_FROM_BEGIN,  PLAYCONTROL_REQ_PLAY,      PLAYCONTROL_REQ_PAUSE,
    PLAYCONTROL_REQ_EMERGENCY_PLAY, PLAYCONTROL_REQ_EMERGENCY_RETURN, PLAYCONTROL_ONAIR_INFO,
    PLAYCONTROL_WAITING_INFO,    PLAYCONTROL_REQ_PREVIEW_WINDOWS, PLAYCONTROL_LOOP_STATE, -1,
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static Fixture fixture;
    FuzzHost host;
    CPlayControlObject server(&host);
    server.SetPreviewWindowResolver([](std::int32_t window) { return window == 1 ? &g_previewTarget : nullptr; });
    // Three connection handles: they are only compared, never followed.
    static char handles[3];
    void* const loopback = &handles[0];
    void* const remote = &handles[1];
    void* const stranger = &handles[2];
    server.AddLinker(loopback, QStringLiteral("127.0.0.1"));
    server.AddLinker(remote, QStringLiteral("192.0.2.7"));
    bool everListed[3] = {true, true, false};

    std::size_t at = 0;
    while (at + 3 <= size) {
        const std::uint8_t who = data[at];
        const std::uint8_t kind = data[at + 1];
        std::size_t length = data[at + 2];
        at += 3;
        length = std::min(length, size - at);
        void* const handle = who % 3 == 0 ? loopback : who % 3 == 1 ? remote : stranger;
        if (who >= 0xF0) {
            if (who & 1)
                server.RemoveLinker(handle);
            else if (server.AddLinker(handle, (who & 2) ? QStringLiteral("::1") : QStringLiteral("198.51.100.1")))
                everListed[who % 3] = true;
            continue;
        }
        const int type = kind < kTypes.size() ? kTypes[kind] : static_cast<int>(kind) * 131 - 5000;
        // The body is copied so that ASan sees a read past its end.
        std::unique_ptr<char[]> body(length > 0 ? new char[length] : nullptr);
        if (length > 0)
            std::memcpy(body.get(), data + at, length);
        host.expectCalls = everListed[who % 3];
        server.AnalyReceiveMsg(type, body.get(), static_cast<int>(length), handle);
        host.expectCalls = true;
        at += length;
    }
    return 0;
}

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    static QCoreApplication app(*argc, *argv);
    return 0;
}
