#pragma once

#include <bitset>
#include <cstdint>
#include <functional>
#include <optional>
#include <utility>

#include "device/DeviceAddressTable.h"
#include "device/DeviceProtocol.h"
#include "model/ParameterIndex.h"

class CCMenuSelectorEx;
class CCProcessTarget;
class CControl;
class DevicePage;
class PARAMETER_MANAGER;
struct SetlistEntry;

// The way the pedal's values reach the controls. A value read from the pedal is stored in the
// model, set on its control without the control's notification (nothing travels up to be
// written back), and the page's reactions to it (linked controls, curves, labels, groups) are
// called once, as a user's change of the control would call them. The setlist slots and the
// pedal menu are shown the same way.
class ControlBridge {
public:
    // What the model does with a value of the pedal once its control shows it.
    using ValueShown = std::function<void(std::uint32_t index)>;
    // The model's parameter manager, the root of the editor's tree of controls and the main
    // page's setters, each as the model holds it at the time (null while there is none); the
    // flag that, while set, keeps the controls' changes from being written back to the pedal;
    // and what follows a value shown.
    ControlBridge(PARAMETER_MANAGER* const& manager, CCProcessTarget* const& root,
                  DevicePage* const& page, std::uint8_t& echoSuppressed, ValueShown valueShown)
        : Manager(manager), Root(root), Page(page), EchoSuppressed(echoSuppressed),
          OnValueShown(std::move(valueShown)) {}
    ControlBridge(const ControlBridge&) = delete;
    ControlBridge& operator=(const ControlBridge&) = delete;

    // The control bound to a parameter index, or null. Main-page controls are cached by the first
    // lookup; the dialog fields 1 and 3 to 5 come and go with their dialogs and are always
    // searched in the live tree.
    CControl* GetControlForParam(std::uint32_t index);
    // Whether the first lookup filled the cache (it needs a tree to search).
    bool ControlsCached() const { return CacheFilled; }

    // A value read from the pedal, on the model and its control; forced shows it (and calls the
    // reactions) even when the control holds it already.
    void SetControlValueNoEcho(std::uint32_t index, std::int16_t value, bool forced);
    // A parameter read put on screen: the value, and for a module field (a layered setting)
    // its Lo and Hi values and whether the pedal reports it controlled.
    void ShowParameterRead(std::uint32_t index, const ParameterReadResponse& reply, bool forced);
    // Takes the pedal's range for a parameter: IntMin, IntMax and Divisor (the low 8 bits of
    // the span). A range whose minimum lies above its maximum is refused.
    bool ApplyDeviceRange(std::uint32_t index, std::int16_t minimum, std::int16_t maximum);
    // The pedal's range and value of a parameter on its control, the range taken by the model
    // first; without the main page the control also takes its visibility and groups.
    void ConfigureParamFromDevice(std::uint32_t index, std::int16_t minimum, std::int16_t maximum,
                                  std::int16_t value, bool visible, std::uint16_t setMask,
                                  std::uint16_t clearMask);
    // Whether a module field follows its control source: its Lo and Hi controls shown only
    // while it does, its fixed control's group set by it (never for VolumeEnvelopeAttack and
    // its copies). Nothing is done again for the state already shown.
    void ApplyFieldControlled(std::uint32_t field, bool controlled);
    // A full read's controlled state of a field, shown there by the page itself.
    void NoteFieldControlled(std::uint32_t field, bool controlled);

    // The slot buttons of the setlist tab: one set, or every one off but the kept one (0xFF:
    // none).
    void SetSlotButton(std::uint32_t slot, std::int32_t value);
    void ClearSlotButtons(std::uint8_t keep);
    // A setlist on the tab: the first shown slots' menus visible with what the entry holds, the
    // rest hidden, and its name in the description field.
    void ShowSetlistSlots(const SetlistEntry& entry, std::uint32_t shown);

    // The pedal menu while the main page exists, or null.
    CCMenuSelectorEx* DeviceMenu();
    // The pedal in use chosen in the filled menu.
    void ShowDeviceSelection(std::uint32_t position);

private:
    // Whether the index holds one of the pedal's integer parameters, whose controls carry the
    // integer itself (float mode).
    bool IsDeviceInteger(std::uint32_t index) const;
    // Sets the control without its notification; true when the value reached it (it changed,
    // or was forced), which is when the page reacts to it.
    static bool SetSilently(CControl& control, std::int32_t value, bool forced);
    // After a value reached its control: the model takes the value as the control holds it
    // (clamped to its range, or normalized), unless it holds it already as stored, and the
    // page reacts to it, once.
    void React(std::uint32_t index, CControl& control, std::optional<float> stored);
    // Visibility and groups of a module field's control without the main page.
    void ApplyModuleControlState(std::uint32_t index, bool visible, std::uint16_t setMask,
                                 std::uint16_t clearMask);

    PARAMETER_MANAGER* const& Manager;
    CCProcessTarget* const& Root;
    DevicePage* const& Page;
    std::uint8_t& EchoSuppressed;
    ValueShown OnValueShown;
    CControl* Cache[MaxParameters] = {};
    bool CacheFilled = false;
    // The controlled state last put on screen for each module field, once one was.
    std::bitset<LastLayeredParameter + 1> FieldStateShown;
    std::bitset<LastLayeredParameter + 1> FieldControlledShown;
};
