#pragma once
// CgFieldComposer: composes the page renderer's frame field by field again only where something
// changed. A 1920 x 1080 frame redrawn in full costs about twelve frame copies; on air most of it
// (a station logo, a static text, boxes) stays the same from field to field while a crawl, a roll
// and a clock change. So per field the composer compares every layer with what it drew the last
// time it composed that field (the same object, place and pixels), and clears and re-blends, in
// order, only the union of the rectangles that changed, with every layer that overlaps them. The
// result is the full redraw's, byte for byte: outside the changed rectangles the same layers with
// the same pixels lie over the same clear value in the same order.
//
// Threads: owned and used by the renderer's generation thread only, under the page lock.
#include "Figmora/CgGeometry.h"
#include "Figmora/CgLayer.h"

#include <array>
#include <cstdint>
#include <span>
#include <vector>

namespace figmora {

// The blend rule of the compositor (see BlendCaptionPixel), the division by the combined alpha
// done by an exact reciprocal.
std::uint32_t BlendPixelFast(std::uint32_t destination, std::uint32_t source) noexcept;
// Blends count source pixels over count frame pixels, with the copy cases first.
void BlendRow(std::uint32_t* destination, const std::uint32_t* source, int count) noexcept;
// destination := under with over blended onto it, in one pass (under lies on a clear frame).
void BlendRowOver(std::uint32_t* destination, const std::uint32_t* under, const std::uint32_t* over,
                  int count) noexcept;
// BlendRowOver on the baseline instruction set whatever the processor has (for tests: the rows
// above take the widest variant the processor runs).
void BlendRowBaseline(std::uint32_t* destination, const std::uint32_t* under, const std::uint32_t* over,
                      int count) noexcept;

// Per frame row, the columns written since the frame last went out: the block that holds the
// previous frame then needs only those.
class CgChangedRows {
public:
    void Resize(int height);
    void Mark(int y, int left, int right);  // columns [left, right)
    void MarkAll() { m_all = true; }
    void Clear();
    bool All() const noexcept { return m_all; }
    // Columns [left, right) of row y; left >= right when none.
    int Left(int y) const noexcept { return m_left[std::size_t(y)]; }
    int Right(int y) const noexcept { return m_right[std::size_t(y)]; }
    int Height() const noexcept { return static_cast<int>(m_left.size()); }

private:
    std::vector<int> m_left;
    std::vector<int> m_right;
    bool m_all = true;
};

class CgFieldComposer {
public:
    // Forgets what was composed: the next field of each slot is composed in full.
    void Reset();
    // Composes one field of a width x height frame: layers back to front over clear, in the rows
    // of parity `slot` when interlaced, else in every row (slot 0). Only the parts that differ
    // from the last composition of the same slot are written; the frame must hold that
    // composition there (a new frame, size, clear value or mode composes in full). Marks in
    // changed the rows and columns it wrote.
    void Compose(std::uint32_t* frame, int width, int height, int slot, bool interlaced, std::uint32_t clear,
                 std::span<const CgLayer> layers, CgChangedRows& changed);
    // Rectangles cleared and re-blended by the last Compose (for tests and the benchmark).
    const std::vector<CRect>& LastDirty() const noexcept { return m_dirty; }

private:
    struct Snapshot {
        const void* key = nullptr;
        int role = 0;
        CRect rect;
        CRect clip;                        // rect within the frame
        std::vector<std::uint32_t> rows;   // the composed rows of clip, as last drawn
        bool cached = false;               // rows hold the layer as composed last
        int streak = 0;                    // compositions in a row that found it changed
        int skipped = 0;                   // compositions since it was last compared
    };
    struct Format {
        const std::uint32_t* frame = nullptr;
        int width = 0;
        int height = 0;
        bool interlaced = false;
        std::uint32_t clear = 0;
        bool valid = false;
        bool operator==(const Format&) const = default;
    };

    // Copies the composed rows of the layer's clip into the snapshot; with compare, only the rows
    // that differ, and returns the first and last frame row that did (first > last: none).
    void TakeRows(Snapshot& snapshot, const CgLayer& layer, int slot, int step, bool compare, int& first, int& last);
    void AddDirty(const CRect& rect);
    // Whether clip lies wholly within the clip of a layer redrawn whatever its pixels are.
    bool Covered(const CRect& clip) const noexcept;
    void MergeDirty();
    std::vector<std::uint32_t> TakeSpare();

    std::array<std::vector<Snapshot>, 2> m_slots;
    std::array<Format, 2> m_formats;
    std::vector<Snapshot> m_next;
    std::vector<CRect> m_dirty;
    std::vector<CRect> m_clips;  // the layers' clips of the field being composed
    std::vector<bool> m_same;      // per layer: matched, at the same place
    std::vector<CRect> m_certain;  // clips of the layers redrawn whatever their pixels are
    std::vector<CRect> m_parts;  // the parts of a dirty rectangle composed so far
    std::vector<std::vector<std::uint32_t>> m_spare;  // buffers of vanished layers, kept for new ones
};

}  // namespace figmora
