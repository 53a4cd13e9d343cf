#include <gtest/gtest.h>

#include "device/BriskoProcess.h"
#include "framework/controls/CControl.h"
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
    EXPECT_EQ(Process.GetControlForParam(10), nullptr);
    EXPECT_EQ(Process.ControlCacheFilled, 0);
}

TEST_F(ControlCacheTest, MainPageControlsAreCachedAndDialogFieldsSearchedLive) {
    auto* page = new Probe(0, 0, 640, 650);
    Manager.AddChild(page);
    CControl* level = NewControl(10, 0);
    page->AddChild(level);
    page->AddChild(new Probe(20, 0, 30, 10, 0, 20)); // id 20, but not a control
    CControl* firstField = NewControl(3, 40);
    page->AddChild(firstField);
    Process.Root = &Manager;

    EXPECT_EQ(Process.GetControlForParam(10), level);
    EXPECT_EQ(Process.ControlCacheFilled, 1);
    EXPECT_EQ(Process.GetControlForParam(20), nullptr);
    EXPECT_EQ(Process.GetControlForParam(3), firstField);

    // The store dialog closes and a new one opens: its field must be found, not the freed one.
    delete firstField; // leaves the tree as it goes
    CControl* secondField = NewControl(3, 60);
    page->AddChild(secondField);
    EXPECT_EQ(Process.GetControlForParam(3), secondField);

    // A control that joins after the first lookup is still found, by the live search.
    CControl* late = NewControl(30, 80);
    page->AddChild(late);
    EXPECT_EQ(Process.GetControlForParam(30), late);
    EXPECT_EQ(Process.GetControlForParam(400), nullptr);
}
