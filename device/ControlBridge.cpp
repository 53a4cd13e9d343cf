#include "device/ControlBridge.h"

#include "base/CCMsg.h"
#include "device/DevicePage.h"
#include "device/ScopedFlag.h"
#include "device/Setlists.h"
#include "device/SettingTable.h"
#include "framework/CCPageObject.h"
#include "framework/controls/CCMenuSelectorEx.h"
#include "framework/controls/CCTextCtrl.h"
#include "framework/controls/CControl.h"
#include "model/PARAMETER.h"
#include "model/PARAMETER_GENERIC_INT32s.h"
#include "model/PARAMETER_MANAGER.h"

namespace {

bool IsDialogControlId(std::uint32_t index) {
    return index == Param::ProgressBar || (index >= Param::StoreSlot && index <= Param::StoreName);
}

CControl* FindControlById(CCPageObject* root, std::uint32_t id) {
    return dynamic_cast<CControl*>(root->FindChildById(id, true));
}

// A text field shows its parameter as the parameter formats it: it takes the model's update, as
// every control does when the model's queue is drained, and not a value of its own.
void ShowParameterText(CControl& control, PARAMETER_MANAGER& manager, std::uint32_t index) {
    if (!dynamic_cast<CCTextCtrl*>(&control))
        return;
    const auto id = static_cast<std::int32_t>(index);
    CCMsg update(CCMSG_PARAMETER_UPDATE);
    update.Param1 = index;
    update.Redraw = 1;
    if (manager.IsIntParam(id))
        update.Param2 = static_cast<std::uint32_t>(manager.GetIntValue(id));
    else
        update.Value = manager.GetValue(id);
    update.Disabled = manager.IsEnabled(id) ? 0 : 1;
    control.Receive(&update);
}

} // namespace

bool ControlBridge::IsDeviceInteger(std::uint32_t index) const {
    return Manager && dynamic_cast<PARAMETER_GENERIC_INT32s*>(
                          Manager->GetParameter(static_cast<std::int32_t>(index))) != nullptr;
}

bool ControlBridge::ApplyDeviceRange(std::uint32_t index, std::int16_t minimum,
                                     std::int16_t maximum) {
    if (minimum > maximum || !Manager)
        return false;
    PARAMETER* parameter = Manager->GetParameter(static_cast<std::int32_t>(index));
    if (!parameter)
        return false;
    parameter->IntMin = minimum;
    parameter->IntMax = maximum;
    parameter->Divisor = static_cast<std::uint8_t>((maximum - minimum) & 0xFF);
    return true;
}

CControl* ControlBridge::GetControlForParam(std::uint32_t index) {
    auto* root = dynamic_cast<CCPageObject*>(Root);
    if (!CacheFilled && root) {
        for (std::uint32_t i = 0; i < MaxParameters; ++i) {
            Cache[i] = FindControlById(root, i);
            // A control of a device parameter carries the pedal's integer itself, from the
            // start: it must not wait for a read of its range that may fail.
            if (Cache[i] && IsDeviceInteger(i))
                Cache[i]->FloatMode = 1;
        }
        CacheFilled = true;
    }
    if (index < MaxParameters && !IsDialogControlId(index) && Cache[index])
        return Cache[index];
    return root ? FindControlById(root, index) : nullptr;
}

bool ControlBridge::SetSilently(CControl& control, std::int32_t value, bool forced) {
    const std::int32_t before = control.Value;
    if (forced)
        control.SetValueForced(value, {.Redraw = true});
    else
        control.SetValue(value, {.Redraw = true});
    return forced || control.Value != before;
}

void ControlBridge::React(std::uint32_t index, CControl& control, std::optional<float> stored) {
    // What the page does with the value, it does without the main page's editor neither.
    if (!Page)
        return;
    // The value as the control holds it, as a user's change would report it.
    const float held =
        control.FloatMode ? static_cast<float>(control.Value) : control.ToNormalized(control.Value);
    if (Manager && stored != held)
        Manager->SetValue(static_cast<std::int32_t>(index), held);
    // The reactions may move other controls (a partner setting kept within its bound): what
    // follows from the pedal's value is the pedal's already, and is not written to it.
    const ScopedFlag<std::uint8_t> echoSuppressed(EchoSuppressed, 1);
    Page->ShowValue(index, control.Value);
    OnValueShown(index);
}

void ControlBridge::SetControlValueNoEcho(std::uint32_t index, std::int16_t value, bool forced) {
    const float stored = static_cast<float>(value);
    if (Manager)
        Manager->SetValue(static_cast<std::int32_t>(index), stored);
    CControl* control = GetControlForParam(index);
    if (!control)
        return;
    if (SetSilently(*control, value, forced))
        React(index, *control, stored);
    if (Manager)
        ShowParameterText(*control, *Manager, index);
}

void ControlBridge::ShowParameterRead(std::uint32_t index, const ParameterReadResponse& reply,
                                      bool forced) {
    SetControlValueNoEcho(index, reply.Value, forced);
    if (!IsLayeredSetting(index))
        return;
    SetControlValueNoEcho(Param::Lo(index), reply.Lo, forced);
    SetControlValueNoEcho(Param::Hi(index), reply.Hi, forced);
    ApplyFieldControlled(index, reply.Controlled());
}

void ControlBridge::ConfigureParamFromDevice(std::uint32_t index, std::int16_t minimum,
                                             std::int16_t maximum, std::int16_t value, bool visible,
                                             std::uint16_t setMask, std::uint16_t clearMask) {
    ApplyDeviceRange(index, minimum, maximum);
    CControl* control = GetControlForParam(index);
    if (control) {
        if (IsDeviceInteger(index))
            control->FloatMode = 1;
        control->SetRange(minimum, maximum);
    }
    // The model holds what the pedal holds, whether or not a control shows it.
    SetControlValueNoEcho(index, value, true);
    if (!control)
        return;
    // With the main page the page keeps the module fields' Lo and Hi controls and group bits
    // by the pedal's report (SetFieldControlled); without it the control takes them itself,
    // and only a module field's controls have groups that follow the pedal.
    if (!Page)
        ApplyModuleControlState(index, visible, setMask, clearMask);
}

void ControlBridge::NoteFieldControlled(std::uint32_t field, bool controlled) {
    if (!IsLayeredSetting(field))
        return;
    if (Page)
        Page->SetFieldControlled(field, controlled);
    FieldStateShown[field] = true;
    FieldControlledShown[field] = controlled;
}

void ControlBridge::ApplyFieldControlled(std::uint32_t field, bool controlled) {
    if (!IsLayeredSetting(field))
        return;
    // The page's work for a field is the same each time: it is done when the state changes.
    if (FieldStateShown[field] && FieldControlledShown[field] == controlled)
        return;
    FieldStateShown[field] = true;
    FieldControlledShown[field] = controlled;
    if (Page) {
        Page->SetFieldControlled(field, controlled);
        return;
    }
    const std::uint16_t set = controlled ? 1 : 0;
    ApplyModuleControlState(field, true, set, static_cast<std::uint16_t>(1 - set));
    ApplyModuleControlState(Param::Lo(field), controlled, 2, 0);
    ApplyModuleControlState(Param::Hi(field), controlled, 4, 0);
}

void ControlBridge::ApplyModuleControlState(std::uint32_t index, bool visible,
                                            std::uint16_t setMask, std::uint16_t clearMask) {
    CControl* control = GetControlForParam(index);
    if (!control)
        return;
    control->SetVisible(visible);
    const bool moduleControl = IsLayeredSetting(Param::SplitLayer(index).Field);
    if (moduleControl && Param::SplitLayer(index).Field != Param::VolumeEnvelopeAttack)
        control->SetGroups(setMask, clearMask);
}

// ---- The setlist tab ----

void ControlBridge::SetSlotButton(std::uint32_t slot, std::int32_t value) {
    if (CControl* button = GetControlForParam(Param::SetlistSlot1Button + slot))
        button->SetValue(value, {.Redraw = true});
}

void ControlBridge::ClearSlotButtons(std::uint8_t keep) {
    for (std::uint32_t j = 0; j < Param::SetlistSlots; ++j)
        if (j != keep)
            SetSlotButton(j, 0);
}

void ControlBridge::ShowSetlistSlots(const SetlistEntry& entry, std::uint32_t shown) {
    for (std::uint32_t j = 0; j < Param::SetlistSlots; ++j) {
        const std::uint32_t presetId = Param::SetlistSlot1Preset + j;
        const std::uint32_t programId = Param::SetlistSlot1Program + j;
        CControl* preset = GetControlForParam(presetId);
        CControl* program = GetControlForParam(programId);
        const bool visible = j < shown;
        for (CControl* control : {preset, program})
            if (control)
                control->SetVisible(visible);
        if (!visible || !entry.Slots)
            continue;
        // The slot's menus take what the pedal holds; the model has no value of its own for
        // them until then.
        if (preset && SetSilently(*preset, entry.Slots[2 * j], false))
            React(presetId, *preset, std::nullopt);
        if (program && SetSilently(*program, entry.Slots[2 * j + 1], false))
            React(programId, *program, std::nullopt);
    }
    if (CControl* description = GetControlForParam(Param::SetlistDescription)) {
        if (auto* text = dynamic_cast<CCValueDisplay*>(description))
            text->SetText(entry.Name, true);
    }
}

// ---- The pedal menu ----

CCMenuSelectorEx* ControlBridge::DeviceMenu() {
    return Page ? dynamic_cast<CCMenuSelectorEx*>(GetControlForParam(Param::SelectedDevice))
                : nullptr;
}

void ControlBridge::ShowDeviceSelection(std::uint32_t position) {
    CCMenuSelectorEx* menu = DeviceMenu();
    if (!menu)
        return;
    // The pedal in use is shown, not chosen again: choosing it would read it anew.
    if (SetSilently(*menu, static_cast<std::int32_t>(position), false))
        React(Param::SelectedDevice, *menu, std::nullopt);
    menu->Invalidate(false);
}
