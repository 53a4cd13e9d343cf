/*
 * Hands every call the device model makes on DevicePage to the same page object, almost always one
 * call for one. It keeps no state of its own beyond the page pointer and the pedal reference, so
 * what the page shows lives in the page.
 */
#pragma once

#include "device/DevicePage.h"
#include "device/PedalState.h"
#include "editor/CBackPage.h"
#include "editor/PageDialogs.h"
#include "framework/controls/CCPanel.h"

// The main page as the device model sees it: the page's state setters, and the slot grid of
// the setlist tab.
class BackPageLink final : public DevicePage {
public:
    BackPageLink(CBackPage* page, const PedalState& pedal) : Page(page), Pedal(pedal) {}

    void SetConnected(bool connected) override { Page->SetConnected(connected); }
    void ShowDeviceInfo() override { Page->ShowDeviceInfo(Pedal); }
    void SetStatusIndicators(bool modeBit, bool indicator1, bool indicator2,
                             bool edited) override {
        Page->SetStatusIndicators(modeBit, indicator1, indicator2, edited);
    }
    void SetMeterValues(std::uint8_t level, std::uint8_t reduction1, std::uint8_t reduction2,
                        std::int16_t inputLevel, std::int16_t secondLevel,
                        std::uint8_t curvePosition) override {
        Page->SetMeterValues(level, reduction1, reduction2, inputLevel, secondLevel,
                             curvePosition);
    }
    void SetOffline(bool offline) override { Page->SetOffline(offline); }
    void SetFieldControlled(std::uint32_t field, bool controlled) override {
        Page->SetFieldControlled(field, controlled);
    }
    // Runs the page's reactions to the value without storing it in the control. Reactions that
    // read controls back, such as the LFO rules, therefore need the control to hold the new value
    // first.
    void ShowValue(std::uint32_t id, std::int32_t value) override {
        Page->OnValueChanged(id, value);
    }
    CCPageObject* CreateProgressDialog() override { return ::CreateProgressDialog(Page); }
    void EnableSlotGrid(bool enabled) override {
        if (Page->SlotGrid) {
            Page->SlotGrid->SetEnabled(enabled, 0);
            Page->SlotGrid->Invalidate(false);
        }
    }

private:
    // Neither the page nor the pedal is owned here; both must outlive this object.
    CBackPage* Page;
    // What the device tab shows of the pedal.
    const PedalState& Pedal;
};
