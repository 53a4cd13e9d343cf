#pragma once

#include <cstdint>

class BriskoProcess;
class PedalLink;

// The device tick of the editor's model of the pedal and its poll of the pedal's status: what
// the pedal announces (a change of its settings, of its preset lists, a selection of its own)
// is read and shown with its indicators and meters, a pedal that stops answering is told and
// probed, a read that did not come through whole is made again, and a pedal that did not
// answer its open is searched for again.
class PedalPoll {
public:
    PedalPoll(BriskoProcess& process, PedalLink& link) : Process(process), Link(link) {}
    PedalPoll(const PedalPoll&) = delete;
    PedalPoll& operator=(const PedalPoll&) = delete;

    // Every 40 ms: a modal box closed when asked, the firmware offer, the module fields whose
    // source the user chose, then the poll.
    void OnDeviceTimer();
    void PollDevice();

private:
    void PollChangedParameters();
    void RefreshChangedBits(std::uint32_t mask, std::uint8_t command, std::uint8_t a);
    void RefreshParamFromDevice(std::uint8_t command, std::uint8_t a, std::uint8_t b);
    void SetOfflineState(bool offline);
    // The polls of a pedal that is not answering: a probe now and then, and when it answers,
    // the pedal read again as a new connection reads it.
    void ProbeSilentPedal();
    // Reads the pedal again in full, its entry in the device menu included, when a read of it
    // did not come through; the firmware offer is made only when it could not be made before.
    void ReadPedalAgain();
    // The polls while no pedal is open but one is there that did not answer its open: told
    // once, and searched for again after waits that grow as those of a read again.
    void RetryUnopenedPedal();

    BriskoProcess& Process;
    PedalLink& Link;
};
