#pragma once

#include <cstddef>
#include <cstdint>

// The preset file ("brisko": one preset) and the backup file ("brisko_all": the global settings,
// the setlists and the 100 user presets): a 28-byte header, then tagged chunks, most of them
// lists of (record id, value) pairs. Everything is little-endian and unpadded.
namespace presetfile {

inline constexpr std::uint32_t FileMagic = 0xD01B60D6;
inline constexpr std::uint32_t FormatVersion = 1;
inline constexpr std::uint32_t ChunkVersion = 1;
inline constexpr std::size_t KindSize = 16;
inline constexpr std::size_t FileHeaderSize = 28;
inline constexpr std::size_t ChunkHeaderSize = 16;
inline constexpr std::size_t RecordSize = 4;
inline constexpr std::size_t NameBodySize = 28;
inline constexpr std::size_t UserPresets = 100;
// The first 16 characters of "KESTRO-BRISKO-pre" and "KESTRO-BRISKO-all", no terminator.
inline constexpr char PresetKind[KindSize + 1] = "KESTRO-BRISKO-pr";
inline constexpr char BackupKind[KindSize + 1] = "KESTRO-BRISKO-al";

// Record ids of the module chunks carry the layer in bits 13 and 14.
inline constexpr std::uint16_t LoRecordBit = 0x2000;
inline constexpr std::uint16_t HiRecordBit = 0x4000;
inline constexpr std::uint16_t PlainRecordMask = 0x1FFF;

// The four ASCII characters of a tag, the first in the lowest byte.
constexpr std::uint32_t Tag(const char (&text)[5]) {
    return static_cast<std::uint32_t>(static_cast<unsigned char>(text[0])) |
           static_cast<std::uint32_t>(static_cast<unsigned char>(text[1])) << 8 |
           static_cast<std::uint32_t>(static_cast<unsigned char>(text[2])) << 16 |
           static_cast<std::uint32_t>(static_cast<unsigned char>(text[3])) << 24;
}

} // namespace presetfile
