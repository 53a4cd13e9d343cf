// The preset and backup file reader: each input is a whole file, read as a load reads it (the
// header; a preset file's block; a backup's global settings, setlists and up to 100 blocks), and
// applied to a page of controls over a device model with a virtual pedal plugged in.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>

#include "device/BriskoProcess.h"
#include "device/CHidDevice.h"
#include "device/DeviceAddressTable.h"
#include "device/PresetFile.h"
#include "framework/CCPageManager.h"
#include "framework/controls/CControl.h"
#include "platform/Backend.h"
#include "platform/Hid.h"
#include "simulator/InProcessPedal.h"

// Stops the run with the line of the broken promise.
#define Check(condition)                                                                         \
    do {                                                                                         \
        if (!(condition)) {                                                                      \
            std::fprintf(stderr, "PresetFileFuzz: %s fails at line %d\n", #condition, __LINE__);  \
            std::abort();                                                                        \
        }                                                                                        \
    } while (false)

namespace {

void CheckText(const char* text, std::size_t size) {
    std::size_t length = 0;
    while (length < size && text[length] != 0) {
        Check(text[length] >= 0x20 && text[length] <= 0x7E);
        ++length;
    }
    Check(length < size);
}

// A page manager with nowhere to draw: the reader only sets values.
class QuietManager final : public CCPageManager {
public:
    QuietManager() : CCPageManager(0, 0, 640, 650) {}
    void CopyToScreen(const CCRect&) override {}
};

struct World {
    platform::ScopedBackend Backend{platform::BackendKind::Headless};
    simulator::InProcessPedal Plugged;
    QuietManager Manager;
    BriskoProcess Process;

    World() {
        Process.CreateParameters();
        for (std::uint32_t i = FirstDeviceParameter; i <= LastLayerParameter; ++i)
            Manager.AddChild(new CControl(i, {0, 0, 4, 4}, -200, 200, 0, nullptr, 0));
        Process.Root = &Manager;
        Process.Link().Open(
            PedalIdText(platform::PedalVendorId(), platform::PedalProductId()).c_str());
        Process.FollowPedal().SetConnected(true);
        Process.FollowPedal().ResetSetlists(13, 20);
        Process.FollowPedal().SetFactoryPresetCount(
            static_cast<std::uint8_t>(simulator::FactoryPresetCountDefault()));
        Plugged.Pedal().SetLogging(false);
    }
};

World& TheWorld() {
    static World* world = new World; // lives to the end of the process, as the fuzzer does
    return *world;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    World& world = TheWorld();
    BriskoProcess& process = world.Process;
    for (std::uint32_t i = FirstDeviceParameter; i <= LastLayerParameter; ++i)
        process.Controls().GetControlForParam(i)->SetValue(0, {});

    PresetFileReader file({data, size});
    PresetFileHeader header;
    if (!ReadFileHeader(file, header) || header.Magic != presetfile::FileMagic ||
        header.Version != presetfile::FormatVersion)
        return 0;
    bool newer = false;
    if (header.IsKind(presetfile::PresetKind)) {
        ReadPreset(process, file);
    } else if (header.IsKind(presetfile::BackupKind)) {
        // The check of the whole file, as a restore makes it first.
        PresetFileReader whole({data, size});
        whole.Seek(presetfile::FileHeaderSize);
        BackupContents backup;
        if (ParseBackup(whole, newer, backup)) {
            Check(backup.Presets.size() == presetfile::UserPresets);
            for (const PresetBlock& block : backup.Presets)
                if (block.NameRead) {
                    CheckText(block.Identity.Tag, sizeof block.Identity.Tag);
                    CheckText(block.Identity.Name, sizeof block.Identity.Name);
                }
        }
        Check(whole.Position() <= size);
        PresetChunkHeader chunk;
        if (FindChunk(file, presetfile::Tag("cust"), chunk) && chunk.Version == 1)
            ApplyMappedRecords(process, file, chunk, CustRecordToParam, false);
        if (FindChunk(file, presetfile::Tag("setl"), chunk) && chunk.Version == 1)
            ApplySetlistRecords(process, file, chunk);
        for (int i = 0; i < 100; ++i) {
            const std::size_t before = file.Position();
            const PresetReadResult read = ReadPreset(process, file, ApplyMode::Forced);
            Check(file.Position() <= size);
            if (read.NameRead) {
                CheckText(read.Identity.Tag, sizeof read.Identity.Tag);
                CheckText(read.Identity.Name, sizeof read.Identity.Name);
            }
            if (!read.Ok)
                break;
            Check(file.Position() > before);
        }
    }
    Check(file.Position() <= size);
    for (std::uint32_t i = FirstDeviceParameter; i <= LastLayerParameter; ++i) {
        const int value = process.Controls().GetControlForParam(i)->Value;
        Check(value >= -200 && value <= 200);
    }
    // Whatever the file said, only addresses the pedal has were written.
    if (!world.Plugged.Pedal().ProtocolErrors().empty())
        std::fprintf(stderr, "%s\n", world.Plugged.Pedal().ProtocolErrors().front().c_str());
    Check(world.Plugged.Pedal().ProtocolErrors().empty());
    return 0;
}
