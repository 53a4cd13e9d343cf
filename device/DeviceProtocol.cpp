/*
 * Packs commands into fixed-size packets, exchanges them with the pedal and unpacks its
 * little-endian replies. A command packet goes out first; a write follows it with a data packet,
 * while a read waits for one reply. The retrying form wraps that single exchange and tests each
 * reply before handing it on, and the status read and the wait for completion are built on it. The
 * probe goes its own way, with one attempt through the device's probe calls.
 */
#include "device/DeviceProtocol.h"

#include <cmath>
#include <cstring>

#include "device/DeviceClock.h"
#include "platform/EventLoop.h"

namespace {
std::int16_t ReadI16(const std::uint8_t* bytes) {
    // The bytes are joined unsigned and then taken as signed: FF FF becomes 0xFFFF, which is -1.
    return static_cast<std::int16_t>(static_cast<std::uint16_t>(bytes[0] | (bytes[1] << 8)));
}

std::uint32_t ReadU32(const std::uint8_t* bytes) {
    // Each byte is widened before its shift; as a promoted int, a top byte of 0x80 or more would
    // be shifted into the sign bit.
    return static_cast<std::uint32_t>(bytes[0]) | (static_cast<std::uint32_t>(bytes[1]) << 8) |
           (static_cast<std::uint32_t>(bytes[2]) << 16) |
           (static_cast<std::uint32_t>(bytes[3]) << 24);
}

std::int16_t Clamp(std::int16_t value, std::int16_t low, std::int16_t high) {
    return value < low ? low : value > high ? high : value;
}
} // namespace

DeviceCommandPacket::DeviceCommandPacket(std::uint8_t category, std::uint8_t command,
                                         const std::uint8_t address[4], std::uint8_t direction)
    : Direction(direction), Category(category), Command(command) {
    if (address)
        std::memcpy(Address, address, 4);
}

std::array<std::uint8_t, wire::PacketSize> DeviceCommandPacket::Bytes() const {
    std::array<std::uint8_t, wire::PacketSize> bytes{};
    // The magic goes out low byte first, whatever the byte order of the host.
    for (int i = 0; i < 4; ++i)
        bytes[i] = static_cast<std::uint8_t>(Magic >> (8 * i));
    bytes[wire::DirectionOffset] = Direction;
    bytes[wire::CategoryOffset] = Category;
    bytes[wire::CommandOffset] = Command;
    bytes[7] = Reserved;
    std::memcpy(bytes.data() + wire::AddressOffset, Address, 4);
    std::memcpy(bytes.data() + 12, Reserved2, 4);
    return bytes;
}

std::int16_t DeviceStatusReport::SignedMeter(int i) const {
    // The byte is signed and 73 is the zero point: 73 gives 0, 127 gives 3456 and -128 gives
    // -12864, so the result always fits 16 bits.
    const int b = static_cast<std::int8_t>(Bytes[wire::StatusMeterOffset + 3 + i]);
    return static_cast<std::int16_t>((b - 73) * 64);
}

bool ParameterReadResponse::IsWellFormed(const std::uint8_t bytes[wire::PacketSize]) {
    const std::int16_t value = ReadI16(bytes);
    const std::int16_t minimum = ReadI16(bytes + 2);
    const std::int16_t maximum = ReadI16(bytes + 4);
    return minimum <= maximum && value >= minimum && value <= maximum;
}

bool ParameterReadResponse::Decode(const std::uint8_t bytes[wire::PacketSize],
                                   ParameterReadResponse& out) {
    // A refused reply leaves out untouched. Passing the test also guarantees Minimum <= Maximum,
    // which Clamp below relies on.
    if (!IsWellFormed(bytes))
        return false;
    out.Value = ReadI16(bytes);
    out.Minimum = ReadI16(bytes + 2);
    out.Maximum = ReadI16(bytes + 4);
    out.Flags = bytes[6];
    // Lo and Hi do not make a reply malformed; they are pulled into the range instead. With a
    // range of 0 to 100, a Lo of -5 becomes 0 and a Hi of 120 becomes 100.
    out.Lo = Clamp(ReadI16(bytes + 8), out.Minimum, out.Maximum);
    out.Hi = Clamp(ReadI16(bytes + 10), out.Minimum, out.Maximum);
    return true;
}

ChangedParameterBitmap ChangedParameterBitmap::Decode(const std::uint8_t bytes[wire::PacketSize]) {
    ChangedParameterBitmap bitmap;
    for (int i = 0; i < 4; ++i)
        bitmap.Words[i] = ReadU32(bytes + 4 * i);
    return bitmap;
}

std::array<ChangedParameterBitmap::FieldMask, 10> ChangedParameterBitmap::FieldMasks() const {
    using wire::DeviceCommand::FxSlotParameter;
    using wire::DeviceCommand::ModuleParameter;
    std::array<FieldMask, 10> masks;
    // Six bits for each slot: slot 2 has bits 12 to 17. The top two bits of the word belong to no
    // slot and are dropped.
    for (std::uint8_t slot = 0; slot < 5; ++slot)
        masks[slot] = {(Words[0] >> (6 * slot)) & 0x3F, FxSlotParameter, slot};
    // Words 1 and 2 are cut into runs of 10, 12 and 10 bits and of 19 and 13 bits. Each run is
    // shifted down to bit 0, so that a bit's number in its mask is the address byte B. The runs do
    // not follow the order of A: 4 comes before 2 and 3.
    masks[5] = {Words[1] & 0x3FF, ModuleParameter, 0};
    masks[6] = {(Words[1] >> 10) & 0xFFF, ModuleParameter, 1};
    masks[7] = {Words[1] >> 22, ModuleParameter, 4};
    masks[8] = {Words[2] & 0x7FFFF, ModuleParameter, 2};
    masks[9] = {Words[2] >> 19, ModuleParameter, 3};
    return masks;
}

std::vector<DeviceAddress> ChangedParameterBitmap::NamedAddresses() const {
    std::vector<DeviceAddress> named;
    // Bit 12 of word 1, for example, is bit 2 of the second module mask and names ModuleParameter
    // with A 1 and B 2.
    for (const FieldMask& fields : FieldMasks())
        for (std::uint8_t b = 0; b < 32; ++b)
            if (fields.Mask & (1u << b))
                named.push_back({fields.Command, fields.A, b});
    // For global parameters the bit number is address byte A, and B stays 0.
    for (std::uint8_t b = 0; b < 32; ++b)
        if (GlobalFields() & (1u << b))
            named.push_back({wire::DeviceCommand::GlobalParameter, b, 0});
    return named;
}

bool SendDeviceCommand(CHidDevice& device, std::uint8_t category, std::uint8_t command,
                       const std::uint8_t address[4], std::uint8_t direction,
                       std::uint8_t buffer[wire::PacketSize]) {
    const DeviceCommandPacket packet(category, command, address, direction);
    if (!device.WriteReport(packet.Bytes().data()))
        return false;
    // A write gets no reply here: true means that both packets were sent, not that the pedal has
    // carried out the command. Without a buffer the data packet is all zeros, but it is still
    // sent.
    if (direction == wire::DirectionWrite) {
        std::uint8_t data[wire::PacketSize] = {};
        if (buffer)
            std::memcpy(data, buffer, wire::PacketSize);
        return device.WriteReport(data);
    }
    // The reply is read into a local array, so a failed read leaves the caller's buffer as it was.
    std::uint8_t reply[wire::PacketSize];
    if (!device.ReadInputReport(reply))
        return false;
    if (buffer)
        std::memcpy(buffer, reply, wire::PacketSize);
    return true;
}

bool SendDeviceCommandWithRetry(CHidDevice& device, std::uint8_t category, std::uint8_t command,
                                const std::uint8_t address[4], std::uint8_t direction,
                                std::uint8_t buffer[wire::PacketSize], DeviceReplyCheck check) {
    bool ok = false;
    // This copy of the packet serves only to recognize an echo; SendDeviceCommand builds its own
    // from the same arguments.
    const DeviceCommandPacket packet(category, command, address, direction);
    // A pedal that does not answer, or a program asked to end, is not tried again.
    for (int attempt = 0; attempt < DeviceCommandAttempts && !ok && device.IsAnswering() &&
                          !(attempt > 0 && platform::TerminationRequested());
         ++attempt) {
        // A write has no reply to test, so check is not called for it and a failed attempt is not
        // counted as a failed read.
        if (direction == wire::DirectionWrite) {
            ok = SendDeviceCommand(device, category, command, address, direction, buffer);
            continue;
        }
        std::uint8_t reply[wire::PacketSize];
        // The order matters: reply holds nothing until the exchange succeeds, and the caller's
        // check sees only a reply that is not an echo.
        ok = SendDeviceCommand(device, category, command, address, direction, reply) &&
             ReplyAnswers(packet, reply) && (!check || check(reply));
        if (ok && buffer)
            std::memcpy(buffer, reply, wire::PacketSize);
        if (!ok)
            device.CountFailedRead();
    }
    // Counted once for the command, however many attempts failed, and also when the device was not
    // answering and no attempt was made.
    if (!ok)
        device.CountFailedCommand();
    return ok;
}

bool ProbeDeviceStatus(CHidDevice& device, DeviceStatusReport& status) {
    const DeviceCommandPacket packet(wire::CategoryDevice, wire::DeviceCommand::GetStatus, nullptr,
                                     wire::DirectionRead);
    std::uint8_t reply[wire::PacketSize];
    // An echo of the probe is no answer: the interface is not counted as answering for it.
    if (!device.ProbeWriteReport(packet.Bytes().data()) || !device.ProbeReadInputReport(reply) ||
        !ReplyAnswers(packet, reply))
        return false;
    device.Answered();
    std::memcpy(status.Bytes, reply, wire::PacketSize);
    return true;
}

bool ReplyAnswers(const DeviceCommandPacket& packet, const std::uint8_t reply[wire::PacketSize]) {
    // A device that did not take the command hands back the command packet itself: its magic,
    // direction, category, command and address are no answer to it.
    const auto sent = packet.Bytes();
    // The comparison ends with the address, so an echo is recognized even if the bytes behind it
    // differ.
    return std::memcmp(sent.data(), reply, wire::AddressOffset + 4) != 0;
}

std::int16_t DeviceValueFromFloat(float value) {
    // NaN fails both comparisons below and would reach the cast, which is undefined for it.
    if (std::isnan(value))
        return 0;
    // Fractions are cut toward zero, so -2.7 becomes -2; 40000 ends at 32767.
    const float truncated = std::trunc(value);
    if (truncated <= -32768.0f)
        return -32768;
    if (truncated >= 32767.0f)
        return 32767;
    return static_cast<std::int16_t>(truncated);
}

bool ReadDeviceStatus(CHidDevice& device, bool connected, DeviceStatusReport& status) {
    if (!connected)
        return false;
    return SendDeviceCommandWithRetry(device, wire::CategoryDevice, wire::DeviceCommand::GetStatus,
                                      nullptr, wire::DirectionRead, status.Bytes);
}

bool WaitDeviceDone(CHidDevice& device, bool connected, bool* statusLost, std::uint8_t* seenBits) {
    DeviceClock& clock = GetDeviceClock();
    DeviceStatusReport status;
    // Taken before the first sleep, so the limit covers that sleep too.
    const std::uint32_t start = clock.NowMs();
    bool error = false;
    for (;;) {
        clock.SleepMs(CompletionPollMs);
        if (!ReadDeviceStatus(device, connected, status)) {
            // Set only for a read that failed while connected, which tells it apart from a
            // reported failure or a timeout. It is never cleared here, so the caller has to start
            // it at false.
            if (statusLost && connected)
                *statusLost = true;
            return false;
        }
        // Bits gather over the polls, including the last one, on top of what the caller put there.
        if (seenBits)
            *seenBits |= status.Bytes[0];
        if (status.Failed())
            error = true;
        // A done the pedal reports is done however late the read that saw it came (on a busy
        // machine the limit may pass while this thread does not run); the limit only ends the
        // wait on a pedal that has not said done.
        if (status.Done())
            return !error;
        // The unsigned difference stays right when the clock wraps: from 0xFFFFFFF0 to 0x10 is 32
        // ms. A failure ends the wait at the poll that reports it, without waiting for done.
        if (error || clock.NowMs() - start > CompletionLimitMs)
            return false;
    }
}
