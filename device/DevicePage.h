#pragma once

#include <cstdint>

class CCPageObject;

// What the device model needs of the main page: its state setters and the setlist tab's slot
// grid. The editor hands the device model an implementation when the page exists; while there
// is none, the device model leaves the screen alone.
class DevicePage {
public:
    virtual ~DevicePage() = default;

    // Clears the device information and disables the tabs when no pedal is connected.
    virtual void SetConnected(bool connected) = 0;
    // The pedal's versions and device id beside the program's own version.
    virtual void ShowDeviceInfo() = 0;
    virtual void SetStatusIndicators(bool modeBit, bool indicator1, bool indicator2,
                                     bool edited) = 0;
    virtual void SetMeterValues(std::uint8_t level, std::uint8_t reduction1,
                                std::uint8_t reduction2, std::int16_t inputLevel,
                                std::int16_t secondLevel, std::uint8_t curvePosition) = 0;
    virtual void SetOffline(bool offline) = 0;
    // Whether a module field (a layered setting) follows its control source, from a full read:
    // the page shows the field's Lo and Hi controls and sets its fixed control's group by it.
    virtual void SetFieldControlled(std::uint32_t field, bool controlled) = 0;
    // A value of the pedal now on its control: the page's reactions to the setting (linked
    // controls, curves, labels, groups), as after a change of the control.
    virtual void ShowValue(std::uint32_t id, std::int32_t value) = 0;
    // The slot grid of the setlist tab is editable only for a setlist whose flag is set.
    virtual void EnableSlotGrid(bool enabled) = 0;
    // The dialog whose bar (Param::ProgressBar) shows how far a backup or restore has come, for
    // the caller to make the modal panel; null when the page has none.
    virtual CCPageObject* CreateProgressDialog() { return nullptr; }
};
