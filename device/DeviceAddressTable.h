#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "device/SettingTable.h"
#include "model/ParameterIndex.h"

// Where the pedal keeps each device parameter: the category 5 command that reads and writes
// it and the first three address bytes of its packets.
struct DeviceAddressRow {
    std::uint32_t ParamIndex;
    std::uint8_t Command;
    std::uint8_t A;
    std::uint8_t B;
    std::uint8_t Flag;
};

inline constexpr std::uint32_t MaxParameters = Param::Capacity;

// One row for each setting of the setting table, in its order (id order: row k belongs to the
// id FirstDeviceParameter + k).
extern const std::array<DeviceAddressRow, SettingCount> DeviceAddressTable;

// The row and layer of a parameter index: a setting its own row and layer 0, the Lo and Hi
// copies of a layered setting (Param::SplitLayer) the row of the setting and layer 1 or 2.
// Null otherwise.
const DeviceAddressRow* FindDeviceAddressRow(std::uint32_t index, std::uint8_t* layer = nullptr);

// The rows at this command, A and B, whatever their Flag (both LFO sections share a field).
std::vector<const DeviceAddressRow*> FindDeviceAddressRows(std::uint8_t command, std::uint8_t a,
                                                           std::uint8_t b);

// The address bytes of a parameter's packets: a read puts the Flag into byte 2, a write the
// layer in bits 1..2 and the Flag in bit 0.
std::array<std::uint8_t, 4> ReadAddress(const DeviceAddressRow& row);
std::array<std::uint8_t, 4> WriteAddress(const DeviceAddressRow& row, std::uint8_t layer);

// The effect-slot fields that choose a module's control source: GateSource .. LimiterSource.
bool IsSourceField(std::uint32_t index);

// The two parameters held shifted by 9 against the device value (VolumeCurve, ExpressionCurve).
inline constexpr std::int32_t CurveShift = 9;
bool IsShiftedParameter(std::uint32_t index);

// The display format of an integer parameter, null for the plain "%i".
struct ParameterDisplayFormat {
    const char* Format;
    float Scale;
};
const ParameterDisplayFormat* DisplayFormatFor(std::uint32_t index);
