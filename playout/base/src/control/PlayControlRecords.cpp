/*
 * Packs programme data into fixed-layout byte records, with integers written low byte first so the
 * bytes do not depend on the host's byte order. Both record makers start from a zero-filled record
 * and write each field at a fixed offset through the shared integer and name helpers.
 */
#include "Corestead/control/PlayControlRecords.h"

#include "PlatformOs/TextCodec.h"

#include <cstring>
#include <string>

namespace playout {

void PutLittleEndian32(char* at, std::uint32_t value)
{
    for (int i = 0; i < 4; ++i)
        at[i] = static_cast<char>((value >> (8 * i)) & 0xFFu);
}

std::uint32_t GetLittleEndian32(const char* at)
{
    std::uint32_t value = 0;
    // Going through unsigned char keeps a byte such as 0x80 from being sign-extended over the
    // higher bytes.
    for (int i = 0; i < 4; ++i)
        value |= static_cast<std::uint32_t>(static_cast<unsigned char>(at[i])) << (8 * i);
    return value;
}

namespace {

void PutName(char* at, const QString& name)
{
    const std::string ansi = platform::ToAnsi(name).value_or(std::string());
    // A double-byte character is never split: a client would show a broken glyph at the end.
    const std::string_view kept = platform::CutAnsiOnCharBoundary(ansi, kProgramNameBytes - 1);
    // No terminator is written: the zero-filled record supplies it, since at most
    // kProgramNameBytes - 1 bytes are copied.
    std::memcpy(at, kept.data(), kept.size());
}

}  // namespace

OnAirRecord MakeOnAirRecord(const ProgramInfo& info, std::uint32_t timeCode)
{
    OnAirRecord record{};
    PutLittleEndian32(record.data(), static_cast<std::uint32_t>(info.number));
    PutName(record.data() + 4, info.name);
    PutLittleEndian32(record.data() + 260, timeCode);
    PutLittleEndian32(record.data() + 264, info.length);
    return record;
}

WaitingRecord MakeWaitingRecord(const ProgramInfo& info)
{
    WaitingRecord record{};
    PutLittleEndian32(record.data(), static_cast<std::uint32_t>(info.number));
    PutName(record.data() + 4, info.name);
    return record;
}

}  // namespace playout
