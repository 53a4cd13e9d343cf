#pragma once

#include <cstddef>
#include <cstdint>

// The words both ends of the pedal link agree on: packet layout, categories, commands and
// status bits. The editor's protocol code and the virtual pedal share this header and nothing
// else, so that a mistake on one side cannot be mirrored by the other and pass unseen.
namespace wire {

inline constexpr std::size_t PacketSize = 16;

// Bytes 0..3 of every command packet, little-endian.
inline constexpr std::uint32_t CommandMagic = 0x3EB00E4F;

// Offsets inside a command packet.
inline constexpr std::size_t DirectionOffset = 4;
inline constexpr std::size_t CategoryOffset = 5;
inline constexpr std::size_t CommandOffset = 6;
inline constexpr std::size_t AddressOffset = 8;

inline constexpr std::uint8_t DirectionWrite = 0; // a data packet follows
inline constexpr std::uint8_t DirectionRead = 1;  // an input report follows

inline constexpr std::uint8_t CategoryDevice = 4;
inline constexpr std::uint8_t CategoryPreset = 5;
inline constexpr std::uint8_t CategorySetlist = 7;

namespace DeviceCommand {
// Category 4.
inline constexpr std::uint8_t GetFirmwareVersion = 0;
inline constexpr std::uint8_t GetDeviceId = 1;
inline constexpr std::uint8_t DeviceName = 2;
inline constexpr std::uint8_t EnterUpdateMode = 3;
inline constexpr std::uint8_t GetStatus = 4;
inline constexpr std::uint8_t StoreSettings = 5;
inline constexpr std::uint8_t FactoryReset = 6;
inline constexpr std::uint8_t GetFactoryPresetCount = 8;
// Category 5.
inline constexpr std::uint8_t SetMode = 0;
inline constexpr std::uint8_t CurrentPreset = 2;
inline constexpr std::uint8_t GetPresetTag = 3;
inline constexpr std::uint8_t GetPresetName = 4;
inline constexpr std::uint8_t FxSlotParameter = 5;
inline constexpr std::uint8_t ModuleParameter = 6;
inline constexpr std::uint8_t GlobalParameter = 7;
inline constexpr std::uint8_t GetChangedParameters = 8;
inline constexpr std::uint8_t DiscardEdits = 9;
inline constexpr std::uint8_t StorePreset = 10;
inline constexpr std::uint8_t DeleteUserPreset = 11;
inline constexpr std::uint8_t IsUserSlotUsed = 12;
inline constexpr std::uint8_t PresetParameter = 13;
// Category 7.
inline constexpr std::uint8_t GetSetlistCount = 0;
inline constexpr std::uint8_t GetSlotsPerSetlist = 1;
inline constexpr std::uint8_t GetSetlistFlag = 2;
inline constexpr std::uint8_t SetlistSlotPreset = 3;
inline constexpr std::uint8_t SetlistSlotProgram = 4;
inline constexpr std::uint8_t NotifySetlistChanged = 5;
inline constexpr std::uint8_t SetlistName = 6;
} // namespace DeviceCommand

// Status report, byte 0.
inline constexpr std::uint8_t StatusIndicator1 = 0x01;
inline constexpr std::uint8_t StatusIndicator2 = 0x02;
inline constexpr std::uint8_t StatusEdited = 0x04;
inline constexpr std::uint8_t StatusParametersChanged = 0x08;
inline constexpr std::uint8_t StatusDone = 0x10;
inline constexpr std::uint8_t StatusFailed = 0x20;
inline constexpr std::uint8_t StatusMode = 0x40;
inline constexpr std::uint8_t StatusPresetListChanged = 0x80;
// Status report, byte 1.
inline constexpr std::uint8_t StatusOffline = 0x01;
// Status report: meter bytes 8..10 unsigned, 11..12 signed, 13 the compressor-curve position.
inline constexpr std::size_t StatusMeterOffset = 8;
inline constexpr std::size_t StatusCurveOffset = 13;
inline constexpr std::uint8_t NoCurvePosition = 0xFF;

// Parameter read reply flags (byte 6).
inline constexpr std::uint8_t ParameterControlled = 0x01;

// Preset numbers on the wire: user presets carry bit 7.
inline constexpr std::uint8_t UserPresetBit = 0x80;
inline constexpr std::uint8_t EmptySetlistSlot = 0xFF;

// Name lengths.
inline constexpr std::size_t DeviceNameLength = 16;
inline constexpr std::size_t PresetTagLength = 3;
inline constexpr std::size_t PresetNameLength = 20;
inline constexpr std::size_t SetlistNameLength = 32;
inline constexpr std::size_t DeviceIdOffset = 4; // reply bytes 4..15
inline constexpr std::size_t DeviceIdLength = 12;

// The pedal resets to its factory settings only when the address bytes carry this code.
inline constexpr std::uint8_t FactoryResetCode[4] = {0x52, 0x53, 0x54, 0x21};

} // namespace wire
