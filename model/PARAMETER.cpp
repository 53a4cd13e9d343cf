#include "model/PARAMETER.h"

#include <cmath>

#include "model/CVSProcess.h"
#include "model/PARAMETER_MANAGER.h"

PARAMETER::PARAMETER(int32_t index, PARAMETER_MANAGER* manager, float defaultValue, int32_t intMin,
                     int32_t intMax, uint32_t flags, uint8_t kind)
    : DefaultValue(defaultValue), Manager(manager), Index(index), Value(defaultValue),
      IntMin(intMin), IntMax(intMax), Flags(flags), Kind(kind) {
    if (Manager)
        Manager->Register(Index, this);
}

PARAMETER::PARAMETER(IntegerInit, int32_t index, PARAMETER_MANAGER* manager, int32_t initialValue,
                     int32_t intMin, int32_t intMax, uint32_t flags, uint8_t kind)
    : PARAMETER(index, manager, static_cast<float>(initialValue), intMin, intMax, flags, kind) {
    IntValue = initialValue;
    IsInt = 1;
}

PARAMETER::~PARAMETER() {
    // Only the parameter that holds the slot may empty it: a rejected duplicate leaves the
    // original registered.
    if (Manager)
        Manager->Unregister(Index, this);
}

void PARAMETER::SetValue(float value) {
    if (!std::isfinite(value))
        return;
    Value = value;
    UpdateRawValue();
}

void PARAMETER::NotifyChanged() {
    // Only an index of the table reaches the owner: an index outside it could otherwise read as
    // the owner's refresh-all request.
    if (Manager && Manager->Owner && Manager->IsValidIndex(Index))
        Manager->Owner->NotifyParameterChanged(static_cast<uint32_t>(Index));
}

void PARAMETER::Format(char* text, size_t size) {
    ClearText(text, size);
}

void PARAMETER::FormatLabel(char* text, size_t size) {
    ClearText(text, size);
}

float PARAMETER::Parse(const char* text) {
    (void)text;
    return 0.0f;
}

void PARAMETER::SetEnabled(uint8_t enabled) {
    if (enabled == Enabled)
        return;
    Enabled = enabled;
    NotifyChanged();
}

void PARAMETER::ClearText(char* text, size_t size) {
    if (text && size > 0)
        text[0] = '\0';
}
