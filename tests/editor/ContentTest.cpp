// The editor's content on the headless backend against an in-process pedal: the first read,
// the routing of value changes, every command reaching its operation, and the preferences.

#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/stat.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "device/BriskoProcess.h"
#include "device/DeviceAddressTable.h"
#include "model/EditorIds.h"
#include "model/ParameterIndex.h"
#include "editor/CAudioEffect.h"
#include "editor/CBackPage.h"
#include "editor/CCEditor.h"
#include "editor/CCMainWindow.h"
#include "editor/CPrefs.h"
#include "editor/EditorCommands.h"
#include "framework/CCDrawAdapter.h"
#include "framework/CCFramework.h"
#include "framework/controls/CCMenuSelectorEx.h"
#include "framework/controls/CCPotControl.h"
#include "framework/controls/CCTextCtrl.h"
#include "framework/controls/CControl.h"
#include "model/PARAMETER_MANAGER.h"
#include "platform/Backend.h"
#include "platform/EventLoop.h"
#include "platform/SettingsStore.h"
#include "platform/Window.h"
#include "platform/headless/Headless.h"
#include "platform/modal/ModalScript.h"
#include "simulator/InProcessPedal.h"
#include "tests/device/OpsFixture.h"
#include "tests/editor/ContentFixture.h"
#include "tests/platform/TempFolder.h"
#include "tests/support/Pixels.h"

namespace {

namespace headless = platform::headless;
using devicetest::CountWrites;
using devicetest::Transactions;

using contenttest::Content;
using contenttest::RecordingMainWindow;

TEST_F(Content, OpeningReadsThePedalAndTheDeviceTickPollsIt) {
    Pedal().SelectPresetOnPedal(3);
    Open();
    EXPECT_TRUE(Model->Pedal().IsConnected());
    EXPECT_EQ(Page->PresetSelector->Value, 3);
    EXPECT_EQ(Model->Pedal().CurrentPresetNumber(), 3u);
    // The pedal's values are on the controls before the window shows.
    EXPECT_EQ(Page->ValueOf(Param::GateAmount), PedalValue(Param::GateAmount));

    // A change on the pedal shows at the next tick.
    std::uint8_t layer = 0;
    const DeviceAddressRow* row = FindDeviceAddressRow(Param::GateThreshold, &layer);
    ASSERT_NE(row, nullptr);
    const int32_t before = Page->ValueOf(Param::GateThreshold);
    const int16_t wanted = static_cast<int16_t>(before == -20 ? -30 : -20);
    ASSERT_TRUE(Pedal().SetValueOnPedal(row->Command, row->A, row->B, row->Flag, layer, wanted));
    Tick();
    EXPECT_EQ(Page->ValueOf(Param::GateThreshold), wanted);
}

// The window shows the page's background alone before anything is asked of the pedal, and
// the page only once it holds the pedal's values: no frame between the two.
TEST_F(Content, TheFirstFrameIsThePageBackgroundShownBeforeThePedalIsRead) {
    Pedal().SelectPresetOnPedal(3);
    Pedal().ClearLog();
    CCBitmap* background = CCCachedBitmap(CCEditor::MainBackgroundId);
    ASSERT_NE(background, nullptr);
    int shows = 0;
    size_t reportsBefore = 1;
    size_t differing = 0;
    MainWindow->OnFirstFrame = [&] {
        ++shows;
        reportsBefore = Pedal().Log().size();
        for (int32_t y = 0; y < CCEditor::EditorHeight; ++y)
            for (int32_t x = 0; x < CCEditor::EditorWidth; ++x)
                differing += headless::ScreenPixel(Main, x, y) != RgbAt(*background, x, y);
        headless::ClearPresentedRects(Main);
    };
    Open();
    EXPECT_EQ(shows, 1);
    EXPECT_EQ(reportsBefore, 0u);
    EXPECT_EQ(differing, 0u);
    // Opening presents nothing more: the main window copies the whole page once it is drawn.
    EXPECT_TRUE(headless::PresentedRects(Main).empty());
    EXPECT_EQ(Page->PresetSelector->Value, 3);
    CCReleaseBackground(background);
}

TEST_F(Content, TheDeviceTickRunsWithoutAPedalAndFindsOneThatComes) {
    Plugged.reset();
    Open();
    EXPECT_FALSE(Model->Pedal().IsConnected());
    for (int i = 0; i < 5; ++i)
        Tick();
    EXPECT_FALSE(Model->Pedal().IsConnected());
    Plugged = std::make_unique<simulator::InProcessPedal>();
    {
        CCAutoLock lock(Editor->Lock);
        Editor->OnDevicesChanged();
    }
    EXPECT_TRUE(Model->Pedal().IsConnected());
    EXPECT_EQ(Page->ValueOf(Param::GateAmount), PedalValue(Param::GateAmount));
}

TEST_F(Content, ValueChangesGoByTheirIds) {
    Open();
    Pedal().ClearLog();
    // A knob's change is written to the pedal.
    const int32_t amount = Page->ValueOf(Param::GateAmount) == 40 ? 41 : 40;
    Change(Param::GateAmount, amount);
    EXPECT_EQ(PedalValue(Param::GateAmount), amount);
    EXPECT_FLOAT_EQ(Model->ParameterManager->GetValue(Param::GateAmount),
                    static_cast<float>(amount));
    // Ids that are neither parameters, preferences nor commands change nothing on the pedal.
    Pedal().ClearLog();
    const uint32_t namingNothing[] = {
        FirstNonParameterId, DisplayOnlyId + 1,     TopmostId + 1,
        TopmostId + 2,       CmdModuleTab + 1,      CmdFirmwareFile + 1,
        LastEditorCommand,   LastEditorCommand + 1, LastEditorCommand + 72};
    for (uint32_t id : namingNothing)
        Command(id, 1);
    EXPECT_TRUE(Transactions(Pedal()).empty());
}

TEST_F(Content, PresetStepsAndTheMainTabsReachThePedal) {
    Pedal().SelectPresetOnPedal(5);
    Open();
    Command(CmdPresetUp, 0);
    EXPECT_EQ(Pedal().CurrentPreset(), 6);
    Command(CmdPresetDown, 0);
    Command(CmdPresetDown, 0);
    EXPECT_EQ(Pedal().CurrentPreset(), 4);

    const int before = Pedal().SetlistNotifications();
    Command(CmdMainTab, MainTabMidi);
    EXPECT_EQ(Page->ExportMode, MainTabMidi);
    EXPECT_EQ(Pedal().SetlistNotifications(), before + 1);
    Command(CmdModuleTab, 3);
    EXPECT_EQ(Page->ModuleTab, 3);
}

TEST_F(Content, TheStoreDialogStoresOnceAndClosesAtTheNextTick) {
    Open();
    const simulator::Preset first = Pedal().UserPreset(1);
    ASSERT_FALSE(first.Name.empty());
    Command(CmdStore, 0);
    ASSERT_NE(Editor->Modal, nullptr);
    {
        CCAutoLock lock(Editor->Lock);
        auto* slot =
            dynamic_cast<CCMenuSelectorEx*>(Editor->Modal->FindChildById(Param::StoreSlot, true));
        auto* tag = dynamic_cast<CCTextCtrl*>(Editor->Modal->FindChildById(Param::StoreTag, true));
        auto* name =
            dynamic_cast<CCTextCtrl*>(Editor->Modal->FindChildById(Param::StoreName, true));
        ASSERT_TRUE(slot && tag && name);
        // The slot menu names each user slot with its bank letter, in the list and when chosen.
        const MenuItem* item = slot->FindItem(101);
        ASSERT_NE(item, nullptr);
        const std::string shown = "P01: " + first.Tag + " | " + first.Name;
        EXPECT_EQ(item->Label, shown);
        EXPECT_EQ(item->AlternateText, shown);
        slot->SetValue(137, {});
        tag->SetText("XYZ", false);
        name->SetText("Stored From Dialog", false);
    }
    Pedal().ClearLog();
    Command(CmdStoreOk, 0);
    // A second click before the tick, and a Cancel, store nothing more.
    Command(CmdStoreOk, 0);
    Command(CmdStoreCancel, 0);
    // The store is two writes, its two parts.
    EXPECT_EQ(
        CountWrites(Transactions(Pedal()), wire::CategoryPreset, wire::DeviceCommand::StorePreset),
        2);
    const simulator::Preset stored = Pedal().UserPreset(37);
    EXPECT_EQ(stored.Tag, "XYZ");
    EXPECT_EQ(stored.Name, "Stored From Dialog");
    EXPECT_NE(Editor->Modal, nullptr);
    Tick();
    EXPECT_EQ(Editor->Modal, nullptr);
}

// A store into P12 whose OK meets the pedal's fault: the message says that the store failed and
// claims nothing about what the slot now holds, whether nothing of the store reached the pedal
// or its first part did.
class StoreFailure : public Content {
public:
    void StoreWith(const std::function<void()>& fault,
                   const std::string& told = "The preset \"Lost\" could not be stored in P12: "
                                             "the Brisko did not answer.") {
        Open();
        Command(CmdStore, 0);
        ASSERT_NE(Editor->Modal, nullptr);
        {
            CCAutoLock lock(Editor->Lock);
            dynamic_cast<CCMenuSelectorEx*>(Editor->Modal->FindChildById(Param::StoreSlot, true))
                ->SetValue(112, {});
            dynamic_cast<CCTextCtrl*>(Editor->Modal->FindChildById(Param::StoreName, true))
                ->SetText("Lost", false);
        }
        Pedal().ClearLog();
        fault();
        Command(CmdStoreOk, 0);
        EXPECT_EQ(BoxTexts(), std::vector<std::string>{told});
    }
};

TEST_F(StoreFailure, NothingReachedThePedal) {
    const simulator::Preset before = Pedal().UserPreset(12);
    StoreWith([this] { Pedal().FailOutputReports(1000); });
    EXPECT_EQ(Pedal().UserPreset(12).Name, before.Name);
}

// A store the pedal refuses (its completion says failed) is told, and the page is read back: it
// shows the preset the pedal stayed on.
TEST_F(StoreFailure, ARefusedStoreIsToldAndThePageShowsThePresetThePedalKept) {
    StoreWith([this] { Pedal().RefuseStores(1); },
              "The preset \"Lost\" could not be stored in P12: the Brisko refused it.");
    EXPECT_NE(Pedal().UserPreset(12).Name, std::string("Lost"));
    EXPECT_EQ(static_cast<int>(Model->Pedal().CurrentPresetNumber()), Pedal().CurrentPreset());
}

TEST_F(StoreFailure, OnlyTheFirstPartReachedThePedal) {
    StoreWith([this] { Pedal().DisconnectAfterReports(2); });
    EXPECT_EQ(
        CountWrites(Transactions(Pedal()), wire::CategoryPreset, wire::DeviceCommand::StorePreset),
        1);
}

TEST_F(Content, AClosePendingFallsOnlyOnTheDialogThatAskedForIt) {
    Open();
    Command(CmdStore, 0);
    Command(CmdStoreCancel, 0);
    // The dialog is closed by a press outside it before the tick, and a new one opened.
    {
        CCAutoLock lock(Editor->Lock);
        Editor->SetModal(nullptr);
    }
    Command(CmdStore, 0);
    CCPageObject* second = Editor->Modal;
    ASSERT_NE(second, nullptr);
    Tick();
    EXPECT_EQ(Editor->Modal, second);
    // Its own Cancel still closes it.
    Command(CmdStoreCancel, 0);
    Tick();
    EXPECT_EQ(Editor->Modal, nullptr);
}

TEST_F(Content, DiscardAndDeleteAskFirst) {
    Open();
    headless::ScriptMessageBox(platform::BoxAnswer::Cancel);
    const int before = Pedal().CurrentPreset();
    Command(CmdDiscard, 0);
    ASSERT_EQ(BoxTexts().size(), 1u);
    EXPECT_EQ(BoxTexts()[0], DiscardQuestion);
    Command(CmdDelete, 0);
    ASSERT_EQ(BoxTexts().size(), 2u);
    EXPECT_EQ(BoxTexts()[1], DeleteQuestion);
    EXPECT_EQ(Pedal().CurrentPreset(), before);
}

TEST_F(Content, TheCloseAndMinimiseCommandsTellThePedalFirst) {
    Open();
    const int before = Pedal().SetlistNotifications();
    Command(CmdMinimise, 0);
    platform::DispatchPending();
    EXPECT_EQ(Pedal().SetlistNotifications(), before + 1);
    EXPECT_TRUE(platform::IsMinimised(Main));
    Command(CmdClose, 0);
    EXPECT_EQ(Pedal().SetlistNotifications(), before + 2);
}

TEST_F(Content, ExportOrSaveAllGoesByTheShownTab) {
    Open();
    Command(CmdExportOrSaveAll, 0);
    Command(CmdMainTab, MainTabSetlist);
    Command(CmdExportOrSaveAll, 0);
    Command(CmdLoad, 0);
    const auto calls = headless::FileDialogCalls();
    ASSERT_EQ(calls.size(), 3u);
    EXPECT_EQ(calls[0].Mode, platform::FileDialogMode::Save);
    EXPECT_EQ(calls[0].DefaultExtension, "brisko");
    EXPECT_EQ(calls[1].Mode, platform::FileDialogMode::Save);
    EXPECT_EQ(calls[1].DefaultExtension, "brisko_all");
    EXPECT_EQ(calls[2].Mode, platform::FileDialogMode::Open);
}

TEST_F(Content, TheFirmwareCommandOffersKfuFilesAndACancelChangesNothing) {
    Open();
    headless::ScriptFileDialog({std::nullopt, 0, false, {}});
    Pedal().ClearLog();
    Command(CmdFirmwareFile, 0);
    const auto calls = headless::FileDialogCalls();
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].Title, "Open File");
    EXPECT_EQ(calls[0].OfferedName, " Brisko");
    ASSERT_EQ(calls[0].Types.size(), 1u);
    EXPECT_FALSE(Pedal().InUpdateMode());
    EXPECT_TRUE(Transactions(Pedal()).empty());
}

TEST_F(Content, TheWebSiteOpensOnReleaseOnly) {
    // A stand-in browser opener that writes down what it was given.
    TempFolder bin;
    const std::string opened = (*bin / "opened").string();
    {
        std::ofstream script(*bin / "xdg-open");
        script << "#!/bin/sh\necho \"$1\" >> " << opened << "\n";
    }
    ::chmod((*bin / "xdg-open").c_str(), 0755);
    ScopedEnv path("PATH", (*bin).string() + ":" + std::getenv("PATH"));
    Open();
    auto openedText = [&] {
        std::string text;
        std::ifstream in(opened);
        std::getline(in, text, '\0');
        return text;
    };
    // The web button: a press slid off it, then a click on it.
    const CCPoint on{560, 618};
    headless::InjectMouseDown(Main, platform::MouseButton::Left, on);
    headless::InjectMouseMove(Main, {300, 618});
    headless::InjectMouseUp(Main, platform::MouseButton::Left, {300, 618});
    platform::DispatchPending();
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    EXPECT_EQ(openedText(), "");
    headless::InjectMouseDown(Main, platform::MouseButton::Left, on);
    headless::InjectMouseUp(Main, platform::MouseButton::Left, on);
    platform::DispatchPending();
    std::string text;
    for (int i = 0; i < 300 && text.empty(); ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        text = openedText();
    }
    EXPECT_EQ(text, "https://www.kestro.example/brisko\n");
    // A change to 0 (the button going back) does nothing of its own.
    Command(CmdWebSite, 0);
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    EXPECT_EQ(openedText(), text);
}

TEST_F(Content, SettingsThatCannotBeSavedAreToldOnce) {
    Open();
    // A settings file that may not grow: as a full disk, the store cannot write it.
    struct rlimit before {};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &before), 0);
    const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    struct rlimit tiny = before;
    tiny.rlim_cur = 8;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &tiny), 0);
    Change(PotControlId, 0);
    Change(PotControlId, 1);
    Change(TopmostId, 1);
    setrlimit(RLIMIT_FSIZE, &before);
    std::signal(SIGXFSZ, oldHandler);

    const std::string file = (Config / "Kestro" / "settings.reg").string();
    EXPECT_EQ(BoxTexts(), std::vector<std::string>{"The settings could not be saved to " + file +
                                                   ": File too large.\n\nChanges to them last "
                                                   "only until the program ends."});
    EXPECT_EQ(StoredText("Topmost"), "0");
    // Once the store takes changes again, they are kept, and nothing more is said.
    Change(TopmostId, 0);
    Change(TopmostId, 1);
    EXPECT_EQ(StoredText("Topmost"), "1");
    EXPECT_EQ(BoxTexts().size(), 1u);
}

// A settings file the store may not use keeps nothing of the run: that is told once, as the
// program starts, with what is wrong with it, and not again at each change.
TEST_F(Content, ASettingsFileThatCannotBeUsedIsToldOnceAtTheStart) {
    namespace fs = std::filesystem;
    const fs::path folder = Config / "Kestro";
    const fs::path file = folder / "settings.reg";
    struct Case {
        const char* Name;
        std::function<void()> Make;
        const char* Reason;
    };
    const Case cases[] = {
        {"a folder in its place", [&] { fs::create_directories(file); },
         "it is a folder, not a file"},
        {"a link to a device", [&] { fs::create_symlink("/dev/null", file); },
         "it is not a regular file but a device, a pipe or a socket"},
        {"its folder writable by others",
         [&] { ASSERT_EQ(chmod(folder.c_str(), 0777), 0); },
         "it, or a folder on its way, is not the user's own or can be changed by others"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        fs::remove_all(folder);
        fs::create_directories(folder);
        ASSERT_EQ(chmod(folder.c_str(), 0700), 0);
        c.Make();
        headless::ResetModalScript();
        Open();
        EXPECT_TRUE(BoxTexts().empty()) << "told over the whole page, at the first tick";
        Tick();
        EXPECT_EQ(BoxTexts(), std::vector<std::string>{"The settings could not be saved to " +
                                                       file.string() + ": " + c.Reason +
                                                       ".\n\nChanges to them last only until "
                                                       "the program ends."});
        Change(TopmostId, 1);
        Change(PotControlId, 0);
        Tick();
        EXPECT_EQ(BoxTexts().size(), 1u);
        Editor->close();
        Effect.reset();
        Editor = nullptr;
        HidDeviceRegistry.clear();
    }
    chmod(folder.c_str(), 0700);
}

TEST_F(Content, PreferencesAreWrittenAtTheFirstStartAndFollowTheToggles) {
    Open();
    EXPECT_EQ(StoredText("Topmost"), "0");
    EXPECT_EQ(StoredText("Pot Control"), "1");
    EXPECT_EQ(CCPotControl::GetDragMode(), 1);
    EXPECT_EQ(MainWindow->Topmost, std::vector<bool>{false});
    // The toggles show the values, the device tab's hidden one too.
    EXPECT_EQ(Page->ValueOf(PotControlId), 1);
    EXPECT_EQ(Page->ValueOf(TopmostId), 0);

    Change(TopmostId, 1);
    EXPECT_EQ(StoredText("Topmost"), "1");
    EXPECT_EQ(MainWindow->Topmost.back(), true);
    Change(PotControlId, 0);
    EXPECT_EQ(StoredText("Pot Control"), "0");
    EXPECT_EQ(CCPotControl::GetDragMode(), 0);
}

struct StoredPrefsCase {
    const char* Topmost;
    const char* PotControl;
    bool WindowTopmost;
    int32_t DragMode;
};

TEST_F(Content, StoredPreferencesAreReadTheSameWayByTheTogglesAndTheWindow) {
    const StoredPrefsCase cases[] = {
        {"1", "5", true, 1}, {"2", "-3", false, 0}, {"0", "0", false, 0}, {"x", "1", false, 1}};
    for (const StoredPrefsCase& c : cases) {
        SCOPED_TRACE(std::string(c.Topmost) + " " + c.PotControl);
        Store().SetString(CPrefs::KeyPath, "Topmost", c.Topmost);
        Store().SetString(CPrefs::KeyPath, "Pot Control", c.PotControl);
        MainWindow->Topmost.clear();
        Open();
        ASSERT_FALSE(MainWindow->Topmost.empty());
        EXPECT_EQ(MainWindow->Topmost.back(), c.WindowTopmost);
        EXPECT_EQ(Page->ValueOf(TopmostId), c.WindowTopmost ? 1 : 0);
        EXPECT_EQ(CCPotControl::GetDragMode(), c.DragMode);
        // One click on the toggle always flips what the window does.
        Change(TopmostId, c.WindowTopmost ? 0 : 1);
        EXPECT_EQ(MainWindow->Topmost.back(), !c.WindowTopmost);
        Editor->close();
        Effect.reset();
        Editor = nullptr;
    }
}

TEST_F(Content, ADroppedFileThatIsNotAPresetGetsAMessageAndChangesNothing) {
    Open();
    TempFolder folder;
    const std::string file = (*folder / "bad.brisko").string();
    {
        std::ofstream out(file, std::ios::binary);
        out << "not a preset file at all";
    }
    Pedal().ClearLog();
    {
        CCAutoLock lock(Editor->Lock);
        Editor->LoadDroppedFile(file);
    }
    ASSERT_EQ(BoxTexts().size(), 1u);
    EXPECT_NE(BoxTexts()[0].find("not valid"), std::string::npos);
    EXPECT_EQ(devicetest::CountParameterWrites(Transactions(Pedal())), 0);
}

} // namespace
