#pragma once
// The text and layer attributes of one caption layer. The caption plug-in fills one for every
// layer update and it reaches the render service inside the update command, so its 140-byte form
// is a wire format: it is written and read field by field (ToBytes/FromBytes), never by copying
// the struct, whose in-memory form carries more than the wire does.
//
// Plain value type: no locking; any thread that owns a copy may use it.
#include <QString>

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>

class Obj_TimeControl;

// Our own LOGFONTW: the font description as the senders write it. The face name is UTF-16 code
// units (char16_t, since wchar_t is 32 bits here), zero-terminated within its 32 units.
struct LOGFONTW {
    std::int32_t lfHeight = 0;
    std::int32_t lfWidth = 0;
    std::int32_t lfEscapement = 0;
    std::int32_t lfOrientation = 0;
    std::int32_t lfWeight = 0;
    std::uint8_t lfItalic = 0;
    std::uint8_t lfUnderline = 0;
    std::uint8_t lfStrikeOut = 0;
    std::uint8_t lfCharSet = 0;
    std::uint8_t lfOutPrecision = 0;
    std::uint8_t lfClipPrecision = 0;
    std::uint8_t lfQuality = 0;
    std::uint8_t lfPitchAndFamily = 0;
    char16_t lfFaceName[32] = {};

    static constexpr std::size_t kFaceNameUnits = 32;
    // The face name up to its terminator (all 32 units when a sender left none).
    QString FaceName() const;
    // Stores at most 31 units and a terminator, zeroing the rest: a longer name is cut, as the
    // senders' dialogs cut it.
    void SetFaceName(const QString& name);
};

struct FontAtrribute {
    // Wire offsets; the record has no gaps.
    static constexpr std::size_t kLogFontSize = 92;
    static constexpr std::size_t kOffsetTextColor = 92;
    static constexpr std::size_t kOffsetTextAlpha = 96;
    static constexpr std::size_t kOffsetEdgeColor = 100;
    static constexpr std::size_t kOffsetEdgeWidth = 104;
    static constexpr std::size_t kOffsetEdgeAlpha = 108;
    static constexpr std::size_t kOffsetBkColor = 112;
    static constexpr std::size_t kOffsetBkAlpha = 116;
    static constexpr std::size_t kOffsetItemInterval = 120;
    static constexpr std::size_t kOffsetSpeed = 124;
    static constexpr std::size_t kOffsetRepeat = 128;
    static constexpr std::size_t kOffsetListInterval = 132;
    static constexpr std::size_t kOffsetContentList = 136;
    static constexpr std::size_t kWireSize = kOffsetContentList + 4;
    using WireBytes = std::array<std::uint8_t, kWireSize>;

    LOGFONTW font;
    std::uint32_t textColor = 0;   // COLORREF 0x00BBGGRR
    std::int32_t textAlpha = 0;    // 0..255
    std::uint32_t edgeColor = 0;   // COLORREF of the glyph outline; logo types 10 and 11: the width
    std::int32_t edgeWidth = 0;    // pixels
    std::int32_t edgeAlpha = 0;    // 0..255; logo types 10 and 11: the height
    std::uint32_t bkColor = 0;     // 0xAABBGGRR: the top byte is the background alpha
    std::int32_t bkAlpha = 0;      // 0..255, equal to bkColor's top byte
    std::int32_t itemInterval = 0; // seconds between items, as the sender set it (not read by the renderer)
    std::int32_t speed = 0;        // moving text speed; countdown: display form (1 min:sec, 0 seconds)
    std::int32_t repeat = 0;       // passes over the content list; 0 endless in the render service
    std::int32_t listInterval = 0; // seconds before the list starts
    // Wire field at 136: a flag whose lowest byte, when not 0, says that the layer's content list
    // waits in the channel's content-list block. It is only ever a flag: it is never read as an
    // address, whatever a sender put there.
    std::uint32_t contentList = 0;

    // In memory only, never on the wire: the content list an editor preview hands to the page
    // renderer in the same process (null when there is none). Shared and read-only, so a copied
    // record cannot outlive the list it names.
    std::shared_ptr<const Obj_TimeControl> previewList;

    // The defaults a layer gets when its sender sent all zeros. Escapement, orientation, italic,
    // underline, strike-out, character set, pitch and family and the content-list field are left
    // as they were: callers call it on a zeroed record.
    void SetDefault();

    bool HasContentListFlag() const noexcept { return (contentList & 0xFFu) != 0; }

    WireBytes ToBytes() const;
    static FontAtrribute FromBytes(const WireBytes& bytes);
    // Reads the first kWireSize bytes; nullopt when fewer are given.
    static std::optional<FontAtrribute> FromBytes(std::span<const std::uint8_t> bytes);
    // True when all 140 bytes are zero: the senders' way of asking for the defaults.
    static bool IsAllZero(std::span<const std::uint8_t> bytes);
};

static_assert(FontAtrribute::kWireSize == 140, "FontAtrribute is 140 bytes on the wire");
static_assert(FontAtrribute::kLogFontSize == 28 + 2 * LOGFONTW::kFaceNameUnits, "LOGFONTW is 92 bytes on the wire");
