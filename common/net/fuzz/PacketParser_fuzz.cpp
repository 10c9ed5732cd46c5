// libFuzzer target: any bytes from a peer go through the stream parser, the body parser and the
// joining of parts, chunked as the first byte says. None of it may read out of bounds, allocate
// without limit or hand on a body outside the format's sizes.
#include "receive/PartAssembler.h"
#include "Wirelode/PacketFormat.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

using namespace wirelode;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size == 0)
        return 0;
    const std::size_t chunk = std::size_t(data[0]) * 37 + 1;
    const std::span<const char> stream(reinterpret_cast<const char*>(data + 1), size - 1);

    PacketStreamParser parser;
    PartAssembler assembler(64 * 1024);
    auto onBody = [&assembler](std::span<const char> body) {
        if (body.size() < std::size_t(kMinBodyLength) || body.size() > std::size_t(kMaxBodyLength))
            std::abort();
        const auto packet = ParseBody(body);
        if (!packet)
            return false;
        if (packet->payload.data() < body.data() || packet->payload.data() + packet->payload.size() > body.data() + body.size())
            std::abort();
        if (packet->kind == PACKET_KIND_PART) {
            if (assembler.Add(packet->partIndex, packet->type, packet->payload) == PartAssembler::Result::Complete) {
                const auto message = assembler.TakeMessage();
                if (message.size() > 64 * 1024)
                    std::abort();
            }
            if (assembler.BytesHeld() > 64 * 1024)
                std::abort();
        }
        return true;
    };
    for (std::size_t pos = 0; pos < stream.size(); pos += chunk) {
        if (parser.Feed(stream.subspan(pos, std::min(chunk, stream.size() - pos)), onBody) != PacketStreamParser::Status::Ok)
            break;
    }
    return 0;
}
