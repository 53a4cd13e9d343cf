#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "editor/PageDialogs.h"
#include "editor/PageOptions.h"
#include "framework/CCBitmapDecipher.h"
#include "framework/controls/CCIndicator.h"
#include "framework/controls/CCMenuSelectorEx.h"
#include "framework/controls/CCMeter.h"
#include "framework/controls/CCPanel.h"
#include "framework/controls/CCTextCtrl.h"
#include "framework/controls/CControl.h"
#include "model/EditorIds.h"
#include "model/ParameterIndex.h"
#include "tests/editor/PageFixture.h"
#include "tests/editor/PagePng.h"
#include "tests/support/AttachedPage.h"

namespace {

// The page with the program's own skin, as the program shows it, drawn into the back buffer.
class PageScreenshotTest : public ::testing::Test {
protected:
    PageScreenshotTest() {
        SetBitmapHook(0, &DecipherBitmapBits);
        test_support::AttachToPageWindow(*Manager, Process);
        Page = new CBackPage({0, 0, 640, 650}, CBackPage::BackgroundBitmapId, Manager.get());
        Manager->AddChild(Page);
    }
    ~PageScreenshotTest() override {
        Manager.reset();
        SetBitmapHook(0, CCPixelLoadHook{nullptr});
    }

    void Set(uint32_t id, int32_t value, int32_t max = 127) {
        CControl* control = Page->FindControl(id);
        ASSERT_NE(control, nullptr) << id;
        if (control->Max < max && max > 1)
            control->SetRange(0, max);
        control->SetValue(value, {.Notify = true});
    }
    // Draws the whole page and saves it in page-screenshots/ beside the test program.
    void Save(const std::string& name) {
        Manager->DrawObject(&Manager->Buffer, nullptr);
        std::error_code error;
        const std::filesystem::path folder =
            std::filesystem::read_symlink("/proc/self/exe", error).parent_path() /
            "page-screenshots";
        std::filesystem::create_directories(folder, error);
        const std::string path = (folder / (name + ".png")).string();
        ASSERT_TRUE(pagepng::Write(path, *Manager->Buffer.GetBitmap())) << path;
    }

    // Pixels of a rectangle of the back buffer near a colour.
    int CountNear(const CCRect& rect, uint32_t rgb) {
        int count = 0;
        for (int32_t y = rect.top; y < rect.bottom; ++y)
            for (int32_t x = rect.left; x < rect.right; ++x) {
                const uint32_t p = Manager->Pixel(x, y);
                int distance = 0;
                for (int shift = 0; shift < 24; shift += 8)
                    distance += std::abs(int((p >> shift) & 0xFF) - int((rgb >> shift) & 0xFF));
                count += distance < 60 ? 1 : 0;
            }
        return count;
    }
    uint64_t Checksum(const CCRect& rect) {
        uint64_t sum = 0;
        for (int32_t y = rect.top; y < rect.bottom; ++y)
            for (int32_t x = rect.left; x < rect.right; ++x)
                sum = sum * 1099511628211ull + Manager->Pixel(x, y);
        return sum;
    }

    platform::ScopedBackend Backend{platform::BackendKind::Headless};
    PageFramework Framework;
    BriskoProcess Process;
    std::unique_ptr<TestManager> Manager = std::make_unique<TestManager>(640, 650);
    CBackPage* Page = nullptr;
};

} // namespace

TEST_F(PageScreenshotTest, EachTabAsAPicture) {
    CCAutoLock held(Manager->Lock);
    // A pedal's worth of values, so that every tab shows what it is for.
    Set(Param::CurrentPreset, 112, 199);
    Set(Param::GateEnable, 1);
    Set(Param::CompressorEnable, 1);
    Set(Param::GateAmount, 50, 100);
    Set(Param::GateThreshold, -40, 100);
    Set(Param::CompressorAmount, 60, 100);
    Set(Param::PresetMidiOutChannel, 3);
    Page->SetStatusIndicators(true, true, false, true);
    Page->SetMeterValues(180, 24, 12, -900, 0, 0);
    Page->DeviceMenu->AddItem("Brisko pedal", 0, MenuItemNormal, nullptr);
    Page->DeviceMenu->SetValue(0, {.Redraw = true});
    Save("preset");
    // The big preset number is drawn in amber.
    const CCRect number = Page->PresetNumberText->Frame;
    EXPECT_GT(CountNear(number, 0xFFAD00), 300);

    auto* moduleTabs = Page->FindControl(CmdModuleTab);
    ASSERT_NE(moduleTabs, nullptr);
    const char* modules[] = {"gate", "compressor", "lfo", "volume", "limiter"};
    Set(Param::CompressorSource, SourcePedal);
    Set(Param::LfoSource, SourceEnvelope);
    Set(Param::LimiterSource, SourceMidi);
    Set(Param::VolumeSource, SourceEnvelope);
    Set(Param::LfoDuo, 1);
    Set(Param::Lfo1Waveform, 2);
    Set(Param::Lfo2Waveform, 5);
    for (int32_t k = 1; k < 5; ++k) {
        moduleTabs->SetValue(k, {.Notify = true, .Redraw = true});
        Save(std::string("preset-") + modules[k]);
    }

    auto* tabs = Page->FindControl(CmdMainTab);
    ASSERT_NE(tabs, nullptr);
    Set(Param::ActiveSetlist, 3, 13);
    const char* names[] = {"preset", "setlist", "midi", "device"};
    for (int32_t v = 1; v < 4; ++v) {
        tabs->SetValue(v, {.Notify = true, .Redraw = true});
        Page->SetExportMode(v); // as the editor does for the tab radio's command
        Save(names[v]);
    }
    EXPECT_EQ(CountNear(number, 0xFFAD00), 0) << "the preset tab is hidden";
    const CCRect overlay = Page->OfflineOverlay->Frame;
    const uint64_t online = Checksum(overlay);
    Page->SetOffline(true);
    Save("device-offline");
    EXPECT_NE(Checksum(overlay), online) << "the offline overlay shows";
    // Going online redraws the overlay's area on its own: what lay under it comes back.
    Page->SetOffline(false);
    EXPECT_EQ(Checksum(overlay), online) << "and goes again";
}

// The two dialogs over the page, as the store button and a backup show them.
TEST_F(PageScreenshotTest, DialogsOverThePage) {
    CCAutoLock held(Manager->Lock);
    Set(Param::CurrentPreset, 137, 199);
    Process.FollowPedal().SetPresetTag("AMB");
    Process.FollowPedal().SetPresetName("Slow swell");
    CCModalPanel* store = CreateStorePresetDialog(Page, &Process);
    Manager->SetModal(store);
    Save("dialog-store");
    // The dialog's fields show their texts in the fields' dark green.
    const CCRect name = store->FindChildById(Param::StoreName, true)->Frame;
    EXPECT_GT(CountNear(name, 0x3C503C), 20);
    Manager->SetModal(nullptr);

    CCModalPanel* progress = CreateProgressDialog(Page);
    Manager->SetModal(progress);
    auto* bar = dynamic_cast<CCSimpleProgress*>(progress->FindChildById(Param::ProgressBar, true));
    ASSERT_NE(bar, nullptr);
    Manager->DrawObject(&Manager->Buffer, nullptr);
    const uint64_t empty = Checksum(bar->Frame);
    bar->SetValue(40, {.Notify = true, .Redraw = true});
    Save("dialog-progress");
    EXPECT_NE(Checksum(bar->Frame), empty) << "the bar moves";
    Manager->SetModal(nullptr);
}

// The meters redraw only the rows their levels changed, over the program's own art: after every
// change the back buffer must hold what a whole redraw of the page gives, whatever lies under or
// over the meters.
TEST_F(PageScreenshotTest, MeterLevelsShowAsAWholeRedrawOfThePageWould) {
    CCAutoLock held(Manager->Lock);
    auto snapshot = [this] { return AllRgb(*Manager->Buffer.GetBitmap()); };
    auto expectAsWholeRedraw = [&](const char* what) {
        const std::vector<uint32_t> partial = snapshot();
        Manager->DrawObject(&Manager->Buffer, nullptr);
        const std::vector<uint32_t> whole = snapshot();
        size_t differing = 0, first = whole.size();
        for (size_t i = 0; i < whole.size(); ++i)
            if (partial[i] != whole[i]) {
                ++differing;
                first = std::min(first, i);
            }
        EXPECT_EQ(differing, 0u) << what << ": first at x " << first % 640 << " y " << first / 640;
    };
    // Levels as the pedal sends them: rising, falling, the same rows again, the ends of the
    // ranges and below them.
    struct Levels {
        uint8_t Level, Reduction1, Reduction2;
        int16_t Input;
    };
    const Levels levels[] = {
        {10, 0, 0, -8000},   {120, 12, 0, -3000}, {121, 12, 0, -2990}, {255, 192, 192, 2560},
        {254, 191, 150, 2000}, {0, 0, 0, -12800},   {200, 40, 80, -640},  {60, 5, 1, -5000},
    };
    auto play = [&](const char* what) {
        for (const Levels& l : levels) {
            Page->SetMeterValues(l.Level, l.Reduction1, l.Reduction2, l.Input, 0, 0);
            expectAsWholeRedraw(what);
        }
    };
    Manager->DrawObject(&Manager->Buffer, nullptr);
    play("on the page");

    // A rising level copies only the rows it lit to the screen.
    Manager->TakeCopies();
    Page->SetMeterValues(70, 5, 1, -5000, 0, 0);
    const CCRect meter = Page->MeterD->Frame;
    const auto copies = Manager->TakeCopies();
    ASSERT_FALSE(copies.empty());
    for (const CCRect& copy : copies) {
        if (!RectIntersect(copy, meter).IsEmpty()) {
            EXPECT_LT(copy.Height(), meter.Height() / 4) << copy;
        }
    }

    // The panel behind the meters half faded in.
    CCPageObject* panel = Page->MeterD->Parent;
    panel->SetAlpha(120);
    panel->Invalidate(false);
    play("under a fading panel");
    panel->SetAlpha(255);
    panel->Invalidate(false);

    // A level that changed without a redraw, then a redraw of part of the meter only: the rest
    // still shows the old level, and the next change must draw it too.
    Page->MeterD->SetValue(230, {});
    Page->MeterA->SetValue(1000, {});
    CCRect half = meter;
    half.bottom = meter.top + meter.Height() / 2;
    Page->InvalidateArea(half);
    CCRect inputHalf = Page->MeterA->Frame;
    inputHalf.top = inputHalf.bottom - inputHalf.Height() / 3;
    Page->InvalidateArea(inputHalf);
    play("after a part drawn at another level");

    // A dialog over the meters.
    CCModalPanel* store = CreateStorePresetDialog(Page, &Process);
    Manager->SetModal(store);
    ASSERT_FALSE(RectIntersect(store->Frame, meter).IsEmpty());
    play("under a dialog");
    Manager->SetModal(nullptr);
    play("the dialog gone");

    // Levels that arrive while another tab hides the meters, then the tab shown again.
    auto* tabs = Page->FindControl(CmdMainTab);
    ASSERT_NE(tabs, nullptr);
    tabs->SetValue(1, {.Notify = true, .Redraw = true});
    play("on another tab");
    tabs->SetValue(0, {.Notify = true, .Redraw = true});
    expectAsWholeRedraw("the tab shown again");
    play("the tab shown again");

    // While the pedal is offline.
    Page->SetOffline(true);
    play("offline");
    Page->SetOffline(false);
    play("online again");
}
