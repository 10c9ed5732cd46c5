#include "CgFieldComposer.h"

#include <algorithm>
#include <cstring>

namespace figmora {

namespace {

constexpr std::size_t kMaxSpare = 16;
// Compositions a layer that changed at each of its last two looks is taken as changed unlooked.
constexpr int kVolatileSkips = 8;

}  // namespace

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
