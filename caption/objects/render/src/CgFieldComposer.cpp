#include "CgFieldComposer.h"

#include <algorithm>
#include <bit>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace figmora {

namespace {

constexpr std::size_t kMaxSpare = 16;
// Compositions a layer that changed at each of its last two looks is taken as changed unlooked.
constexpr int kVolatileSkips = 8;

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

namespace {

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

// A band under a text is mostly one colour, and the text's edges repeat a few hundred values: the
// pairs blended last are remembered, sparing the division for most of them.
struct RememberedBlend {
    std::uint32_t under = 0;
    std::uint32_t over = 0;
    std::uint32_t result = 0;  // BlendOne of the two; the zero pair blends to zero
};
using RememberedBlends = std::array<RememberedBlend, 1024>;
thread_local RememberedBlends t_remembered{};

inline std::uint32_t BlendRemembered(RememberedBlends& remembered, std::uint32_t under, std::uint32_t over) noexcept
{
    RememberedBlend& slot = remembered[((over * 0x9E3779B1u) ^ (under * 0x85EBCA77u)) >> 22];
    if (slot.under == under && slot.over == over)
        return slot.result;
    std::uint32_t v = under;
    BlendOne(v, over);
    slot = {under, over, v};
    return v;
}

}  // namespace

#if defined(__SSE2__)
namespace {

// Four pixels of the cases that make up most of a caption, done at once: a source near opaque (a
// copy), a clear source over a translucent destination (the alpha steps down by one) and anything
// over a clear destination (the source, or the destination when the source is zero too). Returns
// the lanes done (bit k for pixel k); the others are left for the pixel-by-pixel rule.
inline int BlendFourFast(const std::uint32_t* under, const std::uint32_t* over, std::uint32_t* out) noexcept
{
    const __m128i zero = _mm_setzero_si128();
    const __m128i u = _mm_loadu_si128(reinterpret_cast<const __m128i*>(under));
    const __m128i o = _mm_loadu_si128(reinterpret_cast<const __m128i*>(over));
    const __m128i au = _mm_srli_epi32(u, 24);
    const __m128i ao = _mm_srli_epi32(o, 24);
    const __m128i opaque = _mm_cmpgt_epi32(ao, _mm_set1_epi32(252));
    const __m128i underClear = _mm_cmpeq_epi32(au, zero);
    const __m128i overClear = _mm_cmpeq_epi32(ao, zero);
    const __m128i underTranslucent =
        _mm_andnot_si128(underClear, _mm_cmplt_epi32(au, _mm_set1_epi32(253)));
    const __m128i stepDown = _mm_and_si128(overClear, underTranslucent);
    // Over a clear destination: the source, unless it is zero altogether.
    const __m128i overZero = _mm_cmpeq_epi32(o, zero);
    const __m128i ontoClear = _mm_andnot_si128(opaque, underClear);
    __m128i result = _mm_and_si128(opaque, o);
    result = _mm_or_si128(result, _mm_and_si128(stepDown, _mm_sub_epi32(u, _mm_set1_epi32(0x01000000))));
    result = _mm_or_si128(result, _mm_and_si128(ontoClear, _mm_or_si128(_mm_and_si128(overZero, u),
                                                                        _mm_andnot_si128(overZero, o))));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out), result);
    return _mm_movemask_ps(_mm_castsi128_ps(_mm_or_si128(_mm_or_si128(opaque, stepDown), ontoClear)));
}

}  // namespace
#endif

void BlendRow(std::uint32_t* d, const std::uint32_t* s, int count) noexcept
{
    int c = 0;
#if defined(__SSE2__)
    for (; c + 4 <= count; c += 4) {
        std::uint32_t under[4];
        std::memcpy(under, d + c, sizeof under);
        const int done = BlendFourFast(under, s + c, d + c);
        if (done != 0xF)
            for (int k = 0; k < 4; ++k)
                if ((done >> k & 1) == 0) {
                    d[c + k] = under[k];
                    BlendOne(d[c + k], s[c + k]);
                }
    }
#endif
    for (; c < count; ++c)
        BlendOne(d[c], s[c]);
}

void BlendRowOver(std::uint32_t* d, const std::uint32_t* under, const std::uint32_t* over, int count) noexcept
{
    RememberedBlends& remembered = t_remembered;  // looked up once a row: a library's thread-local costs a call
    int c = 0;
#if defined(__SSE2__)
    for (; c + 4 <= count; c += 4) {
        for (unsigned rest = ~unsigned(BlendFourFast(under + c, over + c, d + c)) & 0xFu; rest != 0;
             rest &= rest - 1) {
            const int k = c + std::countr_zero(rest);
            d[k] = BlendRemembered(remembered, under[k], over[k]);
        }
    }
#endif
    for (; c < count; ++c)
        d[c] = BlendRemembered(remembered, under[c], over[c]);
}

// ---- changed rows ----

void CgChangedRows::Resize(int height)
{
    m_left.assign(std::size_t(std::max(height, 0)), 0);
    m_right.assign(std::size_t(std::max(height, 0)), 0);
    m_all = true;
}

void CgChangedRows::Mark(int y, int left, int right)
{
    if (y < 0 || y >= Height() || left >= right)
        return;
    int& l = m_left[std::size_t(y)];
    int& r = m_right[std::size_t(y)];
    if (l >= r) {
        l = left;
        r = right;
    } else {
        l = std::min(l, left);
        r = std::max(r, right);
    }
}

void CgChangedRows::Clear()
{
    std::fill(m_left.begin(), m_left.end(), 0);
    std::fill(m_right.begin(), m_right.end(), 0);
    m_all = false;
}

// ---- the composer ----

void CgFieldComposer::Reset()
{
    for (int slot = 0; slot < 2; ++slot) {
        for (Snapshot& s : m_slots[std::size_t(slot)])
            if (m_spare.size() < kMaxSpare)
                m_spare.push_back(std::move(s.rows));
        m_slots[std::size_t(slot)].clear();
        m_formats[std::size_t(slot)] = {};
    }
}

std::vector<std::uint32_t> CgFieldComposer::TakeSpare()
{
    if (m_spare.empty())
        return {};
    std::vector<std::uint32_t> out = std::move(m_spare.back());
    m_spare.pop_back();
    return out;
}

void CgFieldComposer::TakeRows(Snapshot& snapshot, const CgLayer& layer, int slot, int step, bool compare, int& first,
                               int& last)
{
    first = 1;
    last = 0;
    const CRect& clip = snapshot.clip;
    if (clip.IsRectEmpty())
        return;
    const int columns = clip.Width();
    const int y0 = step == 2 && (clip.top & 1) != slot ? clip.top + 1 : clip.top;
    const int rowCount = y0 < clip.bottom ? (clip.bottom - y0 + step - 1) / step : 0;
    const std::size_t need = std::size_t(rowCount) * std::size_t(columns);
    if (snapshot.rows.size() != need) {
        snapshot.rows.resize(need);
        compare = false;
    }
    const std::size_t stride = std::size_t(layer.rect.Width());
    const std::uint32_t* source = layer.pixels + std::size_t(clip.left - layer.rect.left);
    std::uint32_t* cached = snapshot.rows.data();
    const std::size_t rowBytes = std::size_t(columns) * sizeof(std::uint32_t);
    for (int y = y0; y < clip.bottom; y += step, cached += columns) {
        const std::uint32_t* row = source + std::size_t(y - layer.rect.top) * stride;
        if (compare && std::memcmp(cached, row, rowBytes) == 0)
            continue;
        std::memcpy(cached, row, rowBytes);
        if (first > last)
            first = y;
        last = y;
    }
}

bool CgFieldComposer::Covered(const CRect& clip) const noexcept
{
    if (clip.IsRectEmpty())
        return false;
    for (const CRect& c : m_certain)
        if (c.left <= clip.left && c.top <= clip.top && c.right >= clip.right && c.bottom >= clip.bottom)
            return true;
    return false;
}

void CgFieldComposer::AddDirty(const CRect& rect)
{
    if (!rect.IsRectEmpty())
        m_dirty.push_back(rect);
}

void CgFieldComposer::MergeDirty()
{
    // Overlapping rectangles become their bounding box until none overlap: each part of the
    // frame is then cleared and composed once.
    bool merged = true;
    while (merged) {
        merged = false;
        for (std::size_t i = 0; i < m_dirty.size() && !merged; ++i)
            for (std::size_t j = i + 1; j < m_dirty.size(); ++j) {
                CRect common;
                if (!IntersectRect(common, m_dirty[i], m_dirty[j]))
                    continue;
                CRect& a = m_dirty[i];
                const CRect& b = m_dirty[j];
                a = {std::min(a.left, b.left), std::min(a.top, b.top), std::max(a.right, b.right),
                     std::max(a.bottom, b.bottom)};
                m_dirty.erase(m_dirty.begin() + std::ptrdiff_t(j));
                merged = true;
                break;
            }
    }
}

void CgFieldComposer::Compose(std::uint32_t* frame, int width, int height, int slot, bool interlaced,
                              std::uint32_t clear, std::span<const CgLayer> layers, CgChangedRows& changed)
{
    if (frame == nullptr || width <= 0 || height <= 0)
        return;
    slot = interlaced ? (slot & 1) : 0;
    const int step = interlaced ? 2 : 1;
    const CRect page{0, 0, width, height};
    std::vector<Snapshot>& old = m_slots[std::size_t(slot)];
    const Format format{frame, width, height, interlaced, clear, true};
    const bool full = !(m_formats[std::size_t(slot)] == format);
    m_formats[std::size_t(slot)] = format;

    m_dirty.clear();
    m_clips.clear();
    m_next.clear();
    if (full)
        AddDirty(page);
    // Each layer is matched with the first snapshot of the same key after the last match, so the
    // matched ones keep their order; the snapshots passed over have vanished.
    m_same.clear();
    std::size_t searchFrom = 0;
    for (const CgLayer& layer : layers) {
        CRect clip;
        IntersectRect(clip, layer.rect, page);
        m_clips.push_back(clip);
        std::size_t match = old.size();
        if (!full)
            for (std::size_t j = searchFrom; j < old.size(); ++j)
                if (old[j].key == layer.key && old[j].role == layer.role) {
                    match = j;
                    break;
                }
        Snapshot snapshot;
        if (match < old.size()) {
            for (std::size_t j = searchFrom; j < match; ++j)
                AddDirty(old[j].clip);
            searchFrom = match + 1;
            snapshot = std::move(old[match]);
        } else {
            snapshot.rows = TakeSpare();
        }
        const bool matched = match < old.size();
        const bool same = matched && snapshot.rect == layer.rect;
        if (!same && matched)
            AddDirty(snapshot.clip);
        snapshot.key = layer.key;
        snapshot.role = layer.role;
        snapshot.rect = layer.rect;
        snapshot.clip = clip;
        m_same.push_back(same);
        m_next.push_back(std::move(snapshot));
    }
    // The layers redrawn whatever their pixels are: moved, new, or taken as changed.
    m_certain.clear();
    for (std::size_t i = 0; i < m_next.size(); ++i) {
        const Snapshot& s = m_next[i];
        if (!m_same[i] || (s.streak >= 2 && s.skipped < kVolatileSkips))
            m_certain.push_back(m_clips[i]);
    }
    for (std::size_t i = 0; i < m_next.size(); ++i) {
        Snapshot& snapshot = m_next[i];
        const CgLayer& layer = layers[i];
        const CRect& clip = m_clips[i];
        const bool same = m_same[i];
        if (snapshot.streak >= 2 && snapshot.skipped < kVolatileSkips) {
            // Changed at every look lately (a crawl, a roll): taken as changed without a look for
            // a while, which spares comparing and keeping its rows every field.
            ++snapshot.skipped;
            snapshot.cached = false;
            AddDirty(clip);
        } else if (!full && same && Covered(clip)) {
            // Lies wholly within a layer redrawn anyway (the box under a crawl): it is re-blended
            // there whatever its pixels are, so they need no look. Its rows go stale, so once no
            // longer covered it is taken and redrawn whole.
            snapshot.cached = false;
        } else if (!same || !snapshot.cached) {
            int first = 0;
            int last = 0;
            TakeRows(snapshot, layer, slot, step, false, first, last);
            snapshot.cached = true;
            AddDirty(clip);
            if (!same) {
                ++snapshot.streak;
                snapshot.skipped = 0;
            }
        } else {
            int first = 0;
            int last = 0;
            TakeRows(snapshot, layer, slot, step, true, first, last);
            if (first <= last) {
                AddDirty({clip.left, first, clip.right, last + 1});
                ++snapshot.streak;
                snapshot.skipped = 0;
            } else {
                snapshot.streak = 0;
            }
        }
    }
    if (!full)
        for (std::size_t j = searchFrom; j < old.size(); ++j)
            AddDirty(old[j].clip);
    for (Snapshot& s : old)
        if (s.rows.capacity() != 0 && m_spare.size() < kMaxSpare)
            m_spare.push_back(std::move(s.rows));
    old.swap(m_next);
    m_next.clear();
    MergeDirty();

    for (const CRect& dirty : m_dirty) {
        const int y0 = interlaced && (dirty.top & 1) != slot ? dirty.top + 1 : dirty.top;
        const int columns = dirty.Width();
        for (int y = y0; y < dirty.bottom; y += step)
            changed.Mark(y, dirty.left, dirty.right);
        m_parts.clear();
        bool cleared = false;
        std::size_t fusedWith = layers.size();  // a layer already blended with the one under it
        for (std::size_t i = 0; i < layers.size(); ++i) {
            CRect part;
            if (i == fusedWith || !IntersectRect(part, m_clips[i], dirty))
                continue;
            // Over the clear value 0 a layer that meets no layer before it is a copy (the rule
            // puts the source over a clear pixel, and a clear source pixel keeps a clear one).
            bool alone = clear == 0;
            for (const CRect& before : m_parts) {
                CRect common;
                if (alone && IntersectRect(common, before, part))
                    alone = false;
            }
            const CgLayer& layer = layers[i];
            const CgLayer* over = nullptr;
            if (!cleared) {
                cleared = true;
                if (alone && part == dirty) {
                    // A box filling the rectangle with a text over the whole of it (a crawl or
                    // a roll on its band): both are blended in one pass.
                    for (std::size_t j = i + 1; j < layers.size(); ++j) {
                        CRect next;
                        if (!IntersectRect(next, m_clips[j], dirty))
                            continue;
                        if (next == dirty) {
                            over = &layers[j];
                            fusedWith = j;
                        }
                        break;
                    }
                } else {
                    for (int y = y0; y < dirty.bottom; y += step)
                        std::fill_n(frame + std::size_t(y) * std::size_t(width) + std::size_t(dirty.left), columns,
                                    clear);
                }
            }
            const std::size_t stride = std::size_t(layer.rect.Width());
            const int first = interlaced && (part.top & 1) != slot ? part.top + 1 : part.top;
            const std::size_t count = std::size_t(part.Width());
            for (int y = first; y < part.bottom; y += step) {
                const std::uint32_t* source = layer.pixels + std::size_t(y - layer.rect.top) * stride +
                                              std::size_t(part.left - layer.rect.left);
                std::uint32_t* target = frame + std::size_t(y) * std::size_t(width) + std::size_t(part.left);
                if (over) {
                    const std::uint32_t* top = over->pixels + std::size_t(y - over->rect.top) * std::size_t(over->rect.Width()) +
                                               std::size_t(part.left - over->rect.left);
                    BlendRowOver(target, source, top, int(count));
                } else if (alone) {
                    std::memcpy(target, source, count * sizeof(std::uint32_t));
                } else {
                    BlendRow(target, source, int(count));
                }
            }
            m_parts.push_back(part);
        }
        if (!cleared)
            for (int y = y0; y < dirty.bottom; y += step)
                std::fill_n(frame + std::size_t(y) * std::size_t(width) + std::size_t(dirty.left), columns, clear);
    }
}

}  // namespace figmora
