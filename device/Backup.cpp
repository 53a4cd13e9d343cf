#include "device/Backup.h"

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "device/BriskoProcess.h"
#include "device/DeviceClock.h"
#include "device/DevicePage.h"
#include "model/ParameterIndex.h"
#include "device/PresetFile.h"
#include "framework/CCPageManager.h"
#include "framework/CCPlatform.h"
#include "framework/controls/CControl.h"
#include "model/PARAMETER_MANAGER.h"
#include "platform/AtomicFile.h"

namespace {

constexpr const char* BackupTypes[] = {"brisko_all"};
constexpr const char* PresetTypes[] = {"brisko"};
constexpr const char* LoadTypes[] = {"brisko", "brisko_all"};
constexpr std::uint32_t FirstUserPreset = 100;
constexpr std::uint32_t SelectTimeoutMs = 1000;
constexpr std::uint32_t StatusPollMs = 5;
constexpr std::uint32_t DiscardSettleMs = 20;
// No file of either kind comes near this; anything larger is not one of ours.
constexpr std::uintmax_t LargestFile = 16u << 20;

// The folder the file dialogs start in, remembered from the last file chosen.
std::string& DialogFolder() {
    static std::string folder;
    return folder;
}

platform::WindowId DialogOwner(BriskoProcess& process) {
    CCPageManager* editor = process.GetEditor();
    return editor ? editor->GetPlatformWindow() : platform::NoWindow;
}

// The progress dialog for the length of a backup or restore.
class ProgressScope {
public:
    explicit ProgressScope(BriskoProcess& process) : Process(process), Editor(process.GetEditor()) {
        if (Editor && process.Page)
            Panel = process.Page->CreateProgressDialog();
        if (Panel)
            Editor->SetModal(Panel);
        Set(0);
    }
    ~ProgressScope() { Close(); }
    ProgressScope(const ProgressScope&) = delete;
    ProgressScope& operator=(const ProgressScope&) = delete;

    void Set(std::int32_t value) {
        if (Panel)
            if (CControl* bar = Process.GetControlForParam(Param::ProgressBar))
                bar->SetValue(value, true, true, false);
        // Nothing else paints while the operation holds the window thread.
        if (Editor)
            Editor->FlushDeferredRedraw();
    }
    void Close() {
        if (Panel && Editor)
            Editor->SetModal(nullptr);
        Panel = nullptr;
    }

private:
    BriskoProcess& Process;
    CCPageManager* Editor;
    CCPageObject* Panel = nullptr;
};

// What the backup and the restore put back when they end.
struct RememberedState {
    std::uint32_t Preset = 0;
    bool Mode = false;
};

RememberedState Remember(BriskoProcess& process) {
    RememberedState state;
    if (PARAMETER_MANAGER* manager = process.GetParameterManager()) {
        const float preset = manager->GetValue(static_cast<std::int32_t>(Param::CurrentPreset));
        state.Preset = preset > 0.0f ? static_cast<std::uint8_t>(static_cast<std::uint32_t>(preset)) : 0;
        state.Mode = manager->GetIntValue(static_cast<std::int32_t>(Param::ModeFlag)) > 0;
    }
    return state;
}

// Back on the preset and mode of the start, with the screen showing what the pedal now holds.
void PutBack(BriskoProcess& process, const RememberedState& state) {
    process.SelectPresetOnDevice(state.Preset);
    process.SetMode(state.Mode);
    process.SyncFromDevice(false);
}

// Selects a user preset for the backup and waits until the pedal has it: false when a status
// read fails or the selection is not done within a second.
bool SelectForBackup(BriskoProcess& process, std::uint32_t preset) {
    DeviceClock& clock = GetDeviceClock();
    process.SelectPresetOnDevice(preset);
    const std::uint32_t start = clock.NowMs();
    for (;;) {
        clock.SleepMs(StatusPollMs);
        DeviceStatusReport status;
        if (!process.ReadStatus(status))
            return false;
        if (status.Failed()) {
            process.DiscardEdits();
            clock.SleepMs(StatusPollMs);
            process.SelectPresetOnDevice(preset);
        }
        const bool timedOut = clock.NowMs() - start > SelectTimeoutMs;
        if (timedOut)
            return false;
        if (status.Done())
            return true;
    }
}

bool SaveBytes(const std::string& path, const PresetFileBytes& bytes) {
    platform::AtomicFile file;
    return file.Open(path) && file.Write(bytes.data(), bytes.size()) && file.Commit();
}

// The file's own name, without folder and extension, as a preset name of at most 20 characters.
void NameFromPath(const std::string& path, char* name, std::size_t size) {
    std::string stem = path.substr(path.find_last_of('/') == std::string::npos
                                       ? 0
                                       : path.find_last_of('/') + 1);
    if (const std::size_t dot = stem.find_last_of('.'); dot != std::string::npos && dot > 0)
        stem.resize(dot);
    std::memset(name, 0, size);
    for (std::size_t i = 0; i < stem.size() && i < wire::PresetNameLength && i + 1 < size; ++i) {
        const auto byte = static_cast<unsigned char>(stem[i]);
        name[i] = byte < 0x20 || byte > 0x7E ? ' ' : static_cast<char>(byte);
    }
}

bool ReadWholeFile(const std::string& path, std::vector<std::uint8_t>& bytes, bool& tooLarge) {
    tooLarge = false;
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return false;
    in.seekg(0, std::ios::end);
    const std::streamoff size = in.tellg();
    if (size < 0)
        return false;
    if (static_cast<std::uintmax_t>(size) > LargestFile) {
        tooLarge = true;
        return true;
    }
    in.seekg(0, std::ios::beg);
    bytes.resize(static_cast<std::size_t>(size));
    return static_cast<bool>(in.read(reinterpret_cast<char*>(bytes.data()), size));
}

} // namespace

void SanitizeFileName(char* text) {
    for (char* p = text; *p; ++p) {
        const auto byte = static_cast<unsigned char>(*p);
        if (byte < 0x20 || byte >= 0x80)
            *p = ' ';
        else if (std::strchr("*/:<>?\\|", *p))
            *p = '-';
    }
}

void SaveAllBackup(BriskoProcess& process) {
    CCPlatform& ui = process.GetPlatform();
    // The backup selects every user preset in turn, which loses the edit buffer's changes:
    // the user is asked first, as a preset selection asks.
    if (process.Edited && !process.ConfirmDiscardEdits())
        return;
    std::string path = "Brisko Backup";
    if (!SaveFileDialog(DialogOwner(process), "Save All (backup)", BackupTypes, BackupTypes, 1,
                        &DialogFolder(), path, true))
        return;
    // The folder must take the file before the pedal is walked through; the file gets its name
    // only once it is whole, so a stopped backup leaves whatever was there before.
    platform::AtomicFile out;
    if (!out.Open(path)) {
        ui.Error(backuptext::NotSaved);
        return;
    }
    ui.Info(backuptext::BackupInfo);

    unsigned written = 0;
    PresetFileBytes bytes;
    {
        ProgressScope progress(process);
        WriteFileHeader(presetfile::BackupKind, bytes);
        PresetChunk chunk;
        BuildMappedChunk(process, chunk, Param::PresetMidiOutChannel, Param::PresetRangeHigh,
                         PretParamToRecord, presetfile::Tag("pret"));
        WriteChunk(chunk, bytes);
        BuildMappedChunk(process, chunk, Param::GlobalParam0, Param::FootswitchBController,
                         CustParamToRecord, presetfile::Tag("cust"));
        WriteChunk(chunk, bytes);
        BuildSetlistChunk(process, chunk);
        WriteChunk(chunk, bytes);

        const RememberedState state = Remember(process);
        process.SetMode(false);
        process.BackupRunning = 1;
        for (std::uint32_t i = 0; i < presetfile::UserPresets; ++i) {
            if (!SelectForBackup(process, FirstUserPreset + i))
                break;
            process.SyncFromDevice(false);
            // A preset just selected carries no edits: whether the block is worth restoring is
            // whether its slot holds a preset, not the edited flag from before the backup.
            PresetIdentity identity;
            process.ReadPresetTag(static_cast<std::uint8_t>(i), true, identity.Tag);
            process.ReadPresetName(static_cast<std::uint8_t>(i), true, identity.Name);
            identity.InUse = process.IsUserSlotUsed(static_cast<std::uint8_t>(i));
            WritePresetBlock(process, identity, bytes);
            ++written;
            progress.Set(static_cast<std::int32_t>(i + 1));
        }
        process.BackupRunning = 0;
        progress.Close();
        PutBack(process, state);
    }

    if (written < presetfile::UserPresets) {
        char text[sizeof backuptext::BackupStopped + 16];
        std::snprintf(text, sizeof text, backuptext::BackupStopped, written);
        ui.Error(text);
        return;
    }
    if (!out.Write(bytes.data(), bytes.size()) || !out.Commit())
        ui.Error(backuptext::NotSaved);
}

void ExportPreset(BriskoProcess& process) {
    const PresetIdentity identity = ReadCurrentPresetIdentity(process);
    std::vector<char> name(identity.Name, identity.Name + sizeof identity.Name);
    if (name[0] == '\0') {
        static constexpr char Fallback[] = "Brisko preset";
        name.assign(Fallback, Fallback + sizeof Fallback);
    }
    SanitizeFileName(name.data());
    std::string path = name.data();
    if (!SaveFileDialog(DialogOwner(process), "Export Preset", PresetTypes, PresetTypes, 1,
                        &DialogFolder(), path, true))
        return;
    PresetFileBytes bytes;
    WriteFileHeader(presetfile::PresetKind, bytes);
    WritePreset(process, bytes);
    if (!SaveBytes(path, bytes))
        process.GetPlatform().Error(backuptext::NotSaved);
}

void LoadFileDialog(BriskoProcess& process) {
    std::string path;
    if (!OpenFileDialog(DialogOwner(process), "Load File", LoadTypes, LoadTypes, 2,
                        &DialogFolder(), path, true))
        return;
    LoadFile(process, path);
}

void LoadFile(BriskoProcess& process, const std::string& path) {
    CCPlatform& ui = process.GetPlatform();
    std::vector<std::uint8_t> bytes;
    bool tooLarge = false;
    if (!ReadWholeFile(path, bytes, tooLarge))
        return;
    PresetFileReader file(bytes);
    PresetFileHeader header;
    if (tooLarge || !ReadFileHeader(file, header)) {
        ui.Error(backuptext::NotValid);
        return;
    }
    if (header.Magic != presetfile::FileMagic)
        return;
    if (header.Version > presetfile::FormatVersion) {
        ui.Error(backuptext::Newer);
        return;
    }
    if (header.Version == 0)
        return;

    bool newer = false;
    bool deviceError = false;
    bool result = false;
    if (header.IsKind(presetfile::PresetKind)) {
        char name[21] = {};
        result = ReadPreset(process, file, newer, process.PresetTag, nullptr, name);
        if (result)
            NameFromPath(path, process.PresetName, sizeof process.PresetName);
    } else if (header.IsKind(presetfile::BackupKind)) {
        if (!ui.AskYesNo(backuptext::RestoreQuestion) || !ui.AskYesNo(backuptext::RestoreWarning))
            return;
        result = RestoreBackup(process, file, deviceError, newer);
    } else {
        return;
    }
    if (newer)
        ui.Error(backuptext::Newer);
    if (deviceError)
        ui.Error(backuptext::DeviceError);
    if (!result)
        ui.Error(backuptext::NotValid);
}

bool RestoreBackup(BriskoProcess& process, PresetFileReader& file, bool& deviceError,
                   bool& newer) {
    ProgressScope progress(process);
    const RememberedState state = Remember(process);
    const std::uint32_t failuresBefore = process.ParameterWriteFailures;
    if (process.Connected) {
        std::uint8_t address[4] = {};
        std::uint8_t data[wire::PacketSize] = {};
        SendDeviceCommandWithRetry(process.Device, wire::CategoryPreset,
                                   wire::DeviceCommand::SetMode, address, wire::DirectionWrite,
                                   data);
    }

    // Every value is sent, whatever the control showed: after a slot that was emptied the
    // pedal's edit buffer holds that slot's old preset, not what the controls show, and only
    // a full write makes the next stored preset equal to its block.
    PresetChunkHeader header;
    if (FindChunk(file, presetfile::Tag("cust"), header)) {
        if (header.Version == presetfile::ChunkVersion)
            ApplyMappedRecords(process, file, header, CustRecordToParam, false, ApplyMode::Forced);
        else {
            newer = true;
            SkipChunkBody(file, header);
        }
    }
    if (FindChunk(file, presetfile::Tag("setl"), header)) {
        if (header.Version == presetfile::ChunkVersion) {
            if (!ApplySetlistRecords(process, file, header))
                deviceError = true;
            process.ReadSetlistsFromDevice();
            process.ShowSetlist();
        } else {
            newer = true;
            SkipChunkBody(file, header);
        }
    }
    process.GetCurrentPreset();

    bool result = true;
    for (std::uint32_t i = 0; i < presetfile::UserPresets && result; ++i) {
        const auto slot = static_cast<std::uint8_t>(i);
        char tag[4] = {};
        char name[21] = {};
        bool inUse = false;
        bool nameRead = false;
        result = ReadPreset(process, file, newer, tag, &inUse, name, ApplyMode::Forced, &nameRead);
        // A block that could not be read, or one whose "name" chunk was not understood, says
        // nothing sure about its slot: the pedal's preset there stays as it is.
        if (result && nameRead) {
            if (inUse) {
                if (!process.StorePreset(slot, tag, name))
                    deviceError = true;
            } else {
                process.DiscardEdits();
                GetDeviceClock().SleepMs(DiscardSettleMs);
                process.SelectPresetOnDevice(FirstUserPreset + i);
            }
            if (!process.WaitDeviceDone())
                deviceError = true;
            if (!inUse && process.IsUserSlotUsed(slot)) {
                process.DeleteUserPreset(slot);
                if (!process.WaitDeviceDone())
                    deviceError = true;
            }
            process.GetCurrentPreset();
        }
        progress.Set(static_cast<std::int32_t>(i + 1));
    }
    if (process.ParameterWriteFailures != failuresBefore)
        deviceError = true;

    progress.Close();
    process.PresetListDirty = 1;
    PutBack(process, state);
    return result;
}
