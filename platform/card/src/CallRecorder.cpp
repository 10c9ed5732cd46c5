#include "CallRecorder.h"

#include <algorithm>
#include <cstring>

namespace vexmira {

CCallRecorder::CCallRecorder() : m_ring(std::make_unique<NV_RECORDED_CALL[]>(kCapacity)) {}

void CCallRecorder::Record(const char* function, void* channel, std::initializer_list<std::int64_t> args,
                           int result, std::string_view text)
{
    NV_RECORDED_CALL call{};
    call.pszFunction = function;
    call.hChannel = channel;
    call.nArgCount = static_cast<std::uint32_t>(std::min<std::size_t>(args.size(), 6));
    std::copy_n(args.begin(), call.nArgCount, call.nArgs);
    call.nResult = result;
    // Cut on a character boundary: never leave half a UTF-8 sequence at the end.
    std::size_t n = std::min(text.size(), sizeof call.szText - 1);
    if (n < text.size()) {
        while (n > 0 && (static_cast<unsigned char>(text[n]) & 0xC0) == 0x80)
            --n;
    }
    if (n > 0)
        std::memcpy(call.szText, text.data(), n);
    std::lock_guard lock(m_mutex);
    call.nSequence = ++m_sequence;
    m_ring[m_next] = call;
    m_next = (m_next + 1) % kCapacity;
    m_count = std::min(m_count + 1, kCapacity);
}

std::vector<NV_RECORDED_CALL> CCallRecorder::Snapshot() const
{
    std::vector<NV_RECORDED_CALL> calls;
    std::lock_guard lock(m_mutex);
    calls.reserve(m_count);
    // The oldest sits where the next call goes once the ring is full, else at slot 0.
    const std::size_t oldest = (m_next + kCapacity - m_count) % kCapacity;
    for (std::size_t i = 0; i < m_count; ++i)
        calls.push_back(m_ring[(oldest + i) % kCapacity]);
    return calls;
}

void CCallRecorder::Clear()
{
    std::lock_guard lock(m_mutex);
    m_count = 0;
    m_next = 0;
}

}  // namespace vexmira
