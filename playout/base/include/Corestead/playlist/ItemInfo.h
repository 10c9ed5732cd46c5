#pragma once
// The playlist item record of the whole playout product. Held by the playlist store and the
// playout engine, stored in list files, and carried between machines as one binary archive per
// record. The field names, order, widths and defaults below are binding: the archive, the list file
// and the fingerprint all follow them. A plain value type; copies carry every field, the
// fingerprint and both reserved fields included.
#include <QString>

#include <boost/archive/archive_exception.hpp>
#include <boost/serialization/array_wrapper.hpp>

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace playout {
// Media types (`mediatype`).
inline constexpr std::int32_t kMediaTypeClip = 0;
inline constexpr std::int32_t kMediaTypeSwitcher = 1;
inline constexpr std::int32_t kMediaTypeListFile = 2;
inline constexpr std::int32_t kMediaTypeCapture = 3;
inline constexpr std::int32_t kMediaTypeSeparator = 4;
}  // namespace playout

namespace playout::detail {
// Longest text an archive may carry, in UTF-16 code units. Far beyond any path or remark; it only
// stops a corrupt count from making a loader allocate gigabytes.
inline constexpr std::uint32_t kMaxArchivedTextUnits = 32767;

// One text as a 32-bit count of UTF-16 code units, then the code units.
template <class Archive>
void SerializeText(Archive& ar, QString& text)
{
    if constexpr (Archive::is_saving::value) {
        if (static_cast<std::size_t>(text.size()) > kMaxArchivedTextUnits)
            throw boost::archive::archive_exception(boost::archive::archive_exception::other_exception,
                                                    "item text too long to archive");
        std::uint32_t count = static_cast<std::uint32_t>(text.size());
        std::vector<std::uint16_t> units(text.utf16(), text.utf16() + count);
        ar & count;
        if (count > 0)
            ar & boost::serialization::make_array(units.data(), count);
    } else {
        std::uint32_t count = 0;
        ar & count;
        if (count > kMaxArchivedTextUnits)
            throw boost::archive::archive_exception(boost::archive::archive_exception::other_exception,
                                                    "archived item text too long");
        std::vector<std::uint16_t> units(count);
        if (count > 0)
            ar & boost::serialization::make_array(units.data(), count);
        text = QString(reinterpret_cast<const QChar*>(units.data()), static_cast<qsizetype>(count));
    }
}
}  // namespace playout::detail

struct ItemInfo {
    std::int32_t soleid = 0;        // identity of the item (global id counter of the store)
    std::int32_t index = -1;        // position in its list, from 0; every store operation finds items by it
    std::int32_t mediatype = 0;     // playout::kMediaType*
    std::int32_t totallen = 0;      // packed time code hh<<24 | mm<<16 | ss<<8 | ff
    std::int32_t inpoint = 0;       // packed time code
    std::int32_t outpoint = 0;      // packed time code; a whole clip has outpoint == totallen
    std::int32_t breakpoint = 0;    // break point kept with the item (playout engine)
    std::int32_t mediawidth = 0;    // pixels
    std::int32_t mediaheight = 0;   // pixels
    std::int32_t mediafps = 25;     // frames per second of the source
    std::int32_t starttime = 0;     // time of day in milliseconds
    std::int32_t playtime = -1;     // time of day in milliseconds, -1 when not set
    std::int32_t playmode = -1;     // 0 to 5
    std::int32_t reserved1 = -1;    // copied with the record; never archived, stored or fingerprinted
    QString mediapath;              // logical media path, switcher/capture source text, or list file name
    std::int32_t reserved2 = -1;    // copied with the record; never archived, stored or fingerprinted
    QString cgpath;                 // caption package, logical path; empty when none
    QString remark;                 // operator's remark
    std::int32_t enablestate = 0;   // separator rows carry 2
    std::int32_t timeerror = 0;
    std::int32_t fileexist = 1;     // 1 when the source was found available
    std::int32_t playstate = 3;     // 0 on air, 1 waiting, 2 played, 3 not played
    std::int32_t audiochannel = 3;
    std::int32_t StopLineState = 0;
    std::int32_t CountDownState = 0; // two flag bits
    std::int32_t IsCountDown = 0;
    std::uint32_t crc = 0;          // item fingerprint (playout::ComputeItemFingerprint)

    // One routine for saving and loading: fields 1 to 13, the three texts, fields 19 to 27. The
    // reserved fields are left out, so a loaded record keeps whatever it held before. Throws
    // boost::archive::archive_exception on a text longer than kMaxArchivedTextUnits.
    template <class Archive>
    void serialize(Archive& ar, const unsigned int version)
    {
        if (version != 0)  // only version 0 exists; a higher one is a foreign or corrupt archive
            throw boost::archive::archive_exception(boost::archive::archive_exception::unsupported_class_version,
                                                    "ItemInfo");
        ar & soleid & index & mediatype & totallen & inpoint & outpoint & breakpoint & mediawidth & mediaheight &
            mediafps & starttime & playtime & playmode;
        playout::detail::SerializeText(ar, mediapath);
        playout::detail::SerializeText(ar, cgpath);
        playout::detail::SerializeText(ar, remark);
        ar & enablestate & timeerror & fileexist & playstate & audiochannel & StopLineState & CountDownState &
            IsCountDown & crc;
    }

    friend bool operator==(const ItemInfo&, const ItemInfo&) = default;
};

namespace playout {

// The item fingerprint: CRC-32 over the 13 integers soleid..playmode (little-endian), the three
// texts in the ANSI code page (GBK, no terminator; characters it lacks count as '?') and the 8
// integers enablestate..IsCountDown. reserved1, reserved2 and crc are not part of it.
// Thread-safe; allocates only the converted texts.
std::uint32_t ComputeItemFingerprint(const ItemInfo& item);

// The list fingerprint: CRC-32 over the items' crc values in order, 4 bytes little-endian each;
// 0 for an empty list.
std::uint32_t ComputeListFingerprint(std::span<const ItemInfo> items);

// The record as one Boost binary archive (standard header, class information once, then the
// fields). nullopt, with the reason in `error`, when a text is too long to archive.
std::optional<std::string> SaveItemArchive(const ItemInfo& item, std::string* error = nullptr);

// Reads one archive made by SaveItemArchive. On success the fields of `item` are replaced (the
// reserved fields keep their values) and true is returned. A truncated, corrupt or foreign
// archive returns false with the reason in `error` and leaves `item` untouched. Never throws.
bool LoadItemArchive(const void* data, std::size_t size, ItemInfo& item, std::string* error = nullptr);

}  // namespace playout
