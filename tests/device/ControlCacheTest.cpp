#include <gtest/gtest.h>

#include "device/BriskoProcess.h"
#include "framework/controls/CControl.h"
#include "model/ParameterIndex.h"
#include "tests/framework/CoreFixture.h"

namespace {

class ControlCacheTest : public CoreTest {
protected:
    TestManager Manager{640, 650};
    BriskoProcess Process;
};

CControl* NewControl(uint32_t id, int32_t left) {
    return new CControl(id, {left, 0, left + 10, 10}, 0, 127, 0, nullptr, 0);
}

} // namespace

TEST_F(ControlCacheTest, NothingAttachedFindsNothing) {
    EXPECT_EQ(Process.Controls().GetControlForParam(Param::PresetMidiOutChannel), nullptr);
    EXPECT_FALSE(Process.Controls().ControlsCached());
}

TEST_F(ControlCacheTest, MainPageControlsAreCachedAndDialogFieldsSearchedLive) {
    auto* page = new Probe(0, 0, 640, 650);
    Manager.AddChild(page);
    CControl* level = NewControl(Param::PresetMidiOutChannel, 0);
    page->AddChild(level);
    page->AddChild(new Probe(20, 0, 30, 10, 0, Param::CompressorEnvelopeParam)); // not a control
    CControl* firstField = NewControl(Param::StoreSlot, 40);
    page->AddChild(firstField);
    Process.Root = &Manager;

    EXPECT_EQ(Process.Controls().GetControlForParam(Param::PresetMidiOutChannel), level);
    EXPECT_TRUE(Process.Controls().ControlsCached());
    EXPECT_EQ(Process.Controls().GetControlForParam(Param::CompressorEnvelopeParam), nullptr);
    EXPECT_EQ(Process.Controls().GetControlForParam(Param::StoreSlot), firstField);

    // The store dialog closes and a new one opens: its field must be found, not the freed one.
    delete firstField; // leaves the tree as it goes
    CControl* secondField = NewControl(Param::StoreSlot, 60);
    page->AddChild(secondField);
    EXPECT_EQ(Process.Controls().GetControlForParam(Param::StoreSlot), secondField);

    // A control that joins after the first lookup is still found, by the live search.
    CControl* late = NewControl(Param::LimiterEnable, 80);
    page->AddChild(late);
    EXPECT_EQ(Process.Controls().GetControlForParam(Param::LimiterEnable), late);
    EXPECT_EQ(Process.Controls().GetControlForParam(400), nullptr);
}
