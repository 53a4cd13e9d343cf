#pragma once

#include <cstdint>

namespace resources {

// The firmware image the program carries (ResourceType::Firmware): an opaque block that starts
// with its magic; the program writes it out whole for the updater.
constexpr uint32_t FirmwareImageId = 1;
constexpr uint32_t FirmwareImageSize = 90168;
inline constexpr char FirmwareMagic[8] = {'K', 'E', 'S', 'T', 'R', 'O', 'F', 'W'};
constexpr uint8_t FirmwareVersionMajor = 1;
constexpr uint8_t FirmwareVersionMinor = 3;
constexpr uint8_t FirmwareVersionPatch = 2;

} // namespace resources
