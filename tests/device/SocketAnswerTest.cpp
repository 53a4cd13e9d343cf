/*
 * Drives the simulator's socket answers without a socket: a message is encoded as a packet, handed
 * to AnswerPacket together with a VirtualPedal, and the answer, or its absence, is checked.
 * Reading a value takes two packets in order, an OutputReport that carries the command and then an
 * InputRequest that fetches the result. The pedal keeps its state from packet to packet, so each
 * test has a pedal of its own. Faults and latency are set through Control and come back as numbers
 * in the answer, so no test waits for them.
 */
#include <gtest/gtest.h>

#include "base/WireConstants.h"
#include "platform/hid/VirtualPedalWire.h"
#include "simulator/SocketAnswer.h"
#include "tests/device/TestSupport.h"

namespace {

using platform::virtualpedal::Message;
using platform::virtualpedal::MessageKind;

std::array<std::uint8_t, platform::virtualpedal::MessageSize> Request(
    MessageKind kind, std::uint32_t sequence, const std::vector<std::uint8_t>& report = {}) {
    Message message;
    message.Kind = kind;
    message.Sequence = sequence;
    // The payload goes in from index 1, and byte 0 stays as Message sets it. std::copy checks no
    // bounds, so a report must be at least one byte shorter than message.Report; a fetch passes
    // none and copies nothing.
    std::copy(report.begin(), report.end(), message.Report.begin() + 1);
    return platform::virtualpedal::Encode(message);
}

// What the program sends back for each packet the editor may send, or may send by mistake.
TEST(SocketAnswer, RequestsAreAnsweredUnderTheirNumberAndAnythingElseNotAtAll) {
    simulator::VirtualPedal pedal;
    // Read the name.
    const auto command = Request(MessageKind::OutputReport, 7,
                                 devicetest::Command(wire::DirectionRead, wire::CategoryDevice,
                                                     wire::DeviceCommand::DeviceName));
    const auto ack = simulator::AnswerPacket(pedal, command.data(), command.size());
    // The lines below dereference the answer, so the test has to stop here if there is none.
    ASSERT_TRUE(ack);
    EXPECT_EQ(ack->Reply.Kind, MessageKind::OutputAck);
    EXPECT_EQ(ack->Reply.Sequence, 7u);
    EXPECT_EQ(ack->Reply.Status, 1);
    EXPECT_EQ(ack->DelayMs, 0u);

    // The fetch names no command: what it returns was settled by the read sent before it. The
    // reply still carries the fetch's own number, 8 and not 7.
    const auto fetch = Request(MessageKind::InputRequest, 8);
    const auto reply = simulator::AnswerPacket(pedal, fetch.data(), fetch.size());
    ASSERT_TRUE(reply);
    EXPECT_EQ(reply->Reply.Kind, MessageKind::InputReply);
    EXPECT_EQ(reply->Reply.Sequence, 8u);
    EXPECT_EQ(reply->Reply.Status, 1);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(reply->Reply.Report.data() + 1)),
              "Brisko");

    // A whole, well-formed packet, so only its kind can be the reason it gets no answer.
    const auto welcome = Request(MessageKind::Welcome, 9);
    std::uint8_t garbage[32] = {0x55};
    // The same bytes were answered above; here the length alone, zero or one byte short, rules
    // them out.
    EXPECT_FALSE(simulator::AnswerPacket(pedal, command.data(), 0));
    EXPECT_FALSE(simulator::AnswerPacket(pedal, command.data(), command.size() - 1));
    EXPECT_FALSE(simulator::AnswerPacket(pedal, garbage, sizeof garbage));
    EXPECT_FALSE(simulator::AnswerPacket(pedal, welcome.data(), welcome.size()));
    // Packets that get no answer must not be booked as protocol errors of the pedal either.
    EXPECT_TRUE(pedal.ProtocolErrors().empty());
}

TEST(SocketAnswer, LateFaultsHoldTheReplyInsteadOfTheLoop) {
    simulator::VirtualPedal pedal;
    ASSERT_EQ(pedal.Control("fault late-write 2500"), "ok");
    const auto command = Request(MessageKind::OutputReport, 1,
                                 devicetest::Command(wire::DirectionRead, wire::CategoryDevice,
                                                     wire::DeviceCommand::DeviceName));
    const auto held = simulator::AnswerPacket(pedal, command.data(), command.size());
    ASSERT_TRUE(held);
    EXPECT_EQ(held->DelayMs, 2500u);
    EXPECT_EQ(held->Reply.Status, 0); // dropped
    // The ack still goes back after its delay, but the pedal has logged no transaction for the
    // dropped command.
    EXPECT_TRUE(pedal.Log().empty());

    ASSERT_EQ(pedal.Control("fault late-reply 300"), "ok");
    // The first read was dropped, so the name has to be asked for again before there is anything
    // to fetch.
    const auto again = Request(MessageKind::OutputReport, 2,
                               devicetest::Command(wire::DirectionRead, wire::CategoryDevice,
                                                   wire::DeviceCommand::DeviceName));
    ASSERT_TRUE(simulator::AnswerPacket(pedal, again.data(), again.size()));
    const auto fetch = Request(MessageKind::InputRequest, 3);
    const auto reply = simulator::AnswerPacket(pedal, fetch.data(), fetch.size());
    ASSERT_TRUE(reply);
    EXPECT_EQ(reply->DelayMs, 300u);
    // Unlike the late write, a late reply is only delayed: it still succeeds.
    EXPECT_EQ(reply->Reply.Status, 1);
}

// A hung pedal through the control channel: after the reports it still answers it takes
// commands without doing them and answers no fetch ("freeze"), or takes nothing at all
// ("freeze-writes"), until "thaw".
TEST(SocketAnswer, AHungPedalAnswersNothingUntilItIsThawed) {
    simulator::VirtualPedal pedal;
    const auto command = Request(MessageKind::OutputReport, 1,
                                 devicetest::Command(wire::DirectionWrite, wire::CategoryDevice,
                                                     wire::DeviceCommand::DeviceName));
    // Writing the name takes two reports, the command and then the text. With "freeze 1" the
    // command is the one report still answered, and the text falls into the hang.
    const auto name = Request(MessageKind::OutputReport, 2, devicetest::Bytes({'H', 'u', 'n', 'g'}));
    ASSERT_EQ(pedal.Control("fault freeze 1"), "ok");
    const auto answered = simulator::AnswerPacket(pedal, command.data(), command.size());
    ASSERT_TRUE(answered);
    const auto taken = simulator::AnswerPacket(pedal, name.data(), name.size());
    ASSERT_TRUE(taken);
    EXPECT_EQ(taken->Reply.Status, 1);
    EXPECT_TRUE(pedal.Frozen());
    EXPECT_EQ(pedal.Name(), "Brisko") << "a hung pedal does nothing it is sent";
    const auto read = Request(MessageKind::OutputReport, 3,
                              devicetest::Command(wire::DirectionRead, wire::CategoryDevice,
                                                  wire::DeviceCommand::DeviceName));
    const auto fetch = Request(MessageKind::InputRequest, 4);
    ASSERT_TRUE(simulator::AnswerPacket(pedal, read.data(), read.size()));
    // No answer at all, which differs from a reply with Status 0.
    EXPECT_FALSE(simulator::AnswerPacket(pedal, fetch.data(), fetch.size()));

    ASSERT_EQ(pedal.Control("fault freeze-writes"), "ok");
    // The same read was acknowledged under "freeze"; now even the ack is missing.
    EXPECT_FALSE(simulator::AnswerPacket(pedal, read.data(), read.size()));
    EXPECT_FALSE(simulator::AnswerPacket(pedal, fetch.data(), fetch.size()));

    ASSERT_EQ(pedal.Control("thaw"), "ok");
    EXPECT_FALSE(pedal.Frozen());
    ASSERT_TRUE(simulator::AnswerPacket(pedal, read.data(), read.size()));
    const auto reply = simulator::AnswerPacket(pedal, fetch.data(), fetch.size());
    ASSERT_TRUE(reply);
    EXPECT_EQ(reply->Reply.Status, 1);
    // The name sent during the hang is lost for good, not applied late once the pedal thaws.
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(reply->Reply.Report.data() + 1)),
              "Brisko");
    EXPECT_TRUE(pedal.ProtocolErrors().empty());
}

} // namespace

namespace {

// Over the socket every answer is held for the pedal's latency, the report taken at once.
TEST(SocketAnswer, EveryAnswerCarriesThePedalsLatency) {
    simulator::PedalConfig config;
    config.LatencyUs = 1000;
    simulator::VirtualPedal pedal(config);
    const auto command = Request(MessageKind::OutputReport, 1,
                                 devicetest::Command(wire::DirectionRead, wire::CategoryDevice,
                                                     wire::DeviceCommand::DeviceName));
    const auto ack = simulator::AnswerPacket(pedal, command.data(), command.size());
    ASSERT_TRUE(ack);
    EXPECT_EQ(ack->LatencyUs, 1000u);
    // Latency is in microseconds and has its own field; the 1000 is not turned into 1 ms of
    // DelayMs, which is for faults.
    EXPECT_EQ(ack->DelayMs, 0u);
    EXPECT_EQ(ack->Reply.Status, 1);
    ASSERT_EQ(pedal.Control("latency 250"), "ok");
    const auto fetch = Request(MessageKind::InputRequest, 2);
    const auto reply = simulator::AnswerPacket(pedal, fetch.data(), fetch.size());
    ASSERT_TRUE(reply);
    // A new latency holds from the next answer on, with the pedal already in use.
    EXPECT_EQ(reply->LatencyUs, 250u);
    EXPECT_EQ(reply->Reply.Status, 1);
    // One output report and one fetch: both directions count.
    EXPECT_EQ(pedal.Counts().Reports, 2u);
}

} // namespace
