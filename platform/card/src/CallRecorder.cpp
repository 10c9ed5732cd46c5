#include "CallRecorder.h"

#include <algorithm>
#include <cstring>

namespace vexmira {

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
    if (m_calls.size() == kCapacity)
        m_calls.pop_front();
    m_calls.push_back(call);
}

std::vector<NV_RECORDED_CALL> CCallRecorder::Snapshot() const
{
    std::lock_guard lock(m_mutex);
    return {m_calls.begin(), m_calls.end()};
}

void CCallRecorder::Clear()
{
    std::lock_guard lock(m_mutex);
    m_calls.clear();
}

}  // namespace vexmira
