/*
 * Checks the device address table, the parameter ids and the display formats against numbers held
 * here as literals. One list gives the address row of ids 10 to 121, and the first two tests both
 * read it: one compares the table with it position by position, the other goes through the lookup
 * by id, including the ids that borrow another id's row. Two sets of ids decide which format each
 * parameter must have, first as the format record and then as the text a live parameter manager
 * produces. The tests share only these constants, so they can run in any order.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <set>
#include <string>

#include "device/BriskoProcess.h"
#include "device/DeviceAddressTable.h"
#include "model/PARAMETER_MANAGER.h"

// The pedal's address of every device parameter and the display formats, written out once as
// data. A round trip through the table cannot see two rows swapped; this can. The numbers stay
// written out, not taken from the setting table or the model's names, so that the check stays
// independent of what it checks.
namespace {

// Expected keeps its rows in ascending Index order without a gap from 10, so the row of id n sits
// at position n - 10. The lookup test indexes by that rule, so a row added or moved must keep it.
struct Row {
    std::uint32_t Index;
    // Flag is part of the address: ids 50 and 62 both have command 6, A 2, B 5 and differ only in
    // Flag, 0 against 1.
    std::uint8_t Command, A, B, Flag;
};

// index, command, A, B, flag
// clang-format off
constexpr Row Expected[] = {
    {10, 13, 0, 0, 0}, {11, 13, 1, 0, 0}, {12, 13, 2, 0, 0}, {13, 13, 3, 0, 0}, {14, 5, 0, 0, 0},
    {15, 5, 0, 1, 0}, {16, 5, 0, 2, 0}, {17, 5, 0, 3, 0}, {18, 5, 1, 0, 0}, {19, 5, 1, 1, 0},
    {20, 5, 1, 2, 0}, {21, 5, 1, 3, 0}, {22, 5, 2, 0, 0}, {23, 5, 2, 1, 0}, {24, 5, 2, 2, 0},
    {25, 5, 2, 3, 0}, {26, 5, 3, 0, 0}, {27, 5, 3, 1, 0}, {28, 5, 3, 2, 0}, {29, 5, 3, 3, 0},
    {30, 5, 4, 0, 0}, {31, 5, 4, 1, 0}, {32, 5, 4, 2, 0}, {33, 5, 4, 3, 0}, {34, 6, 0, 0, 0},
    {35, 6, 0, 1, 0}, {36, 6, 0, 2, 0}, {37, 6, 0, 3, 0}, {38, 6, 1, 0, 0}, {39, 6, 1, 1, 0},
    {40, 6, 1, 2, 0}, {41, 6, 1, 3, 0}, {42, 6, 1, 4, 0}, {43, 6, 2, 0, 0}, {44, 6, 2, 1, 0},
    {45, 6, 2, 2, 0}, {46, 6, 2, 3, 0}, {47, 6, 2, 17, 0}, {48, 6, 2, 4, 0}, {49, 6, 2, 15, 0},
    {50, 6, 2, 5, 0}, {51, 6, 2, 6, 0}, {52, 6, 2, 7, 0}, {53, 6, 2, 8, 0}, {54, 6, 2, 9, 0},
    {55, 6, 2, 10, 0}, {56, 6, 2, 11, 0}, {57, 6, 2, 12, 0}, {58, 6, 2, 13, 0}, {59, 6, 2, 14, 0},
    {60, 6, 2, 16, 0}, {61, 6, 2, 18, 0}, {62, 6, 2, 5, 1}, {63, 6, 2, 6, 1}, {64, 6, 2, 7, 1},
    {65, 6, 2, 8, 1}, {66, 6, 2, 9, 1}, {67, 6, 2, 10, 1}, {68, 6, 2, 11, 1}, {69, 6, 2, 12, 1},
    {70, 6, 2, 13, 1}, {71, 6, 2, 14, 1}, {72, 6, 2, 16, 1}, {73, 6, 2, 18, 1}, {74, 6, 3, 0, 0},
    {75, 6, 3, 1, 0}, {76, 6, 3, 11, 0}, {77, 6, 3, 2, 0}, {78, 6, 3, 3, 0}, {79, 6, 3, 4, 0},
    {80, 6, 3, 5, 0}, {81, 6, 3, 6, 0}, {82, 6, 3, 7, 0}, {83, 6, 3, 8, 0}, {84, 6, 3, 9, 0},
    {85, 6, 3, 10, 0}, {86, 6, 4, 0, 0}, {87, 6, 4, 1, 0}, {88, 7, 0, 0, 0}, {89, 7, 1, 0, 0},
    {90, 7, 2, 0, 0}, {91, 7, 3, 0, 0}, {92, 7, 4, 0, 0}, {93, 7, 5, 0, 0}, {94, 7, 6, 0, 0},
    {95, 7, 7, 0, 0}, {96, 7, 8, 0, 0}, {97, 7, 9, 0, 0}, {98, 7, 10, 0, 0}, {99, 7, 11, 0, 0},
    {100, 7, 12, 0, 0}, {101, 7, 13, 0, 0}, {102, 7, 14, 0, 0}, {103, 7, 15, 0, 0},
    {104, 7, 16, 0, 0}, {105, 7, 17, 0, 0}, {106, 7, 18, 0, 0}, {107, 7, 22, 0, 0},
    {108, 7, 19, 0, 0}, {109, 7, 25, 0, 0}, {110, 7, 27, 0, 0}, {111, 7, 33, 0, 0},
    {112, 7, 26, 0, 0}, {113, 7, 21, 0, 0}, {114, 7, 20, 0, 0}, {115, 7, 23, 0, 0},
    {116, 7, 24, 0, 0}, {117, 7, 28, 0, 0}, {118, 7, 29, 0, 0}, {119, 7, 30, 0, 0},
    {120, 7, 31, 0, 0}, {121, 7, 32, 0, 0},
};
// clang-format on

// The parameters shown in tenths and in hundredths, the Lo and Hi copies of the module fields
// among them; every other integer parameter shows "%i".
const std::set<std::uint32_t> Tenths = {24,  32,  93,  45,  50,  62,  78,  86,  133,
                                        138, 150, 166, 174, 187, 192, 204, 220, 228};
// A base id from 34 to 87 brings its two copies along, at +88 and +142: 36 gives 124 and 178. No
// id may be in both sets, since the format test looks at tenths first.
const std::set<std::uint32_t> Hundredths = {36,  37,  41,  79,  80,  82,  124, 125, 129,
                                            167, 168, 170, 178, 179, 183, 221, 222, 224};

} // namespace

TEST(AddressTable, EveryRowHoldsTheAddressOfItsParameter) {
    // Ids 10 to 121 inclusive make 112 rows.
    static_assert(std::size(Expected) == 112);
    // Fatal on a mismatch, because the loop reads both tables up to this size.
    ASSERT_EQ(DeviceAddressTable.size(), std::size(Expected));
    for (std::size_t k = 0; k < std::size(Expected); ++k) {
        const Row& e = Expected[k];
        const DeviceAddressRow& row = DeviceAddressTable[k];
        SCOPED_TRACE(e.Index);
        EXPECT_EQ(row.ParamIndex, e.Index);
        EXPECT_EQ(row.Command, e.Command);
        EXPECT_EQ(row.A, e.A);
        EXPECT_EQ(row.B, e.B);
        EXPECT_EQ(row.Flag, e.Flag);
    }
}

TEST(AddressTable, TheLayerCopiesUseTheRowOfTheirBaseAndNothingElseHasARow) {
    // Runs well past the last id with a row, 229, so that the ids below 10 and above the copies
    // are seen to find nothing.
    for (std::uint32_t index = 0; index < 400; ++index) {
        SCOPED_TRACE(index);
        // Zero stands for "no row expected"; no real base is below 10.
        std::uint32_t base = 0;
        std::uint8_t layer = 0;
        if (index >= 10 && index <= 121) {
            base = index;
        } else if (index >= 122 && index <= 175) {
            // Id 130 has base 42 and layer 1, so it must find Expected[32], which is {42, 6, 1, 4,
            // 0}.
            base = index - 88;
            layer = 1;
        } else if (index >= 176 && index <= 229) {
            // The second block of 54 copies starts at 176, again from base 34: 229 maps to 87.
            base = index - 142;
            layer = 2;
        }
        // 9 is no valid layer, so a lookup that finds a row but leaves the layer unwritten fails,
        // even for layer 0.
        std::uint8_t found = 9;
        const DeviceAddressRow* row = FindDeviceAddressRow(index, &found);
        if (!base) {
            EXPECT_EQ(row, nullptr);
            continue;
        }
        ASSERT_NE(row, nullptr);
        EXPECT_EQ(found, layer);
        const Row& e = Expected[base - 10];
        // A copy's row carries the base's id, not the id that was looked up.
        EXPECT_EQ(row->ParamIndex, e.Index);
        EXPECT_EQ(row->Command, e.Command);
        EXPECT_EQ(row->A, e.A);
        EXPECT_EQ(row->B, e.B);
        EXPECT_EQ(row->Flag, e.Flag);
    }
}

// The ids that follow from the settings, written out: the setlist editor's, the manager's
// capacity (two free ids after the setlist editor's) and the ids that going offline disables.
TEST(AddressTable, TheIdsAfterTheSettingsLieWhereTheVocabularyPutsThem) {
    EXPECT_EQ(Param::SetlistDescription, 230u);
    EXPECT_EQ(Param::SetlistSlot1Preset, 231u);
    EXPECT_EQ(Param::SetlistSlot20Preset, 250u);
    EXPECT_EQ(Param::SetlistSlot1Program, 251u);
    EXPECT_EQ(Param::SetlistSlot20Program, 270u);
    EXPECT_EQ(Param::SetlistSlot1Button, 271u);
    EXPECT_EQ(Param::SetlistSlot20Button, 290u);
    // The last button is 290, so 291 and 292 are the free ids and 293 is the count, one past the
    // highest id.
    EXPECT_EQ(MaxParameters, 293u);
    EXPECT_EQ(Param::FirstOfflineId, 7u);
    EXPECT_EQ(Param::LastOfflineId, 291u);
}

TEST(AddressTable, TheDisplayFormatsAreThoseOfTheTableAndTheParametersShowThem) {
    BriskoProcess process;
    process.Attach();
    PARAMETER_MANAGER& manager = *process.GetParameterManager();
    for (std::uint32_t index = 0; index < 400; ++index) {
        SCOPED_TRACE(index);
        const bool tenths = Tenths.count(index) != 0;
        const bool hundredths = Hundredths.count(index) != 0;
        const ParameterDisplayFormat* format = DisplayFormatFor(index);
        if (!tenths && !hundredths) {
            // An id without a record falls back to the plain integer format, which the text check
            // below confirms for ids 10 to 229.
            EXPECT_EQ(format, nullptr);
        } else {
            ASSERT_NE(format, nullptr);
            EXPECT_STREQ(format->Format, tenths ? "%.1f" : "%.2f");
            EXPECT_FLOAT_EQ(format->Scale, tenths ? 0.1f : 0.01f);
        }
        if (index < 10 || index > 229)
            continue;
        // 125 reads differently under each format: 12.5 in tenths, 1.25 in hundredths and 125 as
        // an integer.
        manager.SetValue(static_cast<std::int32_t>(index), 125.0f);
        char text[32];
        // If Format wrote nothing, the text would be empty and the comparison would fail cleanly
        // instead of reading leftovers from the previous id.
        std::memset(text, 0, sizeof text);
        manager.Format(static_cast<std::int32_t>(index), text);
        EXPECT_STREQ(text, tenths ? "12.5" : hundredths ? "1.25" : "125");
    }
}
