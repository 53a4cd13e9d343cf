/*
 * Checks the table that leads from an index to a parameter object. A parameter registers itself
 * from its constructor and frees its slot when destroyed; in between, the manager forwards values,
 * text and data to it by index. An empty slot or an index outside the table gets a neutral answer
 * instead of a failure. The later tests cover who deletes the parameters, and the byte buffer that
 * saves and restores the values of the whole table.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>

#include "model/EditorIds.h"
#include "model/PARAMETER_FIXEDSTRING.h"
#include "model/PARAMETER_GENERIC_BYTEu.h"
#include "model/PARAMETER_GENERIC_INT32s.h"
#include "model/PARAMETER_MANAGER.h"
#include "model/PARAMETER_SWITCH.h"
#include "model/ParameterIndex.h"

namespace {

// The buffer starts as "stale" so that a Format call that writes nothing shows up, instead of
// passing for an empty text.
std::string Formatted(PARAMETER_MANAGER& manager, int32_t index) {
    char text[32] = "stale";
    manager.Format(index, text);
    return text;
}

TEST(ParameterManager, RegistersByIndexAndRejectsOutOfRangeIndices) {
    PARAMETER_MANAGER manager(Param::Capacity);
    PARAMETER_GENERIC_INT32s first(0, &manager, 0.0f);
    PARAMETER_GENERIC_INT32s last(Param::Capacity - 1, &manager, 0.0f);
    PARAMETER_SWITCH beyond(CmdPresetUp, &manager, 0.0f, 0, 1, 1, 0);
    // Slots run from 0 to Capacity - 1, so Capacity itself is the first index to be rejected.
    PARAMETER_SWITCH atMax(Param::Capacity, &manager, 0.0f, 0, 1, 1, 0);
    PARAMETER_SWITCH negative(-1, &manager, 0.0f, 0, 1, 1, 0);
    EXPECT_EQ(manager.GetParameter(0), &first);
    EXPECT_EQ(manager.GetParameter(Param::Capacity - 1), &last);
    EXPECT_EQ(manager.GetParameter(Param::Capacity), nullptr);
    EXPECT_EQ(manager.GetParameter(CmdPresetUp), nullptr);
    EXPECT_EQ(manager.GetParameter(-1), nullptr);
    // The unregistered parameter still works on its own.
    beyond.SetRawValue(1);
    EXPECT_FLOAT_EQ(beyond.GetValue(), 1.0f);
}

TEST(ParameterManager, MissingIndicesAnswerNeutrally) {
    PARAMETER_MANAGER manager(Param::Capacity);
    // This parameter knows the manager but has no slot, so a call with its index must not reach
    // it. The check after the loop shows that 0.7 survived the setters.
    PARAMETER_SWITCH beyond(CmdPresetUp, &manager, 0.7f, 0, 1, 1, 0);
    // Index 5 lies inside the table but is empty, while Capacity and -1 lie outside it; both cases
    // must answer alike.
    for (int32_t index : {5, static_cast<int32_t>(Param::Capacity),
                          static_cast<int32_t>(CmdPresetUp), -1, 100000}) {
        SCOPED_TRACE(index);
        // The setters run first, so that a write that stuck anywhere would show in the getters
        // below.
        manager.SetValue(index, 3.0f);
        manager.SetRawValue(index, 3);
        manager.SetData(index, "abc");
        manager.SetValueRatio(index, 1, 2);
        EXPECT_EQ(manager.GetParameter(index), nullptr);
        EXPECT_FLOAT_EQ(manager.GetValue(index), 0.0f);
        EXPECT_EQ(manager.GetIntValue(index), 0);
        EXPECT_FALSE(manager.IsIntParam(index));
        EXPECT_FLOAT_EQ(manager.GetDefaultValue(index), 0.0f);
        // Data and name come back as null pointers, which a caller has to check, whereas Format
        // still writes a valid empty string.
        EXPECT_EQ(manager.GetData(index), nullptr);
        EXPECT_FALSE(manager.IsEnabled(index));
        EXPECT_FLOAT_EQ(manager.Parse(index, "12"), 0.0f);
        EXPECT_EQ(Formatted(manager, index), "");
        EXPECT_EQ(manager.GetScaledValue(index, 100), 0);
        EXPECT_EQ(manager.GetRawValue(index), 0);
        EXPECT_FLOAT_EQ(manager.GetMin(index), 0.0f);
        EXPECT_EQ(manager.GetMax(index), 0);
        EXPECT_EQ(manager.GetFlags(index), 0u);
        EXPECT_EQ(manager.GetKind(index), 0);
        EXPECT_EQ(manager.GetName(index), nullptr);
    }
    EXPECT_FLOAT_EQ(beyond.GetValue(), 0.7f);
}

TEST(ParameterManager, ReachesEachParameterByIndex) {
    PARAMETER_MANAGER manager(Param::Capacity);
    PARAMETER_SWITCH selected(2, &manager, 0.0f, 0, 127, 1, 0);
    PARAMETER_GENERIC_BYTEu preset(8, &manager, 0.0f, 0, 0, 1, 0);
    preset.Divisor = 200;
    // No index is passed: this kind takes slot 9 by itself.
    PARAMETER_FIXEDSTRING name(&manager);
    PARAMETER_GENERIC_INT32s level(24, &manager, 40.0f);
    level.IntMin = 0;
    level.IntMax = 1000;
    ASSERT_TRUE(level.SetDisplayFormat(0.1f, "%.1f"));

    // With a maximum of 127 the raw 127 becomes 127 / 127 = 1.0, and scaling that to 100 gives
    // 100.
    manager.SetRawValue(2, 127);
    EXPECT_FLOAT_EQ(manager.GetValue(2), 1.0f);
    EXPECT_EQ(manager.GetRawValue(2), 127);
    EXPECT_EQ(manager.GetScaledValue(2, 100), 100);
    EXPECT_EQ(manager.GetMax(2), 127);
    EXPECT_EQ(manager.GetFlags(2), 1u);

    manager.SetValue(8, 150.0f);
    EXPECT_FLOAT_EQ(manager.GetValue(8), 150.0f);

    // SetData gets no length and takes 16 bytes. The two zeros pad the 14 characters of the name
    // to that size.
    manager.SetData(9, "Brisko Pedal 1\0\0");
    EXPECT_EQ(Formatted(manager, 9), "Brisko Pedal 1");
    EXPECT_EQ(manager.GetKind(9), 3);
    EXPECT_NE(manager.GetData(9), nullptr);

    EXPECT_FLOAT_EQ(manager.GetDefaultValue(24), 40.0f);
    // For this kind Parse just returns the value, and SetValue has to store it. With a scale of
    // 0.1, "12.5" becomes 125, and Format multiplies it back to "12.5".
    manager.SetValue(24, manager.Parse(24, "12.5"));
    EXPECT_EQ(manager.GetIntValue(24), 125);
    EXPECT_EQ(Formatted(manager, 24), "12.5");
    EXPECT_TRUE(manager.IsEnabled(24));
    EXPECT_FALSE(manager.IsIntParam(24));

    manager.SetValueRatio(2, 1, 0); // a zero denominator counts as 1
    EXPECT_FLOAT_EQ(manager.GetValue(2), 1.0f);
}

TEST(ParameterManager, DuplicateIndexKeepsTheFirstEvenAfterTheDuplicateIsDestroyed) {
    PARAMETER_MANAGER manager(Param::Capacity);
    PARAMETER_GENERIC_INT32s original(40, &manager, 0.0f);
    original.SetValue(17.0f);
    {
        // The slot is taken, so the duplicate works on its own without being registered. Its
        // destructor runs at the end of the block and must leave the slot alone, since the slot
        // holds another object.
        PARAMETER_GENERIC_INT32s duplicate(40, &manager, 0.0f);
        duplicate.SetValue(99.0f);
        EXPECT_EQ(manager.GetParameter(40), &original);
        EXPECT_FLOAT_EQ(manager.GetValue(40), 17.0f);
    }
    EXPECT_EQ(manager.GetParameter(40), &original);
    EXPECT_FLOAT_EQ(manager.GetValue(40), 17.0f);
}

TEST(ParameterManager, RemovalFreesTheSlotForTheNextParameter) {
    PARAMETER_MANAGER manager(Param::Capacity);
    {
        PARAMETER_GENERIC_INT32s gone(40, &manager, 0.0f);
        EXPECT_EQ(manager.GetParameter(40), &gone);
    }
    EXPECT_EQ(manager.GetParameter(40), nullptr);
    PARAMETER_GENERIC_INT32s next(40, &manager, 0.0f);
    EXPECT_EQ(manager.GetParameter(40), &next);

    // ClearTable forgets the parameters without deleting them. The object is a local that lives
    // on, so it can be registered again by hand.
    manager.ClearTable();
    EXPECT_EQ(manager.GetParameter(40), nullptr);
    manager.Register(40, &next);
    EXPECT_EQ(manager.GetParameter(40), &next);
}

TEST(ParameterManager, DeleteAllDeletesEveryRegisteredParameterAndEmptiesTheTable) {
    PARAMETER_MANAGER manager(Param::Capacity);
    // DeleteAll calls delete on what is registered, so these two come from new; a local variable
    // must not be in the table at that point.
    new PARAMETER_GENERIC_INT32s(10, &manager, 0.0f); // owned by the manager from here
    new PARAMETER_FIXEDSTRING(&manager);
    manager.DeleteAll(); // the sanitizer build reports a leak or a double free
    EXPECT_EQ(manager.GetParameter(10), nullptr);
    EXPECT_EQ(manager.GetParameter(9), nullptr);
    // After DeleteAll the table takes no new parameter, even at an index that was just freed.
    // ClearTable differs: a slot can be filled again after it.
    PARAMETER_GENERIC_INT32s later(10, &manager, 0.0f);
    EXPECT_EQ(manager.GetParameter(10), nullptr);
}

TEST(ParameterManager, ParameterThatOutlivesItsManagerDoesNotReachIt) {
    auto manager = std::make_unique<PARAMETER_MANAGER>(Param::Capacity);
    auto parameter = std::make_unique<PARAMETER_GENERIC_INT32s>(10, manager.get(), 0.0f);
    // The manager's destructor does not delete the parameter, which still has its owner here, but
    // it resets the parameter's pointer back to the manager.
    manager.reset();
    EXPECT_EQ(parameter->Manager, nullptr);
    parameter->SetEnabled(0); // would notify through the freed manager
    // The parameter's destructor would normally free its slot, so it too depends on the pointer
    // being null by now.
    parameter.reset();
}

TEST(ParameterManager, StateBufferHoldsAVersionAndOneBigEndianWordPerSlot) {
    // The version byte, then two bytes for each slot up to the capacity.
    constexpr uint32_t Size = 1 + 2 * Param::Capacity;
    constexpr uint32_t Last = Param::Capacity - 1;
    PARAMETER_MANAGER manager(Param::Capacity);
    PARAMETER_SWITCH a(1, &manager, 0.0f, 0, 1, 1, 0);
    PARAMETER_SWITCH b(Last, &manager, 0.0f, 0, 1, 1, 0);
    a.SetValue(0.5f);
    b.SetValue(1.0f);
    // Without a place to put the length, no buffer is handed out.
    EXPECT_EQ(manager.GetStateInfoBuffer(nullptr), nullptr);
    uint32_t size = 0;
    const uint8_t* state = manager.GetStateInfoBuffer(&size);
    ASSERT_NE(state, nullptr);
    ASSERT_EQ(size, Size);
    EXPECT_EQ(state[0], 1);
    EXPECT_EQ(state[1], 0); // slot 0 is empty
    EXPECT_EQ(state[2], 0);
    // The word of slot n starts at byte 1 + 2n, high byte first, so slot 1 fills bytes 3 and 4
    // with 0x7FFF.
    EXPECT_EQ(state[3], 0x7F); // 0.5 * 65535 = 32767
    EXPECT_EQ(state[4], 0xFF);
    EXPECT_EQ(state[1 + 2 * Last], 0xFF);
    EXPECT_EQ(state[2 + 2 * Last], 0xFF);

    // The test works on a copy, because it changes the version byte and restores the state after
    // the values have been reset.
    std::vector<uint8_t> copy(state, state + size);
    a.SetValue(0.0f);
    b.SetValue(0.0f);
    // Null data, a wrong size and an unknown version are each refused as a whole. Both values were
    // set to 0 first, so a partial restore would show.
    EXPECT_FALSE(manager.SetStateInfoBuffer(nullptr, Size));
    EXPECT_FALSE(manager.SetStateInfoBuffer(copy.data(), Size - 1));
    copy[0] = 2;
    EXPECT_FALSE(manager.SetStateInfoBuffer(copy.data(), Size));
    EXPECT_FLOAT_EQ(a.GetValue(), 0.0f);
    EXPECT_FLOAT_EQ(b.GetValue(), 0.0f);
    copy[0] = 1;
    EXPECT_TRUE(manager.SetStateInfoBuffer(copy.data(), Size));
    // The saved word was cut to 32767, so 0.5 comes back slightly smaller, while 1.0 is exact as
    // 65535 / 65535.
    EXPECT_FLOAT_EQ(a.GetValue(), 32767 / 65535.0f);
    EXPECT_FLOAT_EQ(b.GetValue(), 1.0f);
}

TEST(ParameterManager, StateBufferOfValuesBeyondTheWordIsDefined) {
    PARAMETER_MANAGER manager(3);
    PARAMETER_GENERIC_INT32s big(0, &manager, 0.0f);
    // Times 65535 this is far beyond any integer type, so a plain cast would be undefined. The
    // resulting bytes of slot 0 are not compared.
    big.SetValue(1.0e30f);
    PARAMETER_GENERIC_INT32s negative(1, &manager, 0.0f);
    negative.SetValue(-1.0f);
    uint32_t size = 0;
    const uint8_t* state = manager.GetStateInfoBuffer(&size);
    // Three slots give 1 + 2 * 3 = 7 bytes, and slot 1 sits at bytes 3 and 4.
    ASSERT_EQ(size, 7u);
    EXPECT_EQ(state[3], 0x00); // -65535 keeps its low 16 bits: 0x0001
    EXPECT_EQ(state[4], 0x01);
}

} // namespace
