/*
 * Checks the store and progress dialogs in a headless page manager: their placement, their initial
 * contents and how their controls are bound. Each dialog is created for the page, made modal
 * through the manager and taken down again by setting the modal to null. While it is open its
 * controls can be found through the process object, and after it closes those lookups must return
 * null.
 */
#include <cstring>
#include <string>

#include "editor/PageDialogs.h"
#include "framework/controls/CCIndicator.h"
#include "framework/controls/CCMenuSelectorEx.h"
#include "framework/controls/CCOnOffButton.h"
#include "framework/controls/CCPanel.h"
#include "framework/controls/CCTextCtrl.h"
#include "model/EditorIds.h"
#include "model/ParameterIndex.h"
#include "tests/editor/PageFixture.h"

namespace {

class PageDialogTest : public PageTest {
protected:
    template <typename T> T* In(CCPageObject* dialog, uint32_t id) {
        // A missing id and a control of another type both come back as null, so one assertion on
        // the pointer covers both.
        return dynamic_cast<T*>(dialog->FindChildById(id, true));
    }
};

} // namespace

TEST_F(PageDialogTest, StoreDialogIsCentredWithItsFieldsInPlace) {
    Process.FollowPedal().SetPresetTag("AMB");
    Process.FollowPedal().SetPresetName("Slow swell");
    CCModalPanel* dialog = CreateStorePresetDialog(Page, &Process);
    Manager.SetModal(dialog);
    // The dialog is 512 by 205 on a 640 by 650 page: (640 - 512) / 2 = 64, and (650 - 205) / 2 =
    // 222.5 is cut to 222.
    EXPECT_EQ(dialog->Frame, (CCRect{64, 222, 576, 427}));
    EXPECT_EQ(dialog->CloseMode, 1u);
    auto* slot = In<CCMenuSelectorEx>(dialog, Param::StoreSlot);
    auto* tag = In<CCTextCtrl>(dialog, Param::StoreTag);
    auto* name = In<CCTextCtrl>(dialog, Param::StoreName);
    auto* ok = In<CCOnOffButton>(dialog, CmdStoreOk);
    auto* cancel = In<CCOnOffButton>(dialog, CmdStoreCancel);
    ASSERT_TRUE(slot && tag && name && ok && cancel);
    EXPECT_EQ(slot->Frame, (CCRect{249, 267, 469, 283}));
    EXPECT_EQ(tag->Frame, (CCRect{249, 299, 299, 315}));
    EXPECT_EQ(name->Frame, (CCRect{249, 331, 449, 347}));
    EXPECT_EQ(ok->Frame, (CCRect{247, 364, 271, 388}));
    EXPECT_EQ(cancel->Frame, (CCRect{367, 364, 391, 388}));
    // The buttons' captions under them are part of them.
    EXPECT_TRUE(ok->HitTest({250, 400}));
    EXPECT_TRUE(cancel->HitTest({370, 403}));
    // The button's frame ends at y = 388, so 400 hits only through the caption, and 405 is already
    // below that.
    EXPECT_FALSE(ok->HitTest({250, 405}));
    EXPECT_EQ(std::string(tag->Text), "AMB");
    EXPECT_EQ(std::string(name->Text), "Slow swell");
    EXPECT_EQ(tag->Font, Page->FieldFont);
    EXPECT_EQ(slot->HoverTint, (CCColour{0xE6, 0xE2, 0xAF, 0xFF}));
    EXPECT_EQ(ok->DisabledAlpha, 190);

    // Text that is too long is cut, not refused: the tag keeps 3 characters and the name 20 of the
    // 24 given.
    tag->SetText("ABCDEF", false);
    EXPECT_EQ(std::string(tag->Text), "ABC");
    name->SetText("123456789012345678901234", false);
    EXPECT_EQ(std::string(name->Text), "12345678901234567890");
    Manager.SetModal(nullptr);
}

TEST_F(PageDialogTest, StoreDialogPreselectsTheCurrentUserSlot) {
    // A current preset below 100 has no user slot to return to, so the dialog falls back to the
    // first one, 100; from 100 on it offers the preset's own slot.
    const struct {
        int32_t Current;
        int32_t Slot;
    } cases[] = {{0, 100}, {37, 100}, {99, 100}, {100, 100}, {137, 137}, {199, 199}};
    for (const auto& c : cases) {
        Page->PresetSelector->SetValue(c.Current, {});
        CCModalPanel* dialog = CreateStorePresetDialog(Page, &Process);
        Manager.SetModal(dialog);
        EXPECT_EQ(In<CCMenuSelectorEx>(dialog, Param::StoreSlot)->Value, c.Slot) << c.Current;
        Manager.SetModal(nullptr);
    }
}

// The dialog's controls bind to the process object while it is open and leave nothing behind
// once it is gone.
TEST_F(PageDialogTest, ClosedDialogsLeaveNoBoundControls) {
    CCModalPanel* store = CreateStorePresetDialog(Page, &Process);
    Manager.SetModal(store);
    CControl* field = In<CControl>(store, Param::StoreName);
    EXPECT_EQ(Process.GetControl(Param::StoreName), field);
    // The process object and its control map are separate ways to the same control, and both must
    // forget it on closing.
    EXPECT_EQ(Process.Controls().GetControlForParam(Param::StoreName), field);
    Manager.SetModal(nullptr);
    EXPECT_EQ(Process.GetControl(Param::StoreSlot), nullptr);
    EXPECT_EQ(Process.GetControl(Param::StoreName), nullptr);
    EXPECT_EQ(Process.Controls().GetControlForParam(Param::StoreName), nullptr);

    CCModalPanel* progress = CreateProgressDialog(Page);
    Manager.SetModal(progress);
    EXPECT_EQ(progress->Frame, (CCRect{64, 256, 576, 393}));
    EXPECT_EQ(progress->CloseMode, 3u);
    // Finding the bar by its parameter id, not through the dialog, shows that creating the dialog
    // bound it.
    auto* bar =
        dynamic_cast<CCSimpleProgress*>(Process.Controls().GetControlForParam(Param::ProgressBar));
    ASSERT_NE(bar, nullptr);
    EXPECT_EQ(bar->Frame, (CCRect{116, 304, 523, 345}));
    EXPECT_EQ(bar->Min, 0);
    EXPECT_EQ(bar->Max, 100);
    for (int32_t done = 0; done <= 100; ++done)
        bar->SetValue(done, {.Notify = true, .Redraw = true});
    EXPECT_EQ(bar->Value, 100);
    // A press outside is claimed by nobody, so no press follows the window's probe: only the
    // operation closes the dialog.
    CCMouseMsg probe(CCMSG_HITPROBE, 10, 10);
    // The point (10, 10) lies outside the dialog, whose frame starts at (64, 256).
    Manager.DispatchMessage(&probe);
    EXPECT_EQ(probe.Source, nullptr);
    // The bar already stands at its maximum here, so a full bar does not close the dialog either.
    EXPECT_EQ(Manager.Modal, progress);
    Manager.SetModal(nullptr);
    EXPECT_EQ(Process.GetControl(Param::ProgressBar), nullptr);
}
