#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

class CVSProcess;
class PARAMETER;

// The table of a model's parameters, one slot per parameter index. Every access by index checks
// the index and the slot and answers neutrally (0, empty text, null) when either is missing.
// The manager does not own the parameters: they register and unregister themselves.
class PARAMETER_MANAGER {
public:
    CVSProcess* Owner = nullptr;
    const int32_t MaxParameters;

    explicit PARAMETER_MANAGER(int32_t maxParameters);
    // Parameters that outlive the manager are told it is gone, so they never reach it.
    ~PARAMETER_MANAGER();
    PARAMETER_MANAGER(const PARAMETER_MANAGER&) = delete;
    PARAMETER_MANAGER& operator=(const PARAMETER_MANAGER&) = delete;

    void SetOwner(CVSProcess* process) { Owner = process; }
    bool IsValidIndex(int32_t index) const;

    PARAMETER* GetParameter(int32_t index) const;
    void SetValue(int32_t index, float value);
    void SetData(int32_t index, const void* data);
    float GetValue(int32_t index) const;
    int32_t GetIntValue(int32_t index) const;
    bool IsIntParam(int32_t index) const;
    float GetDefaultValue(int32_t index) const;
    void* GetData(int32_t index) const;
    bool IsEnabled(int32_t index) const;
    float Parse(int32_t index, const char* text);
    // The text is emptied first, so a missing index leaves it empty. At most size bytes are
    // written, the terminator included.
    void Format(int32_t index, char* text, size_t size);
    template <size_t N> void Format(int32_t index, char (&text)[N]) { Format(index, text, N); }

    // A zero denominator counts as 1.
    void SetValueRatio(int32_t index, uint8_t numerator, uint8_t denominator);
    void SetRawValue(int32_t index, uint8_t raw);
    uint8_t GetScaledValue(int32_t index, uint8_t range) const;
    uint8_t GetRawValue(int32_t index) const;
    float GetMin(int32_t index) const;
    int32_t GetMax(int32_t index) const;
    uint32_t GetFlags(int32_t index) const;
    uint8_t GetKind(int32_t index) const;
    const char* GetName(int32_t index) const;

    // Stores the parameter when the index is valid and its slot empty; the first parameter of
    // an index keeps the slot.
    void Register(int32_t index, PARAMETER* parameter);
    // Empties the slot only when it holds this very parameter.
    void Unregister(int32_t index, PARAMETER* parameter);
    void ClearTable();
    // Deletes every registered parameter and frees the table. Only for parameters that were
    // allocated on their own and that nothing else owns.
    void DeleteAll();
    void DumpUnregistered() const;

    // The state of every slot as one version byte and a big-endian 16-bit word per slot
    // (value * 65535). *size receives the length. Null when size is null.
    uint8_t* GetStateInfoBuffer(uint32_t* size);
    // Sets every registered parameter from such a buffer; false, with nothing changed, for a
    // null buffer, a wrong size or a version above 1.
    bool SetStateInfoBuffer(const uint8_t* buffer, uint32_t size);

private:
    std::vector<uint8_t> StateBuffer;
    std::vector<PARAMETER*> Table;

    uint32_t StateSize() const;
};
