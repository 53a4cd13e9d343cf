#pragma once

#include <cstdint>

class CCPageManager;
class CCPlatform;
class ControlBridge;
class CVSProcess;
class DevicePage;
class PedalLink;
class PedalState;
class PresetLists;
struct ParameterReadResponse;

// What the poll has the model of the pedal do: the searches and reads it starts, the offer it
// makes, and where it tells what it found.
class PollModel {
public:
    virtual bool ScanForDevices() = 0;
    virtual void FillDeviceList() = 0;
    virtual void OnDeviceConnected(bool full) = 0;
    virtual void SyncFromDevice(bool full) = 0;
    virtual void ResyncFromDevice() = 0;
    virtual bool ReadDeviceParameter(std::uint32_t index, ParameterReadResponse& out) = 0;
    virtual void ReadModuleFromDevice(std::uint8_t module) = 0;
    virtual void SetOfflineState(bool offline) = 0;
    virtual void OfferFirmwareUpdate() = 0;
    // The page manager of the editor, or null; the platform services that ask the questions.
    virtual CCPageManager* GetEditor() const = 0;
    virtual CCPlatform& GetPlatform() = 0;

protected:
    ~PollModel() = default;
};

// The device tick of the editor's model of the pedal and its poll of the pedal's status: what
// the pedal announces (a change of its settings, of its preset lists, a selection of its own)
// is read and shown with its indicators and meters, a pedal that stops answering is told and
// probed, a read that did not come through whole is made again, and a pedal that did not
// answer its open is searched for again.
class PedalPoll {
public:
    // What it reads and shows goes through the link into the pedal's state, the preset lists,
    // the controls (through the bridge, and the parameters' own update) and the main page
    // (as the model holds it, null while there is none).
    PedalPoll(PollModel& model, CVSProcess& parameters, PedalLink& link, PedalState& pedal,
              PresetLists& lists, ControlBridge& controls, DevicePage* const& page)
        : Model(model), Parameters(parameters), Link(link), Pedal(pedal), Lists(lists),
          Controls(controls), Page(page) {}
    PedalPoll(const PedalPoll&) = delete;
    // Said once each time the pedal stops answering while no operation says it.
    static constexpr char NotAnsweringMessage[] =
        "The Brisko stopped answering. The editor shows its settings again once it answers; if "
        "it does not, unplug the Brisko and plug it in again.";
    PedalPoll& operator=(const PedalPoll&) = delete;

    // Every 40 ms: a modal box closed when asked, the firmware offer, the module fields whose
    // source the user chose, then the poll.
    void OnDeviceTimer();
    void PollDevice();

    // What the next tick does before its poll.
    // The store dialog closes at the next tick; a second OK or Cancel before it does nothing.
    void CloseModalAtNextTick() { CloseModalPending = 1; }
    bool IsModalClosePending() const { return CloseModalPending != 0; }
    // The dialog the close was meant for has gone already.
    void ModalClosed() { CloseModalPending = 0; }
    // The firmware offer a full connection makes at its next tick.
    void OfferFirmwareAtNextTick() { FirmwareCheckPending = 1; }
    bool IsFirmwareCheckPending() const { return FirmwareCheckPending != 0; }
    // The offer of this connection is not made (the pedal's firmware is taken as it is), or is
    // being made.
    void SkipFirmwareCheck() { FirmwareCheckPending = 0; }
    // An effect module (0 gate .. 4 limiter) whose fields the next tick reads with their
    // controlled state.
    void ReadModuleAtNextTick(std::uint8_t module) {
        ModulesToRead |= static_cast<std::uint8_t>(1u << module);
    }
    // Every module field was read with its state: none is left for the tick.
    void ForgetModulesToRead() { ModulesToRead = 0; }

private:
    void PollChangedParameters();
    void RefreshChangedBits(std::uint32_t mask, std::uint8_t command, std::uint8_t a);
    void RefreshParamFromDevice(std::uint8_t command, std::uint8_t a, std::uint8_t b);
    // The polls of a pedal that is not answering: a probe now and then, and when it answers,
    // the pedal read again as a new connection reads it.
    void ProbeSilentPedal();
    // Reads the pedal again in full, its entry in the device menu included, when a read of it
    // did not come through; the firmware offer is made only when it could not be made before.
    void ReadPedalAgain();
    // The polls while no pedal is open but one is there that did not answer its open: told
    // once, and searched for again after waits that grow as those of a read again.
    void RetryUnopenedPedal();

    PollModel& Model;
    CVSProcess& Parameters;
    PedalLink& Link;
    PedalState& Pedal;
    PresetLists& Lists;
    ControlBridge& Controls;
    DevicePage* const& Page;
    std::uint8_t CloseModalPending = 0;
    std::uint8_t FirmwareCheckPending = 0;
    // Effect modules (bit per module) whose source the user chose.
    std::uint8_t ModulesToRead = 0;
};
