#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "device/CHidDevice.h"
#include "base/WireConstants.h"

// The first report of every transaction.
struct DeviceCommandPacket {
    std::uint32_t Magic = wire::CommandMagic;
    std::uint8_t Direction = wire::DirectionWrite;
    std::uint8_t Category = 0;
    std::uint8_t Command = 0;
    std::uint8_t Reserved = 0;
    std::uint8_t Address[4] = {};
    std::uint8_t Reserved2[4] = {};

    DeviceCommandPacket() = default;
    DeviceCommandPacket(std::uint8_t category, std::uint8_t command, const std::uint8_t address[4],
                        std::uint8_t direction);

    // The 16 bytes on the wire, little-endian.
    std::array<std::uint8_t, wire::PacketSize> Bytes() const;
};

// The reply of GetStatus.
struct DeviceStatusReport {
    std::uint8_t Bytes[wire::PacketSize] = {};

    bool Indicator1() const { return Bytes[0] & wire::StatusIndicator1; }
    bool Indicator2() const { return Bytes[0] & wire::StatusIndicator2; }
    bool Edited() const { return Bytes[0] & wire::StatusEdited; }
    bool ParametersChanged() const { return Bytes[0] & wire::StatusParametersChanged; }
    bool Done() const { return Bytes[0] & wire::StatusDone; }
    bool Failed() const { return Bytes[0] & wire::StatusFailed; }
    bool Mode() const { return Bytes[0] & wire::StatusMode; }
    bool PresetListChanged() const { return Bytes[0] & wire::StatusPresetListChanged; }
    bool Offline() const { return Bytes[1] & wire::StatusOffline; }
    // Bytes 8, 9 and 10 as they are.
    std::uint8_t Meter(int i) const { return Bytes[wire::StatusMeterOffset + i]; }
    // Bytes 11 and 12 as (b - 73) * 64, b signed.
    std::int16_t SignedMeter(int i) const;
    std::uint8_t CurvePosition() const { return Bytes[wire::StatusCurveOffset]; }
};

// The reply of a parameter read (FxSlotParameter, ModuleParameter, GlobalParameter and
// PresetParameter).
struct ParameterReadResponse {
    std::int16_t Value = 0;
    std::int16_t Minimum = 0;
    std::int16_t Maximum = 0;
    std::uint8_t Flags = 0;
    std::int16_t Lo = 0; // layer 1
    std::int16_t Hi = 0; // layer 2

    bool Controlled() const { return Flags & wire::ParameterControlled; }

    // A reply of the wrong form (minimum above maximum, or a value outside the range) is
    // refused. The layer values of a module field are brought into the range: the pedal's
    // range holds for all three layers.
    static bool Decode(const std::uint8_t bytes[wire::PacketSize], ParameterReadResponse& out);
    static bool IsWellFormed(const std::uint8_t bytes[wire::PacketSize]);
};

// One device address named by a parameter command: the command of the preset category, A and B.
struct DeviceAddress {
    std::uint8_t Command = 0;
    std::uint8_t A = 0;
    std::uint8_t B = 0;
    bool operator==(const DeviceAddress&) const = default;
};

// The reply of GetChangedParameters: four words, each set bit names one changed address.
struct ChangedParameterBitmap {
    std::uint32_t Words[4] = {};

    static ChangedParameterBitmap Decode(const std::uint8_t bytes[wire::PacketSize]);
    // The changed fields of one effect slot or module: bit b of Mask names field B = b of
    // parameter command Command at A.
    struct FieldMask {
        std::uint32_t Mask = 0;
        std::uint8_t Command = 0;
        std::uint8_t A = 0;
    };
    // Words 0 to 2 in the order the editor refreshes them: effect slots 0..4, then the gate,
    // compressor, limiter, LFO and volume fields.
    std::array<FieldMask, 10> FieldMasks() const;
    // Word 3: bit b names global field A = b.
    std::uint32_t GlobalFields() const { return Words[3]; }
    // Every named address in that order, the global fields last.
    std::vector<DeviceAddress> NamedAddresses() const;
};

inline constexpr int DeviceCommandAttempts = 3;

// A check of a reply's form; a reply that fails it counts as a failed attempt.
using DeviceReplyCheck = bool (*)(const std::uint8_t reply[wire::PacketSize]);

// One transaction: the command packet, then the data packet (direction 0) or one input report
// into buffer (direction 1; buffer changes only on success).
bool SendDeviceCommand(CHidDevice& device, std::uint8_t category, std::uint8_t command,
                       const std::uint8_t address[4], std::uint8_t direction,
                       std::uint8_t buffer[wire::PacketSize]);

// Whether a read's reply can answer the command packet: a reply that repeats the packet (its
// magic, direction, category, command and address) is a command the device did not execute.
bool ReplyAnswers(const DeviceCommandPacket& packet, const std::uint8_t reply[wire::PacketSize]);

// Up to three attempts of the transaction, stopping at the first success. Every read's reply
// is checked (ReplyAnswers, then the check when one is given); one that fails the checks counts
// as a failed attempt and leaves buffer as it was. A device that is not answering
// (CHidDevice::IsAnswering) fails at once and is not tried again, nor is anything once the
// program has been asked to end.
bool SendDeviceCommandWithRetry(CHidDevice& device, std::uint8_t category, std::uint8_t command,
                                const std::uint8_t address[4], std::uint8_t direction,
                                std::uint8_t buffer[wire::PacketSize],
                                DeviceReplyCheck check = nullptr);

// The value written by a parameter write: truncated toward zero and held to 16 bits.
std::int16_t DeviceValueFromFloat(float value);

// One quick status read of a device that is not answering, each report within
// CHidDevice::ProbeTimeout and without retries; a reply that answers it counts the device as
// answering again. Fills status on success only.
bool ProbeDeviceStatus(CHidDevice& device, DeviceStatusReport& status);

// The status read and the completion wait, on a device record. ReadDeviceStatus fills status
// on success only; nothing is sent while not connected.
bool ReadDeviceStatus(CHidDevice& device, bool connected, DeviceStatusReport& status);
// How long a select, store or delete may take: the pedal finishes within a second, and one
// that has not is given up (the window is not held longer). One that stops answering ends the
// wait at once, before.
inline constexpr std::uint32_t CompletionLimitMs = 1000;
// The pause between two status reads of a completion wait.
inline constexpr std::uint32_t CompletionPollMs = 5;

// Waits for the pedal to finish the command just sent: true when it reports completion
// without failure; the wait gives up once CompletionLimitMs has passed without a done (a done
// seen by the read that comes after the limit still counts). A status read that fails in all its attempts ends
// the wait at once with false (the pedal is not answering; waiting on would not help), and
// sets statusLost when given. seenBits, when given, gathers byte 0 of every status read.
bool WaitDeviceDone(CHidDevice& device, bool connected, bool* statusLost = nullptr,
                    std::uint8_t* seenBits = nullptr);

// The status bits that announce a change on the pedal whatever command the host waits for:
// the parameters changed (StatusParametersChanged) and the preset lists changed
// (StatusPresetListChanged). A read outside the poll keeps them for the poll, which acts on them
// as on its own.
inline constexpr std::uint8_t StatusAnnouncements =
    wire::StatusParametersChanged | wire::StatusPresetListChanged;
