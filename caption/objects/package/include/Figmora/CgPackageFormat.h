#pragma once
// The record format of a caption package (.cg): a plain concatenation of records, nothing before,
// between or after them, each
//   255 bytes  entry name: UTF-16LE code units, zero bytes up to the end (at most 127 units, so at
//              least one zero byte ends the name)
//     4 bytes  length N of the file, unsigned, big-endian
//     N bytes  the file
// Entry names are relative paths with backslash separators ("img\logo.png").
//
// A package is outside input (it comes from editing stations and is opened by a name a network
// command gives), so every name read from one passes CheckEntryName before it becomes a path.
// Pure functions; any thread.
#include <QString>
#include <QStringList>

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

namespace figmora {

inline constexpr std::size_t kEntryNameFieldBytes = 255;
inline constexpr std::size_t kRecordHeaderBytes = kEntryNameFieldBytes + 4;
inline constexpr int kMaxEntryNameUnits = 127;
// Readers take a length with the top bit set as invalid, so no record may claim one.
inline constexpr std::uint64_t kMaxEntryBytes = 0x7FFF'FFFFu;

using EntryNameField = std::array<unsigned char, kEntryNameFieldBytes>;

// The zero-padded field for a name; nullopt for an empty name or one over kMaxEntryNameUnits units
// (a name is never cut: a cut name would point the project at a file that is not there).
std::optional<EntryNameField> EncodeEntryNameField(const QString& name);

// The name in a field: the units up to the first zero unit; a 127-unit name ends at the single
// zero byte 254. False, with `reason`, for a field without a terminator.
bool DecodeEntryNameField(std::span<const unsigned char, kEntryNameFieldBytes> field, QString& name,
                          const char*& reason);

// True for a name that may become a file inside an unpack folder: relative, segments separated by
// "\" or "/", no empty segment (so no leading, trailing or doubled separator), no "." or ".."
// segment, no ":" (a drive or a stream), no control character, valid UTF-16. False with `reason`.
bool CheckEntryName(const QString& name, const char*& reason);

// The segments of a name (either separator).
QStringList SplitEntryName(const QString& name);

// The length field's value.
inline std::uint32_t ReadBigEndian32(const unsigned char* p) noexcept
{
    return (std::uint32_t(p[0]) << 24) | (std::uint32_t(p[1]) << 16) | (std::uint32_t(p[2]) << 8) | std::uint32_t(p[3]);
}
inline void WriteBigEndian32(unsigned char* p, std::uint32_t value) noexcept
{
    p[0] = static_cast<unsigned char>(value >> 24);
    p[1] = static_cast<unsigned char>(value >> 16);
    p[2] = static_cast<unsigned char>(value >> 8);
    p[3] = static_cast<unsigned char>(value);
}

// Whether an entry name is the project's: the text from the name's first "." to its end, lowered,
// is ".xml" (so "a.b.xml" is not).
bool IsProjectEntryName(const QString& name);

}  // namespace figmora
