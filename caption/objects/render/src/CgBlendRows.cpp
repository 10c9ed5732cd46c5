// The compositor's blend over runs of pixels. A crawl or roll band is re-blended every field over
// its box; its text's soft edges need the division by the combined alpha at a few hundred
// thousand pixels a frame, where a pixel-by-pixel fallback stalled on every edge. So every case of
// the rule is done on whole vectors of pixels, eight at a time where the processor has AVX2 (four
// with the baseline SSE2), and the run picks its variant once per process.
//
// The division: x / a for x <= 255 x (As + Ad) < 2^17 and 1 <= a <= 256 is floor((x + 0.5) x
// (1 / a)) in single precision: the true quotient lies at least 0.5 / 256 from an integer while
// the float error stays below 2^-22 x 256, so truncation gives the exact integer quotient. The
// shift by 8 of an opaque destination is the same with a = 256. A test runs every alpha pair
// through the vector path against the rule.
#include "CgFieldComposer.h"

#include <algorithm>
#include <array>
#include <cstring>

namespace figmora {

namespace {

// ceil(2^24 / a) for a = 1..256: (x * r[a]) >> 24 equals x / a for every x the blend divides
// (x <= 255 x (As + Ad) < 2^17), which a test checks over the whole range.
constexpr std::array<std::uint32_t, 257> kReciprocal = [] {
    std::array<std::uint32_t, 257> r{};
    for (std::uint32_t a = 1; a <= 256; ++a)
        r[a] = ((1u << 24) + a - 1) / a;
    return r;
}();

inline std::uint32_t Channel(std::uint32_t v, int shift) noexcept
{
    return (v >> shift) & 0xFFu;
}

// Both alphas between 1 and 252 (the destination's) or 1 and 252 (the source's).
inline std::uint32_t BlendTranslucent(std::uint32_t d, std::uint32_t s, std::uint32_t ad, std::uint32_t as) noexcept
{
    if (ad >= 253) {
        const std::uint32_t keep = 255 - as;
        std::uint32_t out = d & 0xFF000000u;
        out |= ((Channel(d, 0) * keep + Channel(s, 0) * as) >> 8) & 0xFFu;
        out |= (((Channel(d, 8) * keep + Channel(s, 8) * as) >> 8) & 0xFFu) << 8;
        out |= (((Channel(d, 16) * keep + Channel(s, 16) * as) >> 8) & 0xFFu) << 16;
        return out;
    }
    const std::uint32_t t = (as * ad) >> 8;
    const std::uint32_t a = std::min<std::uint32_t>(as + ad - t, 256);
    const std::uint32_t k = ad - t;
    const std::uint64_t r = kReciprocal[a];
    const auto divide = [r](std::uint32_t x) { return std::uint32_t((std::uint64_t(x) * r) >> 24) & 0xFFu; };
    std::uint32_t out = ((a - 1) & 0xFFu) << 24;
    out |= divide(Channel(d, 0) * k + Channel(s, 0) * as);
    out |= divide(Channel(d, 8) * k + Channel(s, 8) * as) << 8;
    out |= divide(Channel(d, 16) * k + Channel(s, 16) * as) << 16;
    return out;
}

inline void BlendOne(std::uint32_t& d, std::uint32_t src) noexcept
{
    const std::uint32_t as = src >> 24;
    if (as >= 253) {
        d = src;
        return;
    }
    const std::uint32_t dst = d;
    const std::uint32_t ad = dst >> 24;
    if (ad == 0) {
        if (src != 0)
            d = src;
        return;
    }
    if (as == 0 && ad < 253) {
        d = dst - 0x01000000u;  // the alpha loses one step, the colours stay
        return;
    }
    d = BlendTranslucent(dst, src, ad, as);
}

// ---- whole vectors of pixels (GCC and Clang vector types) ----

using U4 = std::uint32_t __attribute__((vector_size(16)));
using I4 = std::int32_t __attribute__((vector_size(16)));
using F4 = float __attribute__((vector_size(16)));
using U8 = std::uint32_t __attribute__((vector_size(32)));
using I8 = std::int32_t __attribute__((vector_size(32)));
using F8 = float __attribute__((vector_size(32)));

template <typename I>
[[gnu::always_inline]] inline bool AnyLane(const I& mask) noexcept
{
    std::uint64_t words[sizeof(I) / 8];
    std::memcpy(words, &mask, sizeof words);
    std::uint64_t any = 0;
    for (const std::uint64_t w : words)
        any |= w;
    return any != 0;
}

// One channel of the general case: (dc x k + sc x As) / a, truncated (vectors passed by reference:
// by value they would take another calling convention on the baseline build).
template <typename I, typename F>
[[gnu::always_inline]] inline void DivideChannel(const I& d, const I& s, const F& k, const F& as, const F& reciprocal,
                                                 int shift, I& out) noexcept
{
    const F dc = __builtin_convertvector((d >> shift) & 0xFF, F);
    const F sc = __builtin_convertvector((s >> shift) & 0xFF, F);
    out = __builtin_convertvector((dc * k + sc * as + 0.5f) * reciprocal, I) & 0xFF;
}

// out := under with over blended onto it, for the pixels of one vector; out may be under.
template <typename U, typename I, typename F>
[[gnu::always_inline]] inline void BlendLanes(std::uint32_t* out, const std::uint32_t* under,
                                              const std::uint32_t* over) noexcept
{
    U du;
    U su;
    std::memcpy(&du, under, sizeof du);
    std::memcpy(&su, over, sizeof su);
    const I d = (I)du;
    const I s = (I)su;
    const I ad = (I)(du >> 24);
    const I as = (I)(su >> 24);
    const I opaque = as > 252;
    const I underClear = ad == 0;
    const I underOpaque = ad > 252;
    const I overZero = s == 0;
    // A clear source over a translucent destination: the alpha steps down by one.
    const I stepDown = (as == 0) & ~underOpaque & ~underClear;
    const I general = ~(opaque | underClear | stepDown);
    I r = (opaque & s) | (underClear & ~opaque & ((overZero & d) | (~overZero & s))) |
          (stepDown & (I)(du - 0x01000000u));
    if (AnyLane(general)) {
        const I t = (as * ad) >> 8;
        I a = as + ad - t;
        a = (a & (a <= 256)) | (256 & (a > 256));
        I k = ad - t;
        // Over an opaque destination the rule keeps its alpha and shifts by 8 (a = 256).
        k = (underOpaque & (255 - as)) | (~underOpaque & k);
        a = (underOpaque & 256) | (~underOpaque & a);
        a = (a & (a > 0)) | (1 & (a <= 0));  // lanes the rule does not divide in
        const F reciprocal = 1.0f / __builtin_convertvector(a, F);
        const F kf = __builtin_convertvector(k, F);
        const F af = __builtin_convertvector(as, F);
        I blue;
        I green;
        I red;
        DivideChannel<I, F>(d, s, kf, af, reciprocal, 0, blue);
        DivideChannel<I, F>(d, s, kf, af, reciprocal, 8, green);
        DivideChannel<I, F>(d, s, kf, af, reciprocal, 16, red);
        const U alphaBits = (U)(underOpaque & d & ~0x00FFFFFF) | ((U)(~underOpaque & ((a - 1) & 0xFF)) << 24);
        const U g = alphaBits | (U)blue | ((U)green << 8) | ((U)red << 16);
        r |= general & (I)g;
    }
    std::memcpy(out, &r, sizeof r);
}

template <typename U, typename I, typename F>
[[gnu::always_inline]] inline void BlendRun(std::uint32_t* out, const std::uint32_t* under, const std::uint32_t* over,
                                            int count) noexcept
{
    constexpr int kLanes = int(sizeof(U) / sizeof(std::uint32_t));
    int c = 0;
    for (; c + kLanes <= count; c += kLanes)
        BlendLanes<U, I, F>(out + c, under + c, over + c);
    for (; c < count; ++c) {
        std::uint32_t v = under[c];
        BlendOne(v, over[c]);
        out[c] = v;
    }
}

void BlendRunBaseline(std::uint32_t* out, const std::uint32_t* under, const std::uint32_t* over, int count) noexcept
{
    BlendRun<U4, I4, F4>(out, under, over, count);
}

#if defined(__x86_64__) || defined(__i386__)
[[gnu::target("avx2")]] void BlendRunAvx2(std::uint32_t* out, const std::uint32_t* under, const std::uint32_t* over,
                                          int count) noexcept
{
    BlendRun<U8, I8, F8>(out, under, over, count);
}
#endif

using BlendRunFunction = void (*)(std::uint32_t*, const std::uint32_t*, const std::uint32_t*, int) noexcept;

BlendRunFunction PickBlendRun() noexcept
{
#if defined(__x86_64__) || defined(__i386__)
    __builtin_cpu_init();
    if (__builtin_cpu_supports("avx2"))
        return BlendRunAvx2;
#endif
    return BlendRunBaseline;
}

BlendRunFunction BlendRunOfThisProcessor() noexcept
{
    static const BlendRunFunction run = PickBlendRun();
    return run;
}

}  // namespace

std::uint32_t BlendPixelFast(std::uint32_t d, std::uint32_t s) noexcept
{
    const std::uint32_t ad = d >> 24;
    const std::uint32_t as = s >> 24;
    if (ad == 0)
        return s == 0 ? d : s;
    if (as >= 253)
        return s;
    if (as == 0) {
        // A clear source pixel still moves a translucent one: its alpha loses one step (and the
        // colours of an opaque one lose a 256th).
        if (ad >= 253)
            return BlendTranslucent(d, s, ad, 0);
        return (d & 0x00FFFFFFu) | ((ad - 1) << 24);
    }
    return BlendTranslucent(d, s, ad, as);
}

void BlendRow(std::uint32_t* d, const std::uint32_t* s, int count) noexcept
{
    BlendRunOfThisProcessor()(d, d, s, count);
}

void BlendRowOver(std::uint32_t* d, const std::uint32_t* under, const std::uint32_t* over, int count) noexcept
{
    BlendRunOfThisProcessor()(d, under, over, count);
}

void BlendRowBaseline(std::uint32_t* d, const std::uint32_t* under, const std::uint32_t* over, int count) noexcept
{
    BlendRunBaseline(d, under, over, count);
}

}  // namespace figmora
