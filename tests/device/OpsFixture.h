#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "device/BriskoProcess.h"
#include "model/ParameterIndex.h"
#include "editor/BackPageLink.h"
#include "framework/controls/CCMenuSelectorEx.h"
#include "model/PARAMETER_MANAGER.h"
#include "platform/modal/ModalScript.h"
#include "simulator/InProcessPedal.h"
#include "tests/device/TestSupport.h"
#include "tests/editor/PageFixture.h"

namespace devicetest {

// One transaction as the pedal saw it: the command packet and its second report (the data the
// host wrote, or the reply the pedal gave).
struct Transaction {
    std::uint8_t Direction = 0;
    std::uint8_t Category = 0;
    std::uint8_t Command = 0;
    std::uint8_t Address[4] = {};
    std::vector<std::uint8_t> Second;

    bool Is(int category, int command, int direction) const {
        return Category == category && Command == command && Direction == direction;
    }
    bool IsWrite(int category, int command) const { return Is(category, command, 0); }
    bool IsRead(int category, int command) const { return Is(category, command, 1); }
};

inline bool IsCommandPacket(const std::uint8_t* bytes) {
    return bytes[0] == 0x4F && bytes[1] == 0x0E && bytes[2] == 0xB0 && bytes[3] == 0x3E;
}

// The transactions of the pedal's log, in order. A command without its second report (a lost
// one) is listed with an empty Second.
inline std::vector<Transaction> Transactions(const simulator::VirtualPedal& pedal) {
    std::vector<Transaction> list;
    bool open = false;
    for (const simulator::LoggedReport& entry : pedal.Log()) {
        const std::uint8_t* bytes = entry.Bytes.data() + 1;
        const bool second = open && (list.back().Direction == 0
                                         ? entry.FromHost && !IsCommandPacket(bytes)
                                         : !entry.FromHost);
        if (second) {
            list.back().Second.assign(bytes, bytes + 16);
            open = false;
        } else if (entry.FromHost) {
            Transaction t;
            t.Direction = bytes[4];
            t.Category = bytes[5];
            t.Command = bytes[6];
            std::memcpy(t.Address, bytes + 8, 4);
            list.push_back(t);
            open = true;
        }
    }
    return list;
}

inline int CountWrites(const std::vector<Transaction>& list, int category, int command) {
    int n = 0;
    for (const Transaction& t : list)
        n += t.IsWrite(category, command);
    return n;
}

// The parameter writes (category 5, commands 5, 6, 7, 13).
inline int CountParameterWrites(const std::vector<Transaction>& list) {
    int n = 0;
    for (int command : {5, 6, 7, 13})
        n += CountWrites(list, 5, command);
    return n;
}

// The polls as the device tick makes them, every 40 ms, for a while of the virtual clock.
inline void PollFor(BriskoProcess& process, std::uint32_t ms) {
    for (std::uint32_t t = 0; t < ms; t += 40) {
        platform::headless::AdvanceMs(40);
        process.OnDeviceTimer();
    }
}

// The main page in a headless editor, with the device model as its process, and an in-process
// pedal. The editor's message handling is the one the program has: every value change of a
// parameter index goes to SetParameter.
class OpsTest : public PageTest {
protected:
    void SetUp() override {
        platform::headless::ResetModalScript();
        Plugged = std::make_unique<simulator::InProcessPedal>(Config());
        Link = std::make_unique<BackPageLink>(Page, Process.Pedal());
        Process.AttachPage(Link.get());
        Manager.OnHandle = [this](CCMsg* message) {
            if (message->Code == CCMSG_VALUE_CHANGED && message->Param1 < MaxParameters) {
                Process.SetParameter(message->Param1, message->Value);
                return true;
            }
            return false;
        };
    }
    void TearDown() override {
        if (Plugged) {
            EXPECT_TRUE(Pedal().ProtocolErrors().empty()) << Pedal().ProtocolErrors().front();
        }
        Process.DetachPage();
        Process.Link().Close();
        HidDeviceRegistry.clear();
        platform::headless::ResetModalScript();
    }
    virtual simulator::PedalConfig Config() { return {}; }

    simulator::VirtualPedal& Pedal() { return Plugged->Pedal(); }

    // Start-up as the editor makes it: the scan, then the first read.
    void Connect() {
        Process.OnDeviceConnected(Process.ScanForDevices());
        Pedal().ClearLog();
    }

    CCMenuSelectorEx* Menu(uint32_t id) { return dynamic_cast<CCMenuSelectorEx*>(Control(id)); }
    float Model(uint32_t index) {
        return Process.ParameterManager->GetValue(static_cast<int32_t>(index));
    }
    std::vector<Transaction> Log() { return Transactions(Pedal()); }
    std::vector<std::string> BoxTexts() {
        std::vector<std::string> texts;
        for (const auto& call : platform::headless::MessageBoxCalls())
            texts.push_back(call.Text);
        return texts;
    }

    std::unique_ptr<simulator::InProcessPedal> Plugged;
    std::unique_ptr<BackPageLink> Link;
};

} // namespace devicetest
