// libFuzzer target: the playlist link's messages as a peer sends them, in any order, to a playout
// machine (server) or an editing station. The input:
//   byte 0        the role: even a playout machine, odd a station; bit 1 makes a playout machine a
//                 backup (a station has no such role)
//   then a run of messages, each
//     byte        the type: an index into the link's message types (10001 to 10008), or another number
//     2 bytes     the payload's length (little-endian), then that many bytes (fewer at the end)
// A list reaches the engine only whole: after a begin, then items, with a well-formed end, never
// on a backup, and with as many items as were sent since that begin.
#include "Cuefolio/link/CCuefolioLinkObject.h"

#include "Corestead/playlist/PlaylistLinkPayloads.h"
#include "Corestead/playlist/PlayoutMessages.h"

#include <QCoreApplication>

#include <log4cplus/initializer.h>
#include <log4cplus/logger.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>

namespace {

class FuzzEngine final : public playout::ILinkEngine {
public:
    bool IsBackup() override { return backup; }
    platform::OleDate GetBaseDate() override { return platform::OleDate(2026, 5, 6); }
    ItemInfo GetListHeader() override { return {}; }
    std::vector<ItemInfo> GetListData() override { return {}; }
    std::int32_t GetGlobalID() override { return 1; }
    void OnListReceived(playout::ReceivedList list, void*) override
    {
        if (backup)
            std::abort();  // a backup takes part in no transfer
        if (!list.baseDate.IsValid())
            std::abort();
        if (list.items.size() > itemsSinceBegin)
            std::abort();  // items the peer never sent in this transfer
        ++lists;
    }
    void DealRecNotify(int, void*) override {}

    bool backup = false;
    std::size_t itemsSinceBegin = 0;
    int lists = 0;
};

constexpr std::array<int, 8> kTypes = {LINK_QUERY_HOT_MACHINE, LINK_HOT_MACHINE_REPLY,
                                       LINK_REBACK_MACHINE_STATE, LINK_LIST_BEGIN,
                                       LINK_LIST_ITEM, LINK_LIST_END,
                                       LINK_ENGINE_NOTIFY, LINK_LIST_HEADER};

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    static QCoreApplication app(*argc, *argv);
    static log4cplus::Initializer initializer;
    log4cplus::Logger::getRoot().setLogLevel(log4cplus::OFF_LOG_LEVEL);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size < 1)
        return 0;
    FuzzEngine engine;
    const bool server = (data[0] & 1) == 0;
    engine.backup = server && (data[0] & 2) != 0;
    playout::CCuefolioLinkObject link(engine, [](const QString&, const QString&) {});
    link.InitLink(server ? playout::CCuefolioLinkObject::kRoleServer : playout::CCuefolioLinkObject::kRoleStation,
                  server ? std::vector<playout::LinkAddress>{}
                         : std::vector<playout::LinkAddress>{{1, QStringLiteral("127.0.0.1")}, {2, QStringLiteral("127.0.0.1")}});
    std::size_t at = 1;
    int messages = 0;
    while (at < size && messages++ < 512) {
        const std::uint8_t pick = data[at++];
        const int type = pick < kTypes.size() * 16 ? kTypes[pick % kTypes.size()] : 10000 + pick;
        std::size_t length = 0;
        if (at + 2 <= size) {
            length = data[at] | static_cast<std::size_t>(data[at + 1]) << 8;
            at += 2;
        }
        length = std::min(length, size - at);
        if (type == LINK_LIST_BEGIN)
            engine.itemsSinceBegin = 0;
        else if (type == LINK_LIST_ITEM)
            ++engine.itemsSinceBegin;
        link.AnalyReceiveMsg(type, reinterpret_cast<const char*>(data + at), static_cast<int>(length), nullptr);
        at += length;
    }
    return 0;
}
