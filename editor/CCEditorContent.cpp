// What the editor shows and drives: the device model, the main page, the preferences and the
// device tick, and the editor's commands.

#include "editor/CCEditor.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "device/Backup.h"
#include "device/BriskoProcess.h"
#include "device/FirmwareUpdate.h"
#include "editor/BackPageLink.h"
#include "editor/CBackPage.h"
#include "editor/CCMainWindow.h"
#include "editor/CPrefs.h"
#include "editor/EditorCommands.h"
#include "editor/PageDialogs.h"
#include "framework/CCPlatform.h"
#include "framework/controls/CCMenuSelectorEx.h"
#include "framework/controls/CCPanel.h"
#include "framework/controls/CCTextCtrl.h"
#include "model/EditorIds.h"
#include "model/PARAMETER_MANAGER.h"
#include "model/ParameterIndex.h"
#include "platform/SettingsStore.h"

#ifndef BRISKO_WEB_SITE_URL
#define BRISKO_WEB_SITE_URL "https://www.kestro.example/brisko"
#endif

namespace {

constexpr unsigned DeviceTimerPeriodMs = 40;

} // namespace

void CCEditor::CreateContent() {
    CCAutoLock lock(Lock);
    // Made once: a second model would open a second handle on the pedal and leave the first.
    if (!DeviceModel) {
        OwnedModel = std::make_unique<BriskoProcess>();
        DeviceModel = OwnedModel.get();
        DeviceModel->Root = this;
        Process = DeviceModel;
    }
    DeviceModel->Attach();
    const bool first = !Prefs;
    if (first) {
        InitContent();
        ResetContent();
    }
    if (!MainPage) {
        if (Process)
            Process->UnbindAllControls();
        auto* page = new CBackPage(ClientRect, BackgroundId, this);
        MainPage = page;
        AddChild(page);
        page->Listener = this;
        PageLink = std::make_unique<BackPageLink>(page, DeviceModel->Pedal());
        DeviceModel->AttachPage(PageLink.get());
    }
    if (first) {
        Prefs = std::make_unique<CPrefs>(this);
        Prefs->CreatePreferences();
        DeviceModel->PreferenceManager = Prefs.get();
        // A store that cannot keep the first values (its file a folder or a device, its folder
        // open to others) would otherwise lose every setting of the run without a word. It is
        // told at the first tick, over the whole page.
        SettingsFailurePending = Prefs->StoreFailed;
        UnfinishedNote = TakeUnfinishedNote(*Prefs);
    } else {
        Prefs->LoadAll();
    }
    // The first read of the pedal, before the window shows.
    DeviceModel->OnDeviceConnected(DeviceModel->ScanForDevices());
    DrawingEnabled = 1;
    ContentCreated = true;
    if (Platform)
        Platform->StartTimer(DeviceTimerId, DeviceTimerPeriodMs);
}

void CCEditor::ReleaseContent() {
    CCAutoLock lock(Lock);
    if (Platform)
        Platform->StopTimer(DeviceTimerId);
    if (DeviceModel)
        DeviceModel->DetachPage();
    PageLink.reset();
    // The controls unbind themselves from the model as they go.
    StopFades();
    while (FirstChild)
        delete FirstChild;
    MainPage = nullptr;
    ContentCreated = false;
    if (DeviceModel) {
        DeviceModel->PreferenceManager = nullptr;
        DeviceModel->Link().Close();
    }
    Process = nullptr;
    DeviceModel = nullptr;
    OwnedModel.reset();
    Prefs.reset();
}

CBackPage* CCEditor::GetBackPage() const {
    return dynamic_cast<CBackPage*>(MainPage);
}

void CCEditor::OnDevicesChanged() {
    CCAutoLock lock(Lock);
    if (!DeviceModel)
        return;
    if (DeviceModel->ScanForDevices()) {
        DeviceModel->OnDeviceConnected(true);
        DeviceModel->PollDevice();
    }
}

void CCEditor::LoadDroppedFile(const std::string& path) {
    CCAutoLock lock(Lock);
    if (DeviceModel)
        LoadFile(*DeviceModel, path);
}

bool CCEditor::HandleMessage(CCMsg* message) {
    if (!message)
        return false;
    if (message->Code == CCMSG_VALUE_CHANGED) {
        const uint32_t id = message->Param1;
        if (id < FirstNonParameterId) {
            if (DeviceModel)
                DeviceModel->SetParameter(id, message->Value);
            if (Listener) {
                CCMsg forwarded = *message;
                forwarded.Code = CCMSG_VALUE_FORWARDED;
                Listener->OnMessage(&forwarded);
            }
        } else if (id == PotControlId || id == TopmostId) {
            SavePreference(static_cast<uint16_t>(id), static_cast<int32_t>(message->Param2));
        } else if (id >= FirstEditorCommand && id <= LastEditorCommand) {
            HandleCommand(message);
        }
        return true;
    }
    if (message->Code == CCMSG_MODAL_CLOSED && DeviceModel) {
        // The store dialog that asked to be closed at the next tick is gone already: the close
        // must not fall on whatever panel is modal by then.
        DeviceModel->Poll().ModalClosed();
    }
    if (message->Code == CCMSG_TIMER && message->Param1 == DeviceTimerId) {
        // The device tick is the editor's alone (no control takes a timer of its id): it ends
        // here rather than visiting every object of the page 25 times a second.
        if (SettingsFailurePending) {
            SettingsFailurePending = false;
            TellSettingsNotSaved();
        }
        if (!UnfinishedNote.empty() && Platform) {
            const std::string note = std::move(UnfinishedNote);
            UnfinishedNote.clear();
            Platform->Error(note.c_str());
        }
        if (DeviceModel)
            DeviceModel->OnDeviceTimer();
        return true;
    }
    // Redraw requests and the hover timer end with the page manager; everything else, the
    // controls' own timers among it, goes on into the tree.
    return CCPageManager::HandleMessage(message);
}

void CCEditor::SavePreference(uint16_t id, int32_t value) {
    if (Prefs && !Prefs->SetValue(id, value, true))
        TellSettingsNotSaved();
}

void CCEditor::TellSettingsNotSaved() {
    if (!Prefs || SettingsFailureTold || !Platform)
        return;
    SettingsFailureTold = true;
    const platform::SettingsStore& store = Prefs->GetStore();
    std::vector<char> text(sizeof SettingsNotSavedMessage + store.File().string().size() +
                           store.LastFailure().size());
    std::snprintf(text.data(), text.size(), SettingsNotSavedMessage, store.File().c_str(),
                  store.LastFailure().c_str());
    Platform->Error(text.data());
}

void CCEditor::StoreFromDialog() {
    // The fields of the dialog shown now; the main page has none of these ids, but the dialog
    // is searched first all the same.
    auto find = [this](uint32_t id) -> CCPageObject* {
        if (Modal)
            if (CCPageObject* found = Modal->FindChildById(id, true))
                return found;
        return FindChildById(id, true);
    };
    char tag[4] = {};
    char name[21] = {};
    uint8_t slot = 0;
    if (auto* field = dynamic_cast<CCTextCtrl*>(find(Param::StoreTag)))
        field->GetText(tag, sizeof tag);
    if (auto* field = dynamic_cast<CCTextCtrl*>(find(Param::StoreName)))
        field->GetText(name, sizeof name);
    if (auto* menu = dynamic_cast<CCMenuSelectorEx*>(find(Param::StoreSlot)))
        slot = static_cast<uint8_t>(static_cast<uint32_t>(menu->Value) % UserPresetCount);
    using Outcome = BriskoProcess::StoreOutcome;
    const Outcome outcome = DeviceModel->StoreAndConfirm(slot, tag, name);
    const char* reason = outcome == Outcome::NoAnswer    ? StoreNoAnswerReason
                         : outcome == Outcome::Refused     ? StoreRefusedReason
                         : outcome == Outcome::NotFinished ? StoreNotFinishedReason
                                                           : nullptr;
    const char* unsure = outcome == Outcome::Unconfirmed    ? StoreUnconfirmedMessage
                         : outcome == Outcome::NotConfirmed ? StoreNotConfirmedMessage
                                                            : nullptr;
    if ((reason || unsure) && Platform) {
        DeviceModel->Link().SilenceTold();
        char text[240];
        if (reason)
            std::snprintf(text, sizeof text, StoreFailedMessage, name, static_cast<unsigned>(slot),
                          reason);
        else
            std::snprintf(text, sizeof text, unsure, name, static_cast<unsigned>(slot));
        Platform->Error(text);
    }
}

void CCEditor::OpenFirmwareFile() {
    static const char* const types[] = {"kfu"};
    std::string file = " Brisko";
    const platform::WindowId owner =
        MainWindowObject ? MainWindowObject->GetMainWindow() : SystemWindow;
    if (!OpenFileDialog(owner, "Open File", types, types, 1, nullptr, file, true))
        return;
    UpdateFirmware(Platform, *DeviceModel, file, true);
}

bool CCEditor::HandleCommand(CCMsg* message) {
    const uint32_t id = message->Param1;
    const int32_t value = static_cast<int32_t>(message->Param2);
    BriskoProcess* model = DeviceModel;
    CBackPage* page = GetBackPage();
    switch (id) {
    case CmdMainTab:
        if (model)
            model->NotifySetlistChanged();
        if (page)
            page->SetExportMode(value);
        break;
    case CmdModuleTab:
        if (page)
            page->ModuleTab = value;
        break;
    case CmdWebSite:
        // The web button triggers: it sends 1 once, on a release inside it, so that a press
        // slid off it opens nothing and a double click opens one page.
        if (value == 1)
            ShellOpen(BRISKO_WEB_SITE_URL);
        break;
    case CmdClose:
        if (model)
            model->NotifySetlistChanged();
        RequestClose();
        break;
    case CmdTopmost:
        if (MainWindowObject)
            MainWindowObject->SetTopmost(CPrefs::IsTopmost(value));
        break;
    case CmdMinimise:
        if (model)
            model->NotifySetlistChanged();
        if (MainWindowObject)
            RequestMinimise();
        break;
    case CmdExportOrSaveAll:
        if (!model || !page)
            break;
        if (page->ExportMode == MainTabPreset)
            ExportPreset(*model);
        else if (page->ExportMode >= MainTabSetlist && page->ExportMode <= MainTabDevice)
            SaveAllBackup(*model);
        break;
    case CmdFirmwareFile:
        if (model)
            OpenFirmwareFile();
        break;
    case CmdPresetUp:
    case CmdPresetDown:
        if (model)
            model->StepPreset(id == CmdPresetUp);
        break;
    case CmdStoreOk:
    case CmdStoreCancel:
        // Once the dialog is to close, a second click (a double click, or OK then Cancel
        // before the tick) must not store again.
        if (!model || model->Poll().IsModalClosePending())
            break;
        if (id == CmdStoreOk)
            StoreFromDialog();
        model->Poll().CloseModalAtNextTick();
        break;
    case CmdLoad:
        if (model && page && page->ExportMode >= MainTabPreset && page->ExportMode <= MainTabDevice)
            LoadFileDialog(*model);
        break;
    case CmdStore:
        if (model && page)
            SetModal(CreateStorePresetDialog(page, model));
        break;
    case CmdDiscard:
        if (Platform && model && Platform->Confirm(DiscardQuestion) &&
            !model->DiscardEditsAndShow()) {
            model->Link().SilenceTold();
            Platform->Error(DiscardFailedMessage);
        }
        break;
    case CmdDelete:
        if (Platform && model && Platform->Confirm(DeleteQuestion))
            model->DeleteCurrentPreset();
        break;
    case CmdFactoryReset:
        if (model)
            model->FactoryReset();
        break;
    default:
        break;
    }
    return true;
}
