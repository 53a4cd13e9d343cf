/*
 * Looks parameters up by index and passes calls on to them, so that callers need not test for a
 * missing one: setters then do nothing and getters answer zero, false or null. Parameters enter
 * and leave Table through Register and Unregister, which their own constructor and destructor
 * call. The state functions turn all values into one byte block and back, and both rely on the
 * layout that StateSize implies.
 */
#include "model/PARAMETER_MANAGER.h"

#include <cstdio>

#include "model/PARAMETER.h"
#include "model/RoundScaled.h"
#include "model/ValueConversions.h"

namespace {

// Accesses by an index that holds no parameter leave a line here in trace builds only.
void TraceMissing([[maybe_unused]] const char* what, [[maybe_unused]] int32_t index) {
#ifdef BRISKO_TRACE
    std::fprintf(stderr, "PARAMETER_MANAGER: %s: no parameter at %d\n", what, index);
#endif
}

} // namespace

// Table takes its size from MaxParameters, so that member has to be declared before Table. A
// negative count becomes 0, as the cast to size_t would otherwise ask for an enormous table.
PARAMETER_MANAGER::PARAMETER_MANAGER(int32_t maxParameters)
    : MaxParameters(maxParameters > 0 ? maxParameters : 0),
      Table(static_cast<size_t>(MaxParameters), nullptr) {}

PARAMETER_MANAGER::~PARAMETER_MANAGER() {
    // Parameters are detached, not deleted. One that outlives the manager then skips Unregister in
    // its destructor instead of calling into a destroyed object.
    for (PARAMETER* parameter : Table)
        if (parameter)
            parameter->Manager = nullptr;
}

bool PARAMETER_MANAGER::IsValidIndex(int32_t index) const {
    // Tests the table's real size and not MaxParameters, because DeleteAll empties Table and
    // leaves MaxParameters as it was.
    return index >= 0 && static_cast<size_t>(index) < Table.size();
}

PARAMETER* PARAMETER_MANAGER::GetParameter(int32_t index) const {
    if (!IsValidIndex(index))
        return nullptr;
    PARAMETER* parameter = Table[static_cast<size_t>(index)];
    // Only an empty slot is traced; an index outside the table has already returned silently.
    if (!parameter)
        TraceMissing("GetParameter", index);
    return parameter;
}

void PARAMETER_MANAGER::SetValue(int32_t index, float value) {
    if (PARAMETER* p = GetParameter(index))
        p->SetValue(value);
}

void PARAMETER_MANAGER::SetData(int32_t index, const void* data) {
    if (PARAMETER* p = GetParameter(index))
        p->SetData(data);
}

float PARAMETER_MANAGER::GetValue(int32_t index) const {
    PARAMETER* p = GetParameter(index);
    return p ? p->GetValue() : 0.0f;
}

int32_t PARAMETER_MANAGER::GetIntValue(int32_t index) const {
    PARAMETER* p = GetParameter(index);
    return p ? p->GetIntValue() : 0;
}

bool PARAMETER_MANAGER::IsIntParam(int32_t index) const {
    PARAMETER* p = GetParameter(index);
    return p && p->IsInt != 0;
}

float PARAMETER_MANAGER::GetDefaultValue(int32_t index) const {
    PARAMETER* p = GetParameter(index);
    return p ? p->GetDefaultValue() : 0.0f;
}

void* PARAMETER_MANAGER::GetData(int32_t index) const {
    PARAMETER* p = GetParameter(index);
    return p ? p->GetData() : nullptr;
}

bool PARAMETER_MANAGER::IsEnabled(int32_t index) const {
    PARAMETER* p = GetParameter(index);
    return p && p->Enabled != 0;
}

float PARAMETER_MANAGER::Parse(int32_t index, const char* text) {
    PARAMETER* p = GetParameter(index);
    return p ? p->Parse(text) : 0.0f;
}

void PARAMETER_MANAGER::Format(int32_t index, char* text, size_t size) {
    if (text == nullptr || size == 0)
        return;
    // Emptied first, so a missing parameter yields an empty text and not the buffer's old
    // contents.
    text[0] = '\0';
    if (PARAMETER* p = GetParameter(index))
        p->Format(text, size);
}

void PARAMETER_MANAGER::SetValueRatio(int32_t index, uint8_t numerator, uint8_t denominator) {
    if (PARAMETER* p = GetParameter(index))
        p->SetValue(static_cast<float>(numerator) /
                    static_cast<float>(NonZeroDivisor(denominator)));
}

void PARAMETER_MANAGER::SetRawValue(int32_t index, uint8_t raw) {
    if (PARAMETER* p = GetParameter(index))
        p->SetRawValue(raw);
}

uint8_t PARAMETER_MANAGER::GetScaledValue(int32_t index, uint8_t range) const {
    PARAMETER* p = GetParameter(index);
    return p ? RoundScaled(p->GetValue(), range) : 0;
}

uint8_t PARAMETER_MANAGER::GetRawValue(int32_t index) const {
    PARAMETER* p = GetParameter(index);
    return p ? p->RawValue : 0;
}

float PARAMETER_MANAGER::GetMin(int32_t index) const {
    PARAMETER* p = GetParameter(index);
    return p ? p->Min : 0.0f;
}

int32_t PARAMETER_MANAGER::GetMax(int32_t index) const {
    PARAMETER* p = GetParameter(index);
    return p ? p->IntMax : 0;
}

uint32_t PARAMETER_MANAGER::GetFlags(int32_t index) const {
    PARAMETER* p = GetParameter(index);
    return p ? p->Flags : 0;
}

uint8_t PARAMETER_MANAGER::GetKind(int32_t index) const {
    PARAMETER* p = GetParameter(index);
    return p ? p->Kind : 0;
}

const char* PARAMETER_MANAGER::GetName(int32_t index) const {
    PARAMETER* p = GetParameter(index);
    return p ? p->GetName() : nullptr;
}

void PARAMETER_MANAGER::Register(int32_t index, PARAMETER* parameter) {
    if (parameter == nullptr || !IsValidIndex(index))
        return;
    PARAMETER*& slot = Table[static_cast<size_t>(index)];
    // The first parameter at an index keeps the slot; a later duplicate is ignored without any
    // sign to its constructor.
    if (slot == nullptr)
        slot = parameter;
}

void PARAMETER_MANAGER::Unregister(int32_t index, PARAMETER* parameter) {
    if (!IsValidIndex(index))
        return;
    PARAMETER*& slot = Table[static_cast<size_t>(index)];
    if (slot == parameter)
        slot = nullptr;
}

void PARAMETER_MANAGER::ClearTable() {
    // The parameters are neither deleted nor detached. As the manager's destructor can no longer
    // reach them, they have to be destroyed before it.
    for (PARAMETER*& slot : Table)
        slot = nullptr;
}

void PARAMETER_MANAGER::DeleteAll() {
    std::vector<PARAMETER*> registered;
    // The swap leaves Table with no slots at all, so the destructors cannot alter the vector being
    // walked, and any later Register is refused.
    registered.swap(Table);
    for (PARAMETER* parameter : registered)
        delete parameter; // its destructor finds no slot left to empty
}

void PARAMETER_MANAGER::DumpUnregistered() const {
    for (size_t i = 0; i < Table.size(); ++i)
        if (Table[i] == nullptr)
            TraceMissing("DumpUnregistered", static_cast<int32_t>(i));
}

uint32_t PARAMETER_MANAGER::StateSize() const {
    // One leading byte and two per index: 295 parameters take 591 bytes.
    return 2 * static_cast<uint32_t>(MaxParameters) + 1;
}

uint8_t* PARAMETER_MANAGER::GetStateInfoBuffer(uint32_t* size) {
    if (size == nullptr)
        return nullptr;
    *size = StateSize();
    // Allocated once and reused: the returned pointer belongs to the manager, and the next call
    // overwrites its contents.
    if (StateBuffer.empty())
        StateBuffer.assign(*size, 0);
    StateBuffer[0] = 1;
    for (int32_t i = 0; i < MaxParameters; ++i) {
        PARAMETER* p = IsValidIndex(i) ? Table[static_cast<size_t>(i)] : nullptr;
        // A value of 0.5 scales to 32767.5 and is cut to 32767, stored high byte first as 0x7F,
        // 0xFF.
        const uint16_t word = p ? static_cast<uint16_t>(SaturatingTruncate(
                                      static_cast<double>(p->GetValue()) * 65535.0))
                                : 0;
        StateBuffer[1 + 2 * static_cast<size_t>(i)] = static_cast<uint8_t>(word >> 8);
        StateBuffer[2 + 2 * static_cast<size_t>(i)] = static_cast<uint8_t>(word & 0xFF);
    }
    return StateBuffer.data();
}

bool PARAMETER_MANAGER::SetStateInfoBuffer(const uint8_t* buffer, uint32_t size) {
    // All checks come before the first SetValue, so a refused buffer changes no parameter.
    if (buffer == nullptr || size != StateSize() || buffer[0] > 1)
        return false;
    for (int32_t i = 0; i < MaxParameters; ++i) {
        PARAMETER* p = IsValidIndex(i) ? Table[static_cast<size_t>(i)] : nullptr;
        if (!p)
            continue;
        const unsigned word =
            buffer[1 + 2 * static_cast<size_t>(i)] * 256u + buffer[2 + 2 * static_cast<size_t>(i)];
        // Going through SetValue lets each subclass update its integer view too. The loop itself
        // calls no NotifyChanged, so refreshing the controls is left to the caller.
        p->SetValue(static_cast<float>(word / 65535.0));
    }
    return true;
}
