// libFuzzer target: what reaches the playout base library from outside, in bytes. The first byte
// chooses the reader:
//   0  the master/backup link's frame reader, chunked as the second byte says
//   1  one playlist item's archive, as a partner sends it
//   2  a .ply list file, then a save of whatever was loaded
//   3  an old binary list file
//   4  a playlist link payload, of the kind the second byte chooses
// None of it may crash, read out of bounds or leave the store in a state a save cannot write.
#include "Corestead/playlist/CCuefolioStorageObject.h"
#include "Corestead/playlist/IPlaybackTimeDealer.h"
#include "Corestead/playlist/IStorageHost.h"
#include "Corestead/playlist/ITimeStampDealer.h"
#include "Corestead/playlist/ItemInfo.h"
#include "Corestead/playlist/PlaylistLinkPayloads.h"
#include "Corestead/link/NorvaleFrameReader.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <log4cplus/initializer.h>
#include <log4cplus/logger.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>

namespace {

// An edit station's host: no link, no texts.
class FuzzHost final : public IStorageHost {
public:
    short SendMsg(const QString&, short, long, long) override { return 1; }
    bool WriteLog(const QString&, int) override { return true; }
    int LogWriteInfoW(unsigned long, const QString&, const QString&) override { return 0; }
    int GetRunMode() const override { return 0; }
    QString GetChannelName() const override { return {}; }
    std::string GetIP() override { return {}; }
    std::string GetPort() override { return {}; }
    QString LoadStringW(unsigned int) const override { return {}; }
};

struct Fixture {
    Fixture()
    {
        // The readers log every refusal; at fuzzing speed that is noise.
        log4cplus::Logger::getRoot().setLogLevel(log4cplus::OFF_LOG_LEVEL);
        store = std::make_unique<CCuefolioStorageObject>(&host, nullptr);
        input = dir.filePath(QStringLiteral("input.ply"));
        output = dir.filePath(QStringLiteral("output.ply"));
    }
    log4cplus::Initializer logInit;
    FuzzHost host;
    QTemporaryDir dir;
    std::unique_ptr<CCuefolioStorageObject> store;
    QString input;
    QString output;
};

Fixture& TheFixture()
{
    static Fixture fixture;
    return fixture;
}

bool WriteInput(const QString& path, const std::uint8_t* data, std::size_t size)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    return file.write(reinterpret_cast<const char*>(data), static_cast<qint64>(size)) == static_cast<qint64>(size);
}

void FeedFrames(const std::uint8_t* data, std::size_t size)
{
    if (size == 0)
        return;
    const std::size_t chunk = std::size_t(data[0]) * 13 + 1;
    playout::FrameReader reader("fuzz", [](int, const std::uint8_t* payload, int length) {
        if (length < 0 || (length > 0 && payload == nullptr))
            std::abort();
    });
    for (std::size_t at = 1; at < size; at += chunk)
        reader.Feed(data + at, std::min(chunk, size - at));
}

// A payload a decoder accepts must encode back to the same bytes (the item archive: must encode at
// all), since the engine answers and forwards what it received.
void DecodeLinkPayload(const std::uint8_t* data, std::size_t size)
{
    if (size == 0)
        return;
    const std::span<const std::uint8_t> bytes(data + 1, size - 1);
    const std::string same(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    switch (data[0] % 5) {
    case 0:
        if (const auto hot = playout::DecodeHotMachinePayload(bytes); hot && playout::EncodeHotMachinePayload(*hot) != same)
            std::abort();
        break;
    case 1:
        if (const auto value = playout::DecodeInt32Payload(bytes); value && playout::EncodeInt32Payload(*value) != same)
            std::abort();
        break;
    case 2:
        // A valid base date goes back out unchanged; an invalid one is refused by the engine.
        if (const auto date = playout::DecodeListBeginPayload(bytes);
            date && date->IsValid() && playout::EncodeListBeginPayload(*date) != same)
            std::abort();
        break;
    case 3:
        if (const auto item = playout::DecodeItemPayload(bytes); item && !playout::EncodeItemPayload(*item))
            std::abort();
        break;
    default:
        playout::CheckEmptyPayload(bytes);
        break;
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size == 0)
        return 0;
    Fixture& f = TheFixture();
    const std::uint8_t* body = data + 1;
    const std::size_t bodySize = size - 1;
    switch (data[0] % 5) {
    case 0:
        FeedFrames(body, bodySize);
        break;
    case 1: {
        ItemInfo item;
        if (playout::LoadItemArchive(body, bodySize, item)) {
            // What was read must write back, since the store forwards items it received.
            if (!playout::SaveItemArchive(item))
                std::abort();
        }
        break;
    }
    case 2:
        // Whatever a load accepted must save again (an empty list is never saved, by design).
        if (WriteInput(f.input, body, bodySize) && f.store->LoadFile(f.input) && f.store->GetItemCount() > 0) {
            if (!f.store->SaveFile(f.output))
                std::abort();
        }
        break;
    case 3:
        if (WriteInput(f.input, body, bodySize))
            f.store->ImportOldFile(QFile::encodeName(f.input).constData());
        break;
    default:
        DecodeLinkPayload(body, bodySize);
        break;
    }
    return 0;
}

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    static QCoreApplication app(*argc, *argv);
    TheFixture();
    return 0;
}
