#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "device/CHidDevice.h"
#include "device/ControlBridge.h"
#include "device/DeviceAddressTable.h"
#include "device/DevicePage.h"
#include "device/DeviceProtocol.h"
#include "device/PedalLink.h"
#include "device/PedalPoll.h"
#include "device/PresetLists.h"
#include "device/PedalState.h"
#include "device/ScopedFlag.h"
#include "model/CVSProcess.h"

class CControl;
class CCPageManager;
class CCPlatform;
class PARAMETER;
class PARAMETER_MANAGER;

// What of a put-back after a backup or restore is still to reach the pedal: the selection of
// the preset it was on, its mode.
struct PutBackParts {
    bool Select = true;
    bool Mode = true;
    bool Any() const { return Select || Mode; }
};

// The editor's model of the pedal: the parameter table bound to the controls, the open device
// record, what was read from the pedal, and the flags that steer polling and synchronisation.
class BriskoProcess : public CVSProcess, public PollModel {
public:
    BriskoProcess();
    ~BriskoProcess() override;

    void CreateParameters() override;
    // The way the pedal's values reach the controls, and the controls of each parameter.
    ControlBridge& Controls() { return Bridge; }

    // The link to the pedal: its interface, the commands, the status reads, a pedal that
    // stops answering, and why something failed.
    PedalLink& Link() { return LinkToPedal; }
    const PedalLink& Link() const { return LinkToPedal; }
    // The status report (GetStatus, with retries); false, with out untouched, when
    // not connected or the read fails.
    bool ReadStatus(DeviceStatusReport& out) { return LinkToPedal.ReadStatus(out); }
    // Waits for the pedal to finish the command just sent. The announcements among kept that
    // its status reads see are kept for the next poll: a store's or delete's own change of the
    // preset lists is its caller's to show, a change the pedal announces meanwhile is not.
    // seenBits, when given, gathers byte 0 of every status read.
    bool WaitDeviceDone(std::uint8_t kept = wire::StatusParametersChanged,
                        std::uint8_t* seenBits = nullptr) {
        return LinkToPedal.WaitDone(kept, seenBits);
    }

    // One device parameter read from the pedal by its address-table row (a setting, not a Lo
    // or Hi copy), with retries; a reply of the wrong form counts as a failed attempt. Value,
    // minimum and maximum come back shifted for VolumeCurve and ExpressionCurve.
    bool ReadDeviceParameter(std::uint32_t index, ParameterReadResponse& out) override;
    // Writes a parameter value (a setting or its Lo or Hi copy) at its address, for its own
    // layer.
    bool WriteDeviceParameter(std::uint32_t index, float value);

    // ---- Preset, setlist and device operations ----

    // Every control change of a parameter index: stored in the model, then written to the
    // pedal or turned into the operation the index stands for.
    void SetParameter(std::uint32_t index, float value);
    // Writes a setting or its Lo or Hi copy at its address; nothing while EchoSuppressed is set.
    void SendParameter(std::uint32_t index, float value);
    // Selects a preset 0..199 on the pedal; true without a pedal, false for a number above 199.
    bool SelectPresetOnDevice(std::uint32_t preset);
    // The pedal's current preset 0..199; false, with preset untouched, when not connected or the
    // read fails (a failure is not taken for preset 0).
    bool GetCurrentPreset(std::uint32_t& preset);
    // Whether the current preset's user slot holds a preset; false for a factory preset or
    // when not connected. read, when given, says whether the pedal's answer came through (a
    // factory preset needs none).
    bool IsCurrentUserSlotUsed(bool* read = nullptr);
    // Asks before leaving an edited preset, then selects n.
    void SelectPreset(std::uint32_t preset);
    void StepPreset(bool up);
    // With the edit buffer edited, asks the question (by default the one before a new
    // preset is selected) and discards the edits on Yes, as DiscardEditsAndShow does; false on
    // No.
    bool ConfirmDiscardEdits(const char* question = nullptr);
    void DiscardEdits();
    // The discard the user asks for: waits for the pedal's end of it, and reads the pedal back
    // when that does not come, so that the page shows what the pedal holds. False when the
    // pedal, still answering, did not take it.
    bool DiscardEditsAndShow();
    bool StorePreset(std::uint8_t slot, const char tag[3], const char name[20]);
    // How a store the user asked for ended: Untold where the pedal went away or stopped
    // answering before it was read back (the page and the silence's own message tell that);
    // Unconfirmed where the pedal holds it but said the store failed; NotConfirmed where its
    // end was not seen and the read-back did not come through.
    enum class StoreOutcome {
        Stored,
        NoAnswer,
        Refused,
        NotFinished,
        Unconfirmed,
        NotConfirmed,
        Untold
    };
    // Stores and waits for the pedal's end of it. A store whose end the wait did not see is
    // read back, so that the page shows what the pedal holds; one the read-back shows stored
    // without a failure said (its end lost on the way) is Stored, one that left the edited flag
    // set Refused.
    StoreOutcome StoreAndConfirm(std::uint8_t slot, const char tag[3], const char name[20]);
    void DeleteUserPreset(std::uint8_t slot);
    void DeleteCurrentPreset();
    // False without a pedal or when the write failed.
    bool SetMode(bool on);
    void FactoryReset();
    bool EnterUpdateMode();
    void NotifySetlistChanged();
    void ShowSetlist();
    void OnSetlistControl(std::uint32_t index, float value);
    // The pedal's preset lists: their reads, what is known of each preset, whether they are to
    // be read again, and the menus filled from them.
    ::PresetLists& PresetLists() { return Lists; }

    // ---- Connection, polling and sync ----

    bool ScanForDevices() override;
    void FillDeviceList() override;
    void SelectDevice(std::uint32_t position);
    void OnDeviceConnected(bool full) override;
    void SyncFromDevice(bool full) override;
    void ReadAllParamsFromDevice(bool valuesOnly, bool forced);
    void ReadSetlistsFromDevice();
    // What the model does with a value of the pedal once its control shows it (the bridge
    // calls it, with the main page): a new active setlist is announced and shown.
    void OnPedalValueShown(std::uint32_t index);
    // Reads every field of one effect module (0 gate .. 4 limiter) with its controlled state.
    void ReadModuleFromDevice(std::uint8_t module) override;
    // Settings whose writes failed, read back so that their controls show what the pedal holds
    // (a Lo or Hi copy by its field, which the read gives with both copies; a module's source
    // with the fields it controls); when a read fails too, every value is read, and what still
    // fails is read again later.
    void ReadBackSettings(const std::vector<std::uint32_t>& indices);
    // While the guard lives (given collect; else nothing changes), the settings whose writes
    // fail are gathered and read back by the operation that writes them (a restore, a preset
    // file's load), not one by one.
    [[nodiscard]] ScopedFlag<std::uint8_t> CollectWriteFailures(bool collect = true) {
        return {WriteFailuresCollected, collect ? std::uint8_t{1} : WriteFailuresCollected};
    }
    // Reads the values a preset holds (every row but the global settings) and shows them.
    void ReadPresetValuesFromDevice();
    // After a selection the pedal reported done: the preset's values read and shown, the
    // preset current, its tag and name those of the preset lists.
    void ShowSelectedPreset(std::uint32_t preset);
    // A selection made in the editor: sent, waited for, and every value read and shown at once.
    void SelectAndShowPreset(std::uint32_t preset);
    // The device tick and its poll of the pedal's status, and what the next tick is to do.
    PedalPoll& Poll() { return PollOfPedal; }
    void OnDeviceTimer() { PollOfPedal.OnDeviceTimer(); }
    void PollDevice() { PollOfPedal.PollDevice(); }
    // The value read a done of the pedal asks for: the selector's move to the pedal's preset is
    // the pedal's own and sends nothing.
    void ResyncFromDevice() override {
        ResyncRunning = 1;
        SyncFromDevice(false);
        ResyncRunning = 0;
    }
    // What the status reports of the pedal's offline state: every parameter it holds but its
    // mode disabled while it is.
    void SetOfflineState(bool offline) override;

    // ---- A pedal lost during a long operation ----

    // Taken when a backup, restore or full read begins (Link().Mark()), to tell later whether
    // the pedal went (Link().GoneSince()).
    using PedalMark = ::PedalMark;
    using PutBackParts = ::PutBackParts;
    // After an operation stopped for a lost pedal: puts the preset and mode (the parts given)
    // back at once when the pedal answers; what it then did not take while it stayed is told,
    // and left as it holds it, the page showing that. What a pedal that went away (or stopped
    // answering) did not take is remembered for when the same pedal returns and, when its
    // interface has gone, it is let go of and searched for again, so that the screen shows the
    // pedal gone (or reads it anew when it is back already).
    void LosePedal(std::uint32_t preset, bool mode, PutBackParts parts = {});
    // Selects the preset and sets the mode (the parts given), then shows what the pedal holds;
    // gives back the parts that did not reach the pedal (none: all taken).
    PutBackParts PutPedalBack(std::uint32_t preset, bool mode, PutBackParts parts = {});
    // After a full read: a pedal lost during an operation that is back gets its preset and mode
    // of before the operation, once (and what it did not take once more, as LosePedal).
    void PutBackLostPedal();

    // ---- A pedal that stops answering, and a read that did not come through ----

    // Followed by the preset chosen, as F00..F99 or P00..P99.
    static constexpr char SelectionNotTakenMessage[] =
        "The Brisko did not take the selection of preset %s: it stays on the preset it had.";

    // ---- Firmware ----

    // Offers the carried firmware when the pedal's is older, once per full connection.
    void OfferFirmwareUpdate() override;

    // The page manager of the editor this process is attached to, or null.
    CCPageManager* GetEditor() const override;
    // The platform services that ask the questions: the editor's, or a window-less one.
    CCPlatform& GetPlatform() override;

    // ---- What the model holds of the pedal ----

    // The pedal's state as the reads, the polls and the writes it took left it.
    const PedalState& Pedal() const { return State; }
    // The same for the process's own rooms that follow what the pedal told: the poll's status,
    // a file's load, a restore.
    PedalState& FollowPedal() { return State; }

    // ---- The page, and what other rooms tell the model ----

    // The main page's setters from the page's making to its end; null without a page.
    void AttachPage(DevicePage* page) { Page = page; }
    void DetachPage() { Page = nullptr; }
    DevicePage* GetPage() const { return Page; }
    // Sets the pedal's values on the page without writing them back; the section may nest.
    [[nodiscard]] ScopedFlag<std::uint8_t> SuppressEcho() { return {EchoSuppressed, 1}; }
    // A backup reads the presets: a move of the preset selector meanwhile is its own and sends
    // nothing, until the guard ends.
    [[nodiscard]] ScopedFlag<std::uint8_t> BeginBackup() { return {BackupRunning, 1}; }
    bool IsBackupRunning() const { return BackupRunning != 0; }
    // Whether a pedal lost during an operation waits to get its preset and mode back.
    bool IsLostPedalPending() const { return LostPedal.Pending; }

private:
    // The main page's setters, while the page exists.
    DevicePage* Page = nullptr;
    // What is known of the pedal, which the link reads for whether it may send.
    PedalState State;
    // Set while the page reacts to a value of the pedal: what the reactions change (a partner
    // setting kept within its bound) is the pedal's already and is not written back. Held by a
    // ScopedFlag, so that a nested section leaves it set.
    std::uint8_t EchoSuppressed = 0;
    std::uint8_t WriteFailuresCollected = 0;
    std::uint8_t BackupRunning = 0;
    std::uint8_t ResyncRunning = 0;
    // What a pedal lost during a backup or restore gets back when it returns.
    struct LostPedalState {
        bool Pending = false;
        PutBackParts Parts;
        std::uint32_t Preset = 0;
        bool Mode = false;
        std::string DeviceId;
        std::string Path;
    } LostPedal;
    // After the state, which the link reads.
    PedalLink LinkToPedal{State};
    PedalPoll PollOfPedal{*this, *this, LinkToPedal, State, Lists, Bridge, Page};

    // The 16 bytes of the DeviceName parameter's text, zero-filled after it.
    void DeviceNameBytes(std::uint8_t out[wire::DeviceNameLength]);
    bool WriteDeviceName(const std::uint8_t name[wire::DeviceNameLength]);
    // A new active setlist: the pedal told of it and the setlist shown.
    void ShowActiveSetlist();
    // Puts the preset selector and its parameter back on the pedal's preset after a refused
    // selection.
    void RestoreSelectedPreset();
    // The user presets are preset numbers 100..199.
    std::uint32_t ParameterPreset();
    // The current preset's tag and name into PresetTag and PresetName.
    void ShowCurrentPresetLabel();
    // A full read, a value read, the read of a preset just selected (its values only), or of a
    // preset just chosen in the editor (every value).
    enum class SyncKind { Full, Values, SelectedPreset, ChosenPreset };
    void Synchronise(SyncKind kind, std::uint32_t selected);
    // The pedal's name as the device list read it for the open device, for the full read that
    // follows in the same search.
    std::uint8_t ListedName[wire::DeviceNameLength] = {};
    std::string ListedNamePath;
    bool ListedNameRead = false;
    // The reads of a full read's first pass, shown again forced by its second.
    void ReadAllParams(bool valuesOnly, bool forced,
                       std::vector<std::pair<std::uint32_t, ParameterReadResponse>>* replies);

    std::unique_ptr<CCPlatform> OwnPlatform;
    // The pedals found but not openable that the user was told about.
    std::vector<std::string> DeniedPathsShown;
    // The same for the pedals this system cannot read (an old kernel).
    std::vector<std::string> UnsupportedPathsShown;
    // Nonzero while a synchronisation puts the pedal's values on screen: preset selections
    // made through the CurrentPreset parameter are then its own, not the user's, and nothing is
    // sent for them.
    int SyncDepth = 0;
    // Set while SelectPreset moves the selector itself, so the move sends nothing of its own.
    bool SelectingPreset = false;
    ControlBridge Bridge{ParameterManager, Root, Page, EchoSuppressed,
                         [this](std::uint32_t index) { OnPedalValueShown(index); }};
    ::PresetLists Lists{LinkToPedal, Bridge, Page, State};

private:
    std::unique_ptr<PARAMETER_MANAGER> Manager;
    // Every parameter this object created, the preset buttons' switches among them, which the
    // manager does not hold. Destroyed before the manager.
    std::vector<std::unique_ptr<PARAMETER>> Parameters;
};
