#include "PlatformOs/StreamCopy.h"

#include <cstdint>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace platform {

namespace {

// Below this, the copy stays in the cache, where the next reader on any core finds it cheaply.
constexpr std::size_t kStreamFrom = 256 * 1024;

}  // namespace

void StreamCopy(void* target, const void* source, std::size_t bytes) noexcept
{
#if defined(__SSE2__)
    if (bytes >= kStreamFrom) {
        auto* d = static_cast<std::uint8_t*>(target);
        const auto* s = static_cast<const std::uint8_t*>(source);
        // Plain copy up to the target's first 16-byte boundary; streaming stores need it aligned.
        const std::size_t head = (16 - (reinterpret_cast<std::uintptr_t>(d) & 15)) & 15;
        std::memcpy(d, s, head);
        d += head;
        s += head;
        bytes -= head;
        const std::size_t blocks = bytes / 64;
        for (std::size_t i = 0; i < blocks; ++i, d += 64, s += 64) {
            const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s));
            const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + 16));
            const __m128i c = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + 32));
            const __m128i e = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + 48));
            _mm_stream_si128(reinterpret_cast<__m128i*>(d), a);
            _mm_stream_si128(reinterpret_cast<__m128i*>(d + 16), b);
            _mm_stream_si128(reinterpret_cast<__m128i*>(d + 32), c);
            _mm_stream_si128(reinterpret_cast<__m128i*>(d + 48), e);
        }
        std::memcpy(d, s, bytes % 64);
        // Streaming stores are weakly ordered: fence them before whatever tells the reader.
        _mm_sfence();
        return;
    }
#endif
    if (bytes > 0)
        std::memcpy(target, source, bytes);
}

}  // namespace platform
