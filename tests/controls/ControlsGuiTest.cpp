// The knob and the menu selector on a real window under Xvfb, driven by the X test tool.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <functional>
#include <list>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "framework/CCBitmapCache.h"
#include "framework/CCFramework.h"
#include "framework/CCPlatform.h"
#include "framework/controls/CCMenuSelector.h"
#include "framework/controls/CCPotControl.h"
#include "platform/Backend.h"
#include "platform/Cursor.h"
#include "platform/EventLoop.h"
#include "resources/Resources.h"
#include "tests/controls/WindowHost.h"
#include "tests/renderer/PackedDIB.h"
#include "tests/support/WaitUntil.h"
#include "tests/support/Xdotool.h"

namespace {

using namespace std::chrono_literals;
using test_support::HandMove;

constexpr uint32_t KnobStrip = 203; // 64 frames of 32 x 34, green = frame
constexpr uint32_t MenuBitmap = 240;
constexpr CCPoint WindowAt{100, 100};
// Keeps the loop awake while the test waits; repeating, so that the tick does not disarm it.
constexpr uint32_t PumpTimer = 5001;

// Records what the controls send up.
class Page : public CCPageObject {
public:
    using CCPageObject::CCPageObject;
    bool OnMessage(CCMsg* message) override {
        if (message->Code != CCMSG_VALUE_CHANGED)
            return false;
        Values.push_back(static_cast<int32_t>(message->Param2));
        return true;
    }
    std::vector<int32_t> Values;
};

class ControlsOnTheDesktop : public ::testing::Test {
protected:
    void SetUp() override {
        if (!std::getenv("DISPLAY"))
            GTEST_SKIP() << "no X display";
        Backend = std::make_unique<platform::ScopedBackend>(platform::BackendKind::Sdl);
        ASSERT_TRUE(Backend->Ok());
        InitFramework();
        Started = true;
        std::vector<PixelBytes> strip;
        for (int32_t y = 0; y < 34; ++y)
            for (int32_t x = 0; x < 32 * 64; ++x)
                strip.push_back({0x40, static_cast<uint8_t>(x / 32 * 4), 0xC0, 255});
        Dibs.push_back(MakePackedDIB(32 * 64, 34, 24, strip));
        Module.Add(resources::ResourceType::Bitmap, KnobStrip, Dibs.back());
        Dibs.push_back(MakeSolidDIB(100, 16, 24, {0xD0, 0xE0, 0xD0, 255}));
        Module.Add(resources::ResourceType::Bitmap, MenuBitmap, Dibs.back());
        GetBitmapCache()->AddModule(&Module);
        Host = std::make_unique<WindowHost>(WindowAt.x, WindowAt.y, 200, 200);
        Root = new Page(0, 0, 200, 200);
        Host->AddChild(Root);
    }
    void TearDown() override {
        Host.reset();
        if (Started) {
            GetBitmapCache()->RemoveModule(&Module);
            CCPotControl::SetDragMode(KnobDragHorizontal);
            ExitFramework();
        }
    }

    // Lets the loop deliver for a while of real time: how the waits here let time pass, the
    // window's loop running on the test's own thread.
    void Deliver(std::chrono::milliseconds time) {
        const auto end = std::chrono::steady_clock::now() + time;
        platform::SetTimer(Host->Window, PumpTimer, 5);
        platform::RunNestedLoop([&] { return std::chrono::steady_clock::now() > end; }, {});
        platform::KillTimer(Host->Window, PumpTimer);
        platform::DispatchPending();
    }
    // Delivers until the condition holds; false only when a hung test reaches the bound.
    bool Await(const std::function<bool()>& condition) {
        return test_support::WaitUntil(condition, 10s, [this](auto time) { Deliver(time); });
    }
    // The user's hand (the X test tool) on a thread of its own while the loop goes on
    // delivering, also into the nested loop of a popup that its input opens; the test then
    // waits for what its moves make arrive.
    bool Beside(const std::function<bool()>& hand) {
        std::atomic<bool> done{false};
        bool moved = false;
        std::thread tool([&] {
            moved = hand();
            done = true;
            platform::PostTask([] {});
        });
        platform::SetTimer(Host->Window, PumpTimer, 5);
        platform::RunNestedLoop([&] { return done.load(); }, {});
        platform::KillTimer(Host->Window, PumpTimer);
        tool.join();
        return moved;
    }
    bool Hand(const std::vector<HandMove>& moves) {
        return Beside([&] { return test_support::RunHand(moves); });
    }
    // Whether the X server shows a window of this name.
    static bool OnTheScreen(const std::string& name) {
        return test_support::RunXdotool(
                   {"search", "--onlyvisible", "--name", name, "sleep", "0"}) == 0;
    }
    static std::string Number(int32_t n) { return std::to_string(n); }

    std::unique_ptr<platform::ScopedBackend> Backend;
    bool Started = false;
    std::list<std::vector<uint8_t>> Dibs;
    resources::ResourceModule Module;
    std::unique_ptr<WindowHost> Host;
    Page* Root = nullptr;
};

TEST_F(ControlsOnTheDesktop, AVerticalKnobDragHidesTheCursorAndShowsItWhereItBegan) {
    CCPotControl::SetDragMode(KnobDragVertical);
    auto* knob = new CCPotControl(5, 20, 20, 52, 54, 0, 100, KnobStrip, 10, false, nullptr, 0, 0);
    Root->AddChild(knob);
    Host->DrawAll();
    ASSERT_TRUE(Await([] { return OnTheScreen("^Kestro Brisko$"); }));
    const CCPoint press{WindowAt.x + 36, WindowAt.y + 37};
    ASSERT_TRUE(
        Hand({{{"mousemove", Number(press.x), Number(press.y)}, 200ms}, {{"mousedown", "1"}}}));
    EXPECT_TRUE(Await([&] { return knob->Captured != 0; }));
    EXPECT_EQ(knob->Captured, 1);
    EXPECT_FALSE(IsCursorShown());
    EXPECT_TRUE(platform::IsEndlessDragActive());
    const uint32_t before = Host->Pixel(30, 30);
    ASSERT_TRUE(Hand({{{"mousemove_relative", "--", "0", "-12"}, 100ms},
                      {{"mousemove_relative", "--", "0", "-12"}}}));
    EXPECT_TRUE(Await([&] { return knob->Value > 10 && Host->Pixel(30, 30) != before; }));
    EXPECT_GT(knob->Value, 10);
    EXPECT_FALSE(Root->Values.empty());
    EXPECT_NE(Host->Pixel(30, 30), before); // another frame shows
    ASSERT_TRUE(Hand({{{"mouseup", "1"}}}));
    EXPECT_TRUE(Await([&] { return knob->Captured == 0 && !platform::IsEndlessDragActive(); }));
    EXPECT_EQ(knob->Captured, 0);
    EXPECT_TRUE(IsCursorShown());
    EXPECT_FALSE(platform::IsEndlessDragActive());
    EXPECT_EQ(platform::GetCursorScreenPos(), press);
}

TEST_F(ControlsOnTheDesktop, AMenuItemIsChosenByClicks) {
    auto* menu = new CCMenuSelector(6, 20, 80, 120, 96, MenuBitmap, 0, 0, nullptr, 0);
    const char* labels[] = {"x16", "x8", "x6"};
    menu->SetItems(labels, 3);
    Root->AddChild(menu);
    Host->DrawAll();
    ASSERT_TRUE(Await([] { return OnTheScreen("^Kestro Brisko$"); }));
    const CCPoint press{WindowAt.x + 40, WindowAt.y + 88};
    // The popup opens with its corner at the press; its third item lies 2 rows below the first.
    // The hand waits for it on the screen, its own loop running meanwhile.
    ASSERT_TRUE(Beside([&] {
        return test_support::RunHand(
                   {{{"mousemove", Number(press.x), Number(press.y)}, 200ms}, {{"click", "1"}}}) &&
               test_support::WaitUntil([] { return OnTheScreen("^menu$"); }, 10s) &&
               test_support::RunHand(
                   {{{"mousemove", Number(press.x + 30), Number(press.y + 3 + 2 * 22 + 11)}, 300ms},
                    {{"click", "1"}}});
    }));
    EXPECT_TRUE(Await([&] { return menu->PopupOpen == 0 && !Root->Values.empty(); }));
    EXPECT_EQ(menu->Value, 2);
    EXPECT_EQ(Root->Values, (std::vector<int32_t>{2}));
    EXPECT_EQ(menu->PopupOpen, 0);
}

} // namespace
