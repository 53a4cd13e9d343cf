#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <optional>

#include "platform/Hid.h"

// What travels over a virtual pedal's SOCK_SEQPACKET socket: one fixed-size message per packet.
// The pedal serves one host at a time and greets every connection first, saying whether it is
// served or refused because another host has the pedal. The host numbers its requests; a reply
// carries the number of its request, so a reply that arrives after the host gave up on it is
// recognised and dropped.
namespace platform::virtualpedal {

enum class MessageKind : std::uint8_t {
    OutputReport = 1, // host -> pedal: an output report to take
    InputRequest = 2, // host -> pedal: fetch one input report
    OutputAck = 0x81, // pedal -> host: the output report was taken (Status 1) or refused (0)
    InputReply = 0x82, // pedal -> host: the input report (Status 1) or none (0)
    Welcome = 0x83     // pedal -> host, first: served (Status 1) or busy (0, then closed)
};

inline constexpr std::size_t MessageSize = 32;

struct Message {
    MessageKind Kind = MessageKind::OutputReport;
    std::uint32_t Sequence = 0;
    std::uint8_t Status = 0;
    std::array<std::uint8_t, HidReportSize> Report{};
};

inline std::array<std::uint8_t, MessageSize> Encode(const Message& message) {
    std::array<std::uint8_t, MessageSize> bytes{};
    bytes[0] = static_cast<std::uint8_t>(message.Kind);
    for (int i = 0; i < 4; ++i)
        bytes[4 + i] = static_cast<std::uint8_t>(message.Sequence >> (8 * i));
    bytes[8] = message.Status;
    std::memcpy(bytes.data() + 9, message.Report.data(), HidReportSize);
    return bytes;
}

inline std::optional<Message> Decode(const std::uint8_t* bytes, std::size_t size) {
    if (size != MessageSize)
        return std::nullopt;
    Message message;
    switch (bytes[0]) {
    case 1:
    case 2:
    case 0x81:
    case 0x82:
    case 0x83:
        message.Kind = static_cast<MessageKind>(bytes[0]);
        break;
    default:
        return std::nullopt;
    }
    for (int i = 0; i < 4; ++i)
        message.Sequence |= static_cast<std::uint32_t>(bytes[4 + i]) << (8 * i);
    message.Status = bytes[8];
    std::memcpy(message.Report.data(), bytes + 9, HidReportSize);
    return message;
}

// "<name>.<vid>-<pid>.sock" with four lower-case hexadecimal digits each; the control channel
// of the same pedal is "<name>.control".
inline constexpr const char* SocketSuffix = ".sock";
inline constexpr const char* ControlSuffix = ".control";

} // namespace platform::virtualpedal
