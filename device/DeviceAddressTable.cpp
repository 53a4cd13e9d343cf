/*
 * Derives the address each parameter has in the pedal's packets from the setting table, which
 * stays the only source. The rows are built at compile time in the setting table's order, so a
 * setting and its row share one position. Lookups by index first reduce a Lo or Hi copy to its
 * setting, then take the row at that position; lookups by address scan the rows.
 */
#include "device/DeviceAddressTable.h"

namespace {

constexpr std::array<DeviceAddressRow, SettingCount> BuildTable() {
    std::array<DeviceAddressRow, SettingCount> rows{};
    for (std::size_t k = 0; k < SettingCount; ++k) {
        const SettingRow& setting = SettingTable[k];
        rows[k] = {setting.Id, setting.Command, setting.A, setting.B, setting.Flag};
    }
    return rows;
}

constexpr ParameterDisplayFormat Tenths{"%.1f", 0.1f};
constexpr ParameterDisplayFormat Hundredths{"%.2f", 0.01f};

// The setting an index edits, itself or through its Lo or Hi copy, and which of them it is.
const SettingRow* SettingOfIndex(std::uint32_t index, std::uint8_t* layer) {
    const Param::LayeredId split = Param::SplitLayer(index);
    const SettingRow* setting = FindSetting(split.Field);
    // A Lo or Hi index counts only when its setting is layered. On this refusal the caller's layer
    // is left unwritten.
    if (!setting || (split.Copy != Param::Layer::Plain && !setting->Layered))
        return nullptr;
    if (layer)
        *layer = static_cast<std::uint8_t>(split.Copy);
    return setting;
}

} // namespace

const std::array<DeviceAddressRow, SettingCount> DeviceAddressTable = BuildTable();

const DeviceAddressRow* FindDeviceAddressRow(std::uint32_t index, std::uint8_t* layer) {
    const SettingRow* setting = SettingOfIndex(index, layer);
    if (!setting)
        return nullptr;
    // The pointer difference is the setting's position, so FindSetting has to return a pointer
    // into SettingTable itself, and BuildTable must keep its order.
    return &DeviceAddressTable[static_cast<std::size_t>(setting - SettingTable.data())];
}

std::vector<const DeviceAddressRow*> FindDeviceAddressRows(std::uint8_t command, std::uint8_t a,
                                                           std::uint8_t b) {
    std::vector<const DeviceAddressRow*> rows;
    for (const DeviceAddressRow& row : DeviceAddressTable)
        if (row.Command == command && row.A == a && row.B == b)
            rows.push_back(&row);
    return rows;
}

std::array<std::uint8_t, 4> ReadAddress(const DeviceAddressRow& row) {
    return {row.A, row.B, row.Flag, 0};
}

std::array<std::uint8_t, 4> WriteAddress(const DeviceAddressRow& row, std::uint8_t layer) {
    // Layer 2 with Flag 1 gives (2 << 1) | 1 = 5; layer 0 leaves just the Flag's low bit.
    return {row.A, row.B, static_cast<std::uint8_t>((layer << 1) | (row.Flag & 1)), 0};
}

bool IsShiftedParameter(std::uint32_t index) {
    // The Lo and Hi copies of the volume curve are not shifted.
    const SettingRow* setting = FindSetting(index);
    return setting && setting->Shifted;
}

const ParameterDisplayFormat* DisplayFormatFor(std::uint32_t index) {
    const SettingRow* setting = SettingOfIndex(index, nullptr);
    if (!setting)
        return nullptr;
    switch (setting->Format) {
    case SettingFormat::Tenths:
        return &Tenths;
    case SettingFormat::Hundredths:
        return &Hundredths;
    case SettingFormat::Plain:
        break;
    }
    return nullptr;
}

bool IsSourceField(std::uint32_t index) {
    // The fields repeat in groups of four from GateEnable, so a source has the same remainder as
    // GateSource. The lower bound is tested first, as the unsigned subtraction would wrap below
    // it.
    return index >= Param::GateEnable && index <= Param::LimiterMidiController &&
           (index - Param::GateEnable) % 4 == Param::GateSource - Param::GateEnable;
}
