#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <tuple>

#include "device/SettingTable.h"
#include "simulator/PedalContent.h"
#include "simulator/VirtualPedal.h"

// The editor's setting table against the virtual pedal's own, written apart: a setting the
// editor sends to an address the pedal does not keep, a setting of the pedal the editor never
// reads, or Lo and Hi copies on one side only would each pass the tests of either side alone.
namespace {

using Address = std::tuple<int, int, int, int>; // command, A, B, flag

TEST(SettingTable, EverySettingIsOneThePedalKeepsAndTheEditorHasEveryOneOfThePedals) {
    std::map<Address, std::uint32_t> editor;
    for (const SettingRow& row : SettingTable)
        editor[{row.Command, row.A, row.B, row.Flag}] = row.Id;
    ASSERT_EQ(editor.size(), SettingCount) << "two settings share an address";

    std::map<Address, int> pedal;
    for (const simulator::SettingAddress& address : simulator::SettingAddresses())
        ++pedal[{address.Command, address.A, address.B, address.Flag}];

    for (const auto& [address, id] : editor)
        EXPECT_EQ(pedal.count(address), 1u)
            << "setting " << id << " at " << std::get<0>(address) << " " << std::get<1>(address)
            << " " << std::get<2>(address) << " flag " << std::get<3>(address)
            << " is no setting of the pedal";
    for (const auto& [address, count] : pedal) {
        EXPECT_EQ(count, 1);
        EXPECT_EQ(editor.count(address), 1u)
            << "the pedal's setting at " << std::get<0>(address) << " " << std::get<1>(address)
            << " " << std::get<2>(address) << " flag " << std::get<3>(address)
            << " has no row in the editor";
    }
}

TEST(SettingTable, ASettingHasLoAndHiCopiesExactlyWhereThePedalKeepsTheirLayers) {
    const simulator::VirtualPedal pedal;
    for (const SettingRow& row : SettingTable) {
        std::int16_t value = 0;
        EXPECT_TRUE(pedal.GetValue(row.Command, row.A, row.B, row.Flag, 0, value)) << row.Id;
        for (const int layer : {1, 2})
            EXPECT_EQ(pedal.GetValue(row.Command, row.A, row.B, row.Flag, layer, value),
                      row.Layered)
                << "setting " << row.Id << " layer " << layer;
    }
}

} // namespace
