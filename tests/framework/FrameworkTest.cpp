/*
 * Checks the counted start and stop of the framework, and the string table that does not end with
 * it. The bitmap cache must last until ExitFramework has been called as often as InitFramework,
 * and a later start must build it again. The second test reads the message box captions back from
 * the headless backend.
 */
#include "CoreFixture.h"

#include "framework/CCBitmapCache.h"
#include "framework/CCFramework.h"
#include "framework/CCPlatform.h"
#include "platform/modal/ModalScript.h"

namespace {

TEST(FrameworkTest, StartsAndStopsNestAndAnExtraStopIsHarmless) {
    ASSERT_EQ(GetFrameworkUseCount(), 0u);
    InitFramework();
    InitFramework();
    ExitFramework();
    EXPECT_NE(GetBitmapCache(), nullptr);
    ExitFramework();
    EXPECT_EQ(GetBitmapCache(), nullptr);
    ExitFramework(); // one too many
    EXPECT_EQ(GetFrameworkUseCount(), 0u);
    InitFramework();
    EXPECT_NE(GetBitmapCache(), nullptr);
    ExitFramework();
    EXPECT_EQ(GetBitmapCache(), nullptr);
}

TEST(FrameworkTest, TheStringTableOutlivesTheFrameworkAndTitlesTheMessageBoxes) {
    platform::ScopedBackend backend(platform::BackendKind::Headless);
    // The table lives as long as the process: an earlier run of this test left its name there.
    CCStringTable::Set(0, "");
    InitFramework();
    TestManager manager(50, 50);
    platform::WindowDesc desc;
    desc.Width = 50;
    desc.Height = 50;
    manager.Window = platform::CreateWindow(desc);

    manager.Platform->Info("nameless");
    CCStringTable::Set(0, "Brisko");
    manager.Platform->Info("named");
    // The caption starts with entry 0 as it is at the moment of the call: one manager shows both
    // boxes, and the change made between them is seen without a restart.
    const auto calls = platform::headless::MessageBoxCalls();
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(calls[0].Caption, " Info");
    EXPECT_EQ(calls[1].Caption, "Brisko Info");

    EXPECT_EQ(CCStringTable::Get(41), "");
    ExitFramework();
    EXPECT_EQ(CCStringTable::Get(0), "Brisko"); // for a box shown during shut-down
    EXPECT_GE(CCStringTable::UseCount(), 1u);
    CCStringTable::Set(0, "");
    platform::headless::ResetModalScript();
}

} // namespace
