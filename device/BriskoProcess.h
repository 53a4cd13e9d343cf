#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "device/CHidDevice.h"
#include "device/DeviceAddressTable.h"
#include "device/DeviceProtocol.h"
#include "model/CVSProcess.h"

class CControl;
class CCMenuSelectorEx;
class PARAMETER;
class PARAMETER_MANAGER;

// One setlist as read from the pedal.
struct SetlistEntry {
    // 2 x SlotsPerSetlist bytes: for slot j, byte 2j the preset number (0..199, 0xFF empty) and
    // byte 2j + 1 the MIDI program byte sent for the slot.
    std::unique_ptr<std::uint8_t[]> Slots;
    std::uint8_t Flag = 0;
    char Name[33] = {};
};

// The editor's model of the pedal: the parameter table bound to the controls, the open device
// record, what was read from the pedal, and the flags that steer polling and synchronisation.
class BriskoProcess : public CVSProcess {
public:
    // Counts the pedal reports are held to before anything is sized from them.
    static constexpr std::uint8_t MaxFactoryPresets = 100;
    static constexpr std::uint8_t MaxSetlists = 64;
    static constexpr std::uint8_t MaxSlotsPerSetlist = 50;

    BriskoProcess();
    ~BriskoProcess() override;

    void CreateParameters() override;
    // The control bound to a parameter index, or null. Main-page controls are cached by the first
    // lookup; the dialog fields 1 and 3 to 5 come and go with their dialogs and are always
    // searched in the live tree.
    CControl* GetControlForParam(std::uint32_t index);

    // The status report (category 4 command 4, with retries); false, with out untouched, when
    // not connected or the read fails.
    bool ReadStatus(DeviceStatusReport& out);
    // Waits for the pedal to finish the command just sent.
    bool WaitDeviceDone();

    // One device parameter read from the pedal by its address-table row (index 10..121), with
    // retries; a reply of the wrong form counts as a failed attempt. Value, minimum and maximum
    // come back shifted for VolumeCurve and ExpressionCurve.
    bool ReadDeviceParameter(std::uint32_t index, ParameterReadResponse& out);
    // Takes the pedal's range for a parameter: IntMin, IntMax and Divisor (the low 8 bits of
    // the span). A range whose minimum lies above its maximum is refused.
    bool ApplyDeviceRange(std::uint32_t index, std::int16_t minimum, std::int16_t maximum);
    // Writes a parameter value (index 10..229) at its address, for its own layer.
    bool WriteDeviceParameter(std::uint32_t index, float value);

    // Fills a preset menu from the pedal's preset list: the factory presets (when asked) and
    // the user presets in groups of ten, each item labelled with its number, tag and name.
    void FillPresetMenu(CCMenuSelectorEx* menu, bool includeFactory, bool fullAlternate,
                        bool prefixBank, bool onlyUsedUserSlots, bool clearFirst);

    // Frees the setlists and makes room for count setlists of slots each, every slot empty
    // (0xFF, program 0) until it is read. Counts beyond the bounds above are cut to them.
    void ResetSetlists(std::uint8_t count, std::uint8_t slots);
    void FreeSetlists();

    // Reply byte 0 of category 5 command 2 as a preset number 0..199 (numbers above 99 are 99).
    static std::uint32_t DecodeCurrentPreset(std::uint8_t byte);
    // The factory preset count as the model can hold it: at most 100.
    static std::uint8_t DecodeFactoryPresetCount(std::uint8_t byte);

    char PresetTag[4] = {};
    char PresetName[24] = {};
    CControl* ControlCache[MaxParameters] = {};
    std::uint8_t ControlCacheFilled = 0;
    std::uint8_t Connected = 0;
    CHidDevice Device;
    std::uint8_t FirmwareVersion[6] = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
    char DeviceId[32] = {};
    std::uint32_t CurrentPreset = 0;
    std::uint8_t FactoryPresetCount = 0;
    std::uint8_t Offline = 0;
    std::uint8_t Edited = 0;
    std::uint8_t EchoSuppressed = 0;
    std::uint8_t PresetListDirty = 0;
    std::uint8_t CloseModalPending = 0;
    std::uint8_t FirmwareCheckPending = 0;
    std::uint8_t BackupRunning = 0;
    std::uint8_t ResyncRunning = 0;
    std::uint8_t SetlistCount = 0;
    std::uint8_t SlotsPerSetlist = 0;
    std::unique_ptr<SetlistEntry[]> Setlists;

private:
    std::unique_ptr<PARAMETER_MANAGER> Manager;
    // Every parameter this object created, 314 and 315 among them, which the manager does not
    // hold. Destroyed before the manager.
    std::vector<std::unique_ptr<PARAMETER>> Parameters;
};
