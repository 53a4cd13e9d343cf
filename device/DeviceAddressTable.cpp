#include "device/DeviceAddressTable.h"

#include "base/WireConstants.h"

namespace {
using namespace wire::DeviceCommand;

constexpr std::array<DeviceAddressRow, 112> BuildTable() {
    std::array<DeviceAddressRow, 112> rows{};
    auto set = [&](std::uint32_t index, std::uint8_t command, std::uint8_t a, std::uint8_t b,
                   std::uint8_t flag) {
        rows[index - 10] = {index, command, a, b, flag};
    };
    for (std::uint32_t i = 10; i <= 13; ++i)
        set(i, PresetParameter, static_cast<std::uint8_t>(i - 10), 0, 0);
    for (std::uint32_t i = 14; i <= 33; ++i)
        set(i, FxSlotParameter, static_cast<std::uint8_t>((i - 14) / 4),
            static_cast<std::uint8_t>((i - 14) % 4), 0);
    for (std::uint32_t i = 34; i <= 37; ++i)
        set(i, ModuleParameter, 0, static_cast<std::uint8_t>(i - 34), 0);
    for (std::uint32_t i = 38; i <= 42; ++i)
        set(i, ModuleParameter, 1, static_cast<std::uint8_t>(i - 38), 0);
    constexpr std::uint8_t lfo[19] = {0, 1, 2,  3,  17, 4,  15, 5,  6, 7,
                                      8, 9, 10, 11, 12, 13, 14, 16, 18};
    for (std::uint32_t i = 43; i <= 61; ++i)
        set(i, ModuleParameter, 2, lfo[i - 43], 0);
    for (std::uint32_t i = 62; i <= 73; ++i)
        set(i, ModuleParameter, 2, lfo[i - 12 - 43], 1);
    constexpr std::uint8_t volume[12] = {0, 1, 11, 2, 3, 4, 5, 6, 7, 8, 9, 10};
    for (std::uint32_t i = 74; i <= 85; ++i)
        set(i, ModuleParameter, 3, volume[i - 74], 0);
    set(86, ModuleParameter, 4, 0, 0);
    set(87, ModuleParameter, 4, 1, 0);
    for (std::uint32_t i = 88; i <= 106; ++i)
        set(i, GlobalParameter, static_cast<std::uint8_t>(i - 88), 0, 0);
    constexpr std::uint8_t globals[15] = {22, 19, 25, 27, 33, 26, 21, 20,
                                          23, 24, 28, 29, 30, 31, 32};
    for (std::uint32_t i = 107; i <= 121; ++i)
        set(i, GlobalParameter, globals[i - 107], 0, 0);
    return rows;
}

constexpr ParameterDisplayFormat Tenths{"%.1f", 0.1f};
constexpr ParameterDisplayFormat Hundredths{"%.2f", 0.01f};

std::uint32_t BaseIndex(std::uint32_t index) {
    if (index >= FirstLayeredParameter + HiLayerOffset && index <= LastLayerParameter)
        return index - HiLayerOffset;
    if (index >= FirstLayeredParameter + LoLayerOffset &&
        index <= LastLayeredParameter + LoLayerOffset)
        return index - LoLayerOffset;
    return index;
}
} // namespace

const std::array<DeviceAddressRow, 112> DeviceAddressTable = BuildTable();

const DeviceAddressRow* FindDeviceAddressRow(std::uint32_t index, std::uint8_t* layer) {
    std::uint32_t base = index;
    std::uint8_t found = 0;
    if (index >= FirstDeviceParameter && index <= LastDeviceParameter) {
        found = 0;
    } else if (index >= FirstLayeredParameter + LoLayerOffset &&
               index <= LastLayeredParameter + LoLayerOffset) {
        base = index - LoLayerOffset;
        found = 1;
    } else if (index >= FirstLayeredParameter + HiLayerOffset && index <= LastLayerParameter) {
        base = index - HiLayerOffset;
        found = 2;
    } else {
        return nullptr;
    }
    if (layer)
        *layer = found;
    return &DeviceAddressTable[base - FirstDeviceParameter];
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
    return {row.A, row.B, static_cast<std::uint8_t>((layer << 1) | (row.Flag & 1)), 0};
}

bool IsShiftedParameter(std::uint32_t index) {
    return index == 75 || index == 117;
}

const ParameterDisplayFormat* DisplayFormatFor(std::uint32_t index) {
    switch (index) {
    case 24:
    case 32:
    case 93:
        return &Tenths;
    default:
        break;
    }
    switch (BaseIndex(index)) {
    case 45:
    case 50:
    case 62:
    case 78:
    case 86:
        return &Tenths;
    case 36:
    case 37:
    case 41:
    case 79:
    case 80:
    case 82:
        return &Hundredths;
    default:
        return nullptr;
    }
}
