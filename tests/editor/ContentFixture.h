#pragma once

// The editor's content on the headless backend against an in-process pedal: the fixture of the
// content tests and of the tests that compare the window with a fresh start.

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "device/BriskoProcess.h"
#include "device/DeviceAddressTable.h"
#include "editor/CAudioEffect.h"
#include "editor/CBackPage.h"
#include "editor/CCEditor.h"
#include "editor/CCMainWindow.h"
#include "editor/CPrefs.h"
#include "editor/PageOptions.h"
#include "framework/CCFramework.h"
#include "framework/controls/CControl.h"
#include "model/EditorIds.h"
#include "platform/Backend.h"
#include "platform/EventLoop.h"
#include "platform/SettingsStore.h"
#include "platform/Window.h"
#include "platform/headless/Headless.h"
#include "platform/modal/ModalScript.h"
#include "simulator/InProcessPedal.h"
#include "tests/platform/TempFolder.h"

namespace contenttest {

namespace headless = platform::headless;

// The main window as the editor sees it: what it was asked.
class RecordingMainWindow : public CCMainWindow {
public:
    explicit RecordingMainWindow(platform::WindowId window) : Window(window) {}
    platform::WindowId GetMainWindow() const override { return Window; }
    void SetTopmost(bool on) override { Topmost.push_back(on); }
    void ShowFirstFrame() override {
        if (OnFirstFrame)
            OnFirstFrame();
    }

    platform::WindowId Window;
    std::vector<bool> Topmost;
    std::function<void()> OnFirstFrame;
};

// The editor opened in a headless main window, with a pedal plugged in (unless a test unplugs
// it first) and a settings folder of its own.
class Content : public ::testing::Test {
public:
    void SetUp() override {
        headless::ResetModalScript();
        InitFramework();
        MakeMainWindow();
    }
    void MakeMainWindow() {
        platform::WindowDesc desc;
        desc.Width = CCEditor::EditorWidth;
        desc.Height = CCEditor::EditorHeight;
        desc.Visible = true;
        Main = platform::CreateWindow(desc);
        MainWindow = std::make_unique<RecordingMainWindow>(Main);
    }
    void TearDown() override {
        if (Editor)
            Editor->close();
        Effect.reset();
        HidDeviceRegistry.clear();
        ExitFramework();
        headless::ResetModalScript();
    }
    void Open() {
        Effect = std::make_unique<CAudioEffect>();
        Editor = Effect->GetEditor();
        Editor->MainWindowObject = MainWindow.get();
        ASSERT_TRUE(Editor->open(Main));
        CCAutoLock lock(Editor->Lock);
        Editor->DrawingEnabled = 1;
        Editor->WindowReady = 1;
        Model = Editor->DeviceModel;
        Page = dynamic_cast<CBackPage*>(Editor->MainPage);
        ASSERT_NE(Model, nullptr);
        ASSERT_NE(Page, nullptr);
    }
    // The editor closed as the program closes it, its pedal records forgotten.
    void Close() {
        Editor->close();
        Effect.reset();
        Editor = nullptr;
        HidDeviceRegistry.clear();
    }
    simulator::VirtualPedal& Pedal() { return Plugged->Pedal(); }
    bool SetOnPedal(uint32_t index, int16_t value) {
        std::uint8_t layer = 0;
        const DeviceAddressRow* row = FindDeviceAddressRow(index, &layer);
        return row && Pedal().SetValueOnPedal(row->Command, row->A, row->B, row->Flag, layer,
                                               value);
    }

    // A value change of a control of the page, as the control sends it up its parents.
    void Change(uint32_t id, int32_t value) {
        CCAutoLock lock(Editor->Lock);
        CControl* control = Page->FindControl(id);
        ASSERT_NE(control, nullptr) << id;
        control->SetValueEx(value, {.Notify = true, .Redraw = true}, true);
    }
    // A command as its control sends it.
    void Command(uint32_t id, int32_t value) {
        CCAutoLock lock(Editor->Lock);
        CCMsg message(CCMSG_VALUE_CHANGED, id, static_cast<uint32_t>(value),
                      static_cast<float>(value), nullptr);
        Editor->DispatchMessage(&message);
    }
    // A backup saved with the command, on a tab other than the preset tab.
    void SaveBackupWithCommand(const std::string& file) {
        headless::ScriptFileDialog({file, 0, true, {}});
        headless::ScriptMessageBox(platform::BoxAnswer::Ok);
        Command(CmdMainTab, MainTabSetlist);
        Command(CmdExportOrSaveAll, 0);
        Command(CmdMainTab, MainTabPreset);
    }
    void DropFile(const std::string& file) {
        CCAutoLock lock(Editor->Lock);
        Editor->LoadDroppedFile(file);
    }
    // A backup dropped on the window, Yes to both questions.
    void RestoreDropped(const std::string& file) {
        headless::ScriptMessageBox(platform::BoxAnswer::Yes);
        headless::ScriptMessageBox(platform::BoxAnswer::Yes);
        DropFile(file);
    }
    void Tick() {
        headless::AdvanceMs(40);
        platform::DispatchPending();
    }
    void Ticks(int count) {
        for (int i = 0; i < count; ++i)
            Tick();
    }
    void DevicesChanged() {
        CCAutoLock lock(Editor->Lock);
        Editor->OnDevicesChanged();
    }
    std::int16_t PedalValue(uint32_t index) {
        std::uint8_t layer = 0;
        const DeviceAddressRow* row = FindDeviceAddressRow(index, &layer);
        std::int16_t value = -1;
        if (row)
            Pedal().GetValue(row->Command, row->A, row->B, row->Flag, layer, value);
        return value;
    }
    std::vector<std::string> BoxTexts() {
        std::vector<std::string> texts;
        for (const auto& call : headless::MessageBoxCalls())
            texts.push_back(call.Text);
        return texts;
    }
    platform::SettingsStore Store() const {
        return platform::SettingsStore(Config / "Kestro" / "settings.reg");
    }
    std::string StoredText(const char* name) {
        char text[64] = {};
        uint32_t length = 0;
        platform::ValueType type{};
        Store().QueryValue(CPrefs::KeyPath, name, type, text, sizeof text - 1, length);
        return text;
    }

    TempFolder Config;
    ScopedEnv ConfigHome{"XDG_CONFIG_HOME", Config.operator*().string()};
    platform::ScopedBackend Backend{platform::BackendKind::Headless};
    std::unique_ptr<simulator::InProcessPedal> Plugged = std::make_unique<simulator::InProcessPedal>();
    platform::WindowId Main = platform::NoWindow;
    std::unique_ptr<RecordingMainWindow> MainWindow;
    std::unique_ptr<CAudioEffect> Effect;
    CCEditor* Editor = nullptr;
    BriskoProcess* Model = nullptr;
    CBackPage* Page = nullptr;
};

} // namespace contenttest
