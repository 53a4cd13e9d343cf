/*
 * Turns one packet of the socket into at most one answer: it decodes the request, asks the pedal
 * for a plan of what befalls this report, then hands the report over or answers as the planned
 * fault demands. Waits are not slept here but returned with the answer.
 */
#include "simulator/SocketAnswer.h"

namespace simulator {

using platform::virtualpedal::MessageKind;

std::optional<SocketAnswer> AnswerPacket(VirtualPedal& pedal, const std::uint8_t* bytes,
                                         std::size_t size) {
    const auto request = platform::virtualpedal::Decode(bytes, size);
    if (!request)
        return std::nullopt;
    SocketAnswer answer;
    answer.Reply.Sequence = request->Sequence;
    if (request->Kind == MessageKind::OutputReport) {
        answer.Reply.Kind = MessageKind::OutputAck;
        // Asked for once per request, since planning counts down the faults, and before Present is
        // looked at, since this very report may be the one that unplugs the pedal.
        const ReportPlan plan = pedal.PlanOutputReport();
        if (!plan.Present || plan.Frozen == Freeze::Writes || plan.Frozen == Freeze::Whole)
            return std::nullopt;
        answer.LatencyUs = plan.LatencyUs;
        if (plan.Frozen == Freeze::Replies) {
            // Taken, and lost in the hung firmware.
            answer.Reply.Status = 1;
        } else if (plan.Late) {
            // Held past the editor's bound and then dropped; the late ack is for a request the
            // editor no longer waits for.
            answer.DelayMs = plan.DelayMs;
            answer.Reply.Status = 0;
        } else if (plan.Fail) {
            answer.Reply.Status = 0;
        } else {
            pedal.TakeOutputReport(request->Report.data());
            answer.Reply.Status = 1;
        }
        return answer;
    }
    if (request->Kind == MessageKind::InputRequest) {
        answer.Reply.Kind = MessageKind::InputReply;
        const ReportPlan plan = pedal.PlanInputReport();
        if (!plan.Present || plan.Frozen != Freeze::None)
            return std::nullopt;
        answer.LatencyUs = plan.LatencyUs;
        if (plan.Late)
            answer.DelayMs = plan.DelayMs;
        // After a planned failure the pedal is not asked, so the lost reply is not logged as a
        // protocol error.
        answer.Reply.Status = !plan.Fail && pedal.GiveInputReport(answer.Reply.Report.data()) ? 1 : 0;
        return answer;
    }
    return std::nullopt;
}

} // namespace simulator
