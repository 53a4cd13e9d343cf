#pragma once

#include <cstddef>
#include <cstdint>

class PARAMETER_MANAGER;

// One setting of the model: a float value with an integer view, the pedal's integer range, a raw
// device byte and its text form. Subclasses choose what the value means. A parameter registers
// itself in its manager's table when it is built and leaves it when it is destroyed.
class PARAMETER {
public:
    // Selects the integer constructor, which nothing in the editor uses.
    struct IntegerInit {};

    float DefaultValue = 0.0f;
    PARAMETER_MANAGER* Manager = nullptr;
    char Name[32] = {};
    int32_t Index = 0;
    float Value = 0.0f;
    int32_t IntValue = 0;
    float Min = 0.0f;
    float Max = 1.0f;
    uint8_t IsInt = 0;
    void* Data = nullptr;
    uint8_t Enabled = 1;
    int32_t IntMin = 0;
    int32_t IntMax = 0;
    uint32_t Flags = 0;
    uint8_t Kind = 0;
    uint8_t Divisor = 128;
    uint8_t RawMask = 0xFF;
    uint8_t RawShift = 0;
    uint8_t RawValue = 0;

    PARAMETER(int32_t index, PARAMETER_MANAGER* manager, float defaultValue, int32_t intMin,
              int32_t intMax, uint32_t flags, uint8_t kind);
    PARAMETER(IntegerInit, int32_t index, PARAMETER_MANAGER* manager, int32_t initialValue,
              int32_t intMin, int32_t intMax, uint32_t flags, uint8_t kind);
    virtual ~PARAMETER();
    PARAMETER(const PARAMETER&) = delete;
    PARAMETER& operator=(const PARAMETER&) = delete;

    // A value that is not finite is refused: the parameter keeps the value it has.
    virtual void SetValue(float value);
    virtual void SetData(const void* data) { (void)data; }
    virtual float GetValue() { return Value; }
    virtual int32_t GetIntValue() { return IntValue; }
    virtual float GetDefaultValue() { return DefaultValue; }
    virtual void NotifyChanged();
    virtual const char* GetName() { return Name; }
    virtual void* GetData() { return Data; }
    // Writes at most size bytes, the terminating zero included; nothing when size is 0.
    virtual void Format(char* text, size_t size);
    virtual void FormatLabel(char* text, size_t size);
    virtual float Parse(const char* text);
    virtual void SetRawValue(uint8_t raw) { (void)raw; }
    virtual void UpdateRawValue() { RawValue = 0; }

    void SetEnabled(uint8_t enabled);

protected:
    // The empty text that every bounded Format starts from.
    static void ClearText(char* text, size_t size);
};
