#pragma once

// The fault sweep: an operation of the editor run with one of the pedal's faults at one report
// of it, then the program left to settle, and what must always hold checked against the same
// operation without the fault and against a fresh start on the pedal as it is then.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "device/DeviceProtocol.h"
#include "device/CHidDevice.h"
#include "model/PARAMETER_MANAGER.h"
#include "platform/Clock.h"
#include "platform/EventLoop.h"
#include "simulator/PedalContent.h"
#include "tests/editor/ContentFixture.h"
#include "tests/editor/WindowDescription.h"

namespace sweep {

namespace headless = platform::headless;

// The editor over its pedal for one case: the editor's fixture, set up and torn down with the
// case, so that each case has a backend, a settings folder and a pedal of its own.
class World : public contenttest::Content {
public:
    World() {
        SetUp();
        Pedal().HoldMeters(true);
        // A late reply is held on the virtual clock, as the pedal's latency is.
        Pedal().HoldLatencyOnPlatformClock(true);
    }
    ~World() override {
        Pedal().OnReportPlanned(nullptr);
        TearDown();
    }
    void TestBody() override {}

    std::string FilePath(const std::string& name) const { return (*Files / name).string(); }
    std::vector<std::string> FolderNames() const {
        std::vector<std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator(*Files))
            names.push_back(entry.path().filename().string());
        return names;
    }

    TempFolder Files;
};

inline std::string FileText(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return {};
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// What the pedal holds, one line a thing, so that the first line two pedals differ in names
// what differs.
inline std::vector<std::string> PedalLines(const simulator::VirtualPedal& pedal) {
    std::vector<std::string> lines;
    std::ostringstream out;
    auto line = [&] {
        lines.push_back(out.str());
        out.str({});
    };
    out << "name '" << pedal.Name() << "' stored '" << pedal.StoredName() << "'";
    line();
    out << "current preset " << pedal.CurrentPreset() << " edited " << pedal.Edited() << " mode "
        << pedal.Mode() << " offline " << pedal.Offline();
    line();
    for (const simulator::SettingAddress& a : simulator::SettingAddresses())
        for (int layer = 0; layer < 3; ++layer) {
            std::int16_t value = 0;
            if (!pedal.GetValue(a.Command, a.A, a.B, a.Flag, layer, value))
                continue;
            out << "setting " << a.Command << '/' << a.A << '/' << a.B << '/' << a.Flag
                << " layer " << layer << " = " << value;
            line();
        }
    for (int slot = 0; slot < simulator::UserPresets; ++slot) {
        const simulator::Preset preset = pedal.UserPreset(slot);
        out << "user preset P" << slot << " used " << preset.Used;
        if (preset.Used) {
            out << " '" << preset.Tag << "|" << preset.Name << "' content";
            const auto* bytes = reinterpret_cast<const unsigned char*>(&preset.Content);
            std::uint64_t hash = 1469598103934665603ull;
            for (std::size_t i = 0; i < sizeof preset.Content; ++i)
                hash = (hash ^ bytes[i]) * 1099511628211ull;
            out << ' ' << std::hex << hash << std::dec;
        }
        line();
    }
    for (int s = 0; s < 64; ++s) {
        const simulator::Setlist setlist = pedal.SetlistAt(s);
        if (setlist.Presets.empty())
            break;
        out << "setlist " << s << " '" << setlist.Name << "' flag " << setlist.Flag << ':';
        for (std::size_t i = 0; i < setlist.Presets.size(); ++i)
            out << ' ' << int(setlist.Presets[i]) << '/'
                << (i < setlist.Programs.size() ? int(setlist.Programs[i]) : -1);
        line();
    }
    out << "factory resets " << pedal.FactoryResets();
    line();
    return lines;
}

// The page in words: every object of every tab (alpha left out: the fades run on a thread of
// their own, in real time) and the model's value of every setting.
inline std::vector<std::string> PageLines(World& w) {
    CCAutoLock lock(w.Editor->Lock);
    std::vector<std::string> lines = windowdescription::DescribeObjects(*w.Editor, false);
    PARAMETER_MANAGER* manager = w.Model->ParameterManager;
    for (std::uint32_t i = FirstDeviceParameter; i <= LastLayerParameter; ++i) {
        std::ostringstream out;
        out << "model " << i << ' ' << manager->GetName(static_cast<std::int32_t>(i)) << " = "
            << manager->GetValue(static_cast<std::int32_t>(i));
        lines.push_back(out.str());
    }
    return lines;
}

// The first line two descriptions differ in, both ways; empty when they are the same.
inline std::string FirstDifference(const std::vector<std::string>& a,
                                   const std::vector<std::string>& b, const char* aName,
                                   const char* bName) {
    const std::size_t n = std::max(a.size(), b.size());
    for (std::size_t i = 0; i < n; ++i) {
        const std::string left = i < a.size() ? a[i] : "(none)";
        const std::string right = i < b.size() ? b[i] : "(none)";
        if (left != right)
            return std::string(aName) + ": " + left + "\n      " + bName + ": " + right;
    }
    return {};
}

// The boxes of one list that the other does not hold, counted as a multiset.
inline std::vector<std::string> BoxesBeyond(std::vector<std::string> boxes,
                                            std::vector<std::string> others) {
    std::vector<std::string> beyond;
    for (const std::string& box : boxes) {
        auto found = std::find(others.begin(), others.end(), box);
        if (found != others.end())
            others.erase(found);
        else
            beyond.push_back(box);
    }
    return beyond;
}

} // namespace sweep
