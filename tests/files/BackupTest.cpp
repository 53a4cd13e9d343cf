#include <gtest/gtest.h>

#include <fcntl.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "device/Backup.h"
#include "device/DeviceAddressTable.h"
#include "model/ParameterIndex.h"
#include "device/PresetFile.h"
#include "model/SettingValues.h"
#include "platform/EventLoop.h"
#include "tests/device/OpsFixture.h"
#include "tests/support/FaultTableStride.h"
#include "tests/files/BackupFixture.h"
#include "tests/files/FilesFixture.h"
#include "tests/files/HookedEndpoint.h"

using namespace devicetest;
using filestest::FileBytes;
using filestest::SameContent;
namespace headless = platform::headless;

namespace {

// A user preset's block, and the global settings' chunk of a backup.
constexpr std::size_t Block = presetfile::PresetBlockSize;
constexpr std::size_t CustChunk = presetfile::RecordChunkSize(presetfile::Tag("cust"));
// The preset settings' chunk: the first of a backup, the last of a block.
constexpr std::size_t PretChunk = presetfile::RecordChunkSize(presetfile::Tag("pret"));
constexpr std::size_t UserSlots = presetfile::UserPresets;
// The chunk headers of a block: its own, the name chunk's and those of its record chunks; and
// the chunks of a backup before its blocks (the preset settings, the global settings, the
// setlists).
constexpr std::size_t BlockHeaders = 2 + std::size(presetfile::BlockChunks);
constexpr std::size_t LeadingChunks = 3;
// Where a block's name chunk keeps the tag, the name and whether the slot holds a preset.
constexpr std::size_t TagAt = 2 * presetfile::ChunkHeaderSize;
constexpr std::size_t NameAt = TagAt + sizeof(PresetIdentity::Tag);
constexpr std::size_t InUseAt = NameAt + sizeof(PresetIdentity::Name);

// The setlists' chunk of a backup of this pedal: the two counts, then a preset and a program
// record for each slot of each setlist.
std::size_t SetlChunk(const simulator::PedalConfig& pedal) {
    return presetfile::ChunkHeaderSize +
           presetfile::RecordSize *
               (2 + 2 * static_cast<std::size_t>(pedal.SetlistCount * pedal.SlotsPerSetlist));
}
// Where a backup of this pedal has its first block.
std::size_t FirstBlockAt(const simulator::PedalConfig& pedal) {
    return presetfile::FileHeaderSize + PretChunk + CustChunk + SetlChunk(pedal);
}

void PutFile(const std::string& path, const std::vector<std::uint8_t>& bytes) {
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// The calling thread in a mount namespace of its own, where a test may mount small file
// systems that nothing outside sees; left again at the end of the scope. Only root gets one.
class PrivateMounts {
public:
    PrivateMounts() {
        Original = open("/proc/thread-self/ns/mnt", O_RDONLY | O_CLOEXEC);
        if (Original < 0 || unshare(CLONE_NEWNS) != 0)
            return;
        Entered = true;
        Usable = mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0;
    }
    ~PrivateMounts() {
        for (auto it = Mounted.rbegin(); it != Mounted.rend(); ++it)
            umount2(it->c_str(), MNT_DETACH);
        if (Entered)
            setns(Original, CLONE_NEWNS);
        if (Original >= 0)
            close(Original);
    }
    PrivateMounts(const PrivateMounts&) = delete;
    PrivateMounts& operator=(const PrivateMounts&) = delete;

    bool Ready() const { return Usable; }
    bool Tmpfs(const std::string& at, const char* options, unsigned long flags = 0) {
        if (!Usable || mount("brisko-test", at.c_str(), "tmpfs", flags, options) != 0)
            return false;
        Mounted.push_back(at);
        return true;
    }

private:
    int Original = -1;
    bool Entered = false;
    bool Usable = false;
    std::vector<std::string> Mounted;
};

// Fills the file system that holds the folder until it takes no byte more.
void Fill(const std::string& folder) {
    const int fd = open((folder + "/filler").c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
    ASSERT_GE(fd, 0);
    const std::vector<char> block(4096, 'f');
    while (write(fd, block.data(), block.size()) > 0) {
    }
    while (write(fd, block.data(), 1) > 0) {
    }
    EXPECT_EQ(errno, ENOSPC);
    close(fd);
}

std::vector<std::string> Listing(const std::string& folder) {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

// The main page over an in-process pedal, connected, with a folder for the files.
class BackupTest : public filestest::BackupFixture {
protected:
    void SetUp() override {
        BackupFixture::SetUp();
        Connect();
    }

    std::string Path(const std::string& name) { return Folder + "/" + name; }
    // The pedal on a preset with its mode flag set, and the screen showing both.
    void PutOn(int preset, bool mode) {
        ASSERT_TRUE(Pedal().SelectPresetOnPedal(preset));
        Pedal().SetModeOnPedal(mode);
        Process.SyncFromDevice(false);
        Process.PollDevice();
        ASSERT_EQ(Model(Param::CurrentPreset), static_cast<float>(preset));
        ASSERT_EQ(Model(Param::ModeFlag) > 0, mode);
    }
    // Unplugged (when it is not already) and plugged in again, each followed by the search the
    // main window makes on the system's notice.
    void Replug() {
        Plugged->Unplug();
        Process.OnDeviceConnected(Process.ScanForDevices());
        Plugged->Plug();
        Process.OnDeviceConnected(Process.ScanForDevices());
        ASSERT_TRUE(Process.Pedal().IsConnected());
    }
    // Set by a test: the next write of the gate's amount fails in all its attempts.
    std::function<void()> FailGateWrite;
    unsigned CountIn(const std::string& text, const char* format) {
        unsigned count = 1000;
        const std::string prefix(format, std::strchr(format, '%'));
        EXPECT_EQ(text.rfind(prefix, 0), 0u) << text;
        std::sscanf(text.c_str(), format, &count);
        EXPECT_EQ(text, [&] {
            char expected[256];
            std::snprintf(expected, sizeof expected, format, count);
            return std::string(expected);
        }());
        return count;
    }
};

} // namespace

TEST_F(BackupTest, BackupHoldsEveryUserPresetAndPutsThePedalBack) {
    const int before = Pedal().CurrentPreset();
    SaveBackup();

    const std::vector<std::uint8_t> bytes = FileBytes(Path("all.brisko_all"));
    const std::size_t first = FirstBlockAt(Config());
    ASSERT_EQ(bytes.size(), first + UserSlots * Block);
    EXPECT_EQ(std::memcmp(bytes.data(), "KESTRO-BRISKO-al", 16), 0);
    // The blocks in slot order, in use exactly where the pedal holds a preset.
    for (std::size_t i = 0; i < UserSlots; ++i) {
        const std::size_t block = first + Block * i;
        ASSERT_EQ(std::memcmp(bytes.data() + block, "pret", 4), 0) << i;
        EXPECT_EQ(bytes[block + InUseAt] != 0, Pedal().UserPreset(static_cast<int>(i)).Used) << i;
    }
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(bytes.data() + first + NameAt)),
              Pedal().UserPreset(0).Name);
    EXPECT_EQ(Pedal().CurrentPreset(), before);
    EXPECT_EQ(Process.Pedal().CurrentPresetNumber(), static_cast<std::uint32_t>(before));
    EXPECT_EQ(BoxTexts(), std::vector<std::string>{backuptext::BackupInfo});
    EXPECT_FALSE(Process.IsBackupRunning());
    const auto dialogs = headless::FileDialogCalls();
    ASSERT_EQ(dialogs.size(), 1u);
    EXPECT_EQ(dialogs[0].Title, "Save All (backup)");
    EXPECT_EQ(dialogs[0].OfferedName, "Brisko Backup");
}

// A save that fails, at the start or at the end, names the file and the system's reason, and
// leaves the folder as it was. As root the folders are small file systems of their own; a
// user's folder is made read-only by its mode, and a file size limit stands in for a full disk.
TEST_F(BackupTest, AFailedSaveNamesTheFileAndTheReasonAndLeavesTheFolderAsItWas) {
    PrivateMounts mounts;
    const std::string readOnly = Path("read-only"), full = Path("full");
    std::filesystem::create_directories(readOnly);
    std::filesystem::create_directories(full);
    int readOnlyError = EACCES, fullError = EFBIG;
    if (mounts.Ready()) {
        ASSERT_TRUE(mounts.Tmpfs(readOnly, "size=64k", MS_RDONLY));
        ASSERT_TRUE(mounts.Tmpfs(full, "size=64k"));
        readOnlyError = EROFS;
        fullError = ENOSPC;
    } else {
        ASSERT_NE(geteuid(), 0u);
        ASSERT_EQ(chmod(readOnly.c_str(), 0555), 0);
    }
    PutFile(full + "/old.brisko", {'o', 'l', 'd'});
    if (mounts.Ready())
        Fill(full);
    // A link that leads into a folder that is not there: the file it names cannot be made.
    std::filesystem::create_symlink(Folder + "/gone/preset.brisko", Path("linked.brisko"));

    struct Case {
        const char* Name;
        bool Backup;
        std::string Folder;
        const char* Chosen;
        const char* Written;
        int Error;
    };
    const Case cases[] = {
        {"read-only folder", false, readOnly, "Tone", "Tone.brisko", readOnlyError},
        {"read-only folder, backup", true, readOnly, "all", "all.brisko_all", readOnlyError},
        {"full disk, the old file kept", false, full, "old", "old.brisko", fullError},
        {"full disk, backup", true, full, "all", "all.brisko_all", fullError},
        {"a link into a missing folder", false, Folder, "linked", "linked.brisko", ENOENT},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        const std::string written = c.Folder + "/" + c.Written;
        const auto contents = [&written] {
            return std::filesystem::is_regular_file(written) ? FileBytes(written)
                                                             : std::vector<std::uint8_t>{};
        };
        const std::vector<std::string> before = Listing(c.Folder);
        const std::vector<std::uint8_t> old = contents();
        headless::ResetModalScript();
        headless::ScriptFileDialog({c.Chosen, 0, true, c.Folder});
        // Yes to replacing what is there, OK to the backup's notice.
        if (std::filesystem::exists(written))
            headless::ScriptMessageBox(platform::BoxAnswer::Yes);
        headless::ScriptMessageBox(platform::BoxAnswer::Ok);
        const bool limited = c.Error == EFBIG;
        struct rlimit unlimited {};
        getrlimit(RLIMIT_FSIZE, &unlimited);
        const auto handler = std::signal(SIGXFSZ, SIG_IGN);
        if (limited) {
            struct rlimit tiny = unlimited;
            tiny.rlim_cur = 8;
            ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &tiny), 0);
        }
        if (c.Backup)
            SaveAllBackup(Process);
        else
            ExportPreset(Process);
        setrlimit(RLIMIT_FSIZE, &unlimited);
        std::signal(SIGXFSZ, handler);

        const std::string expected = "The file \"" + written + "\" could not be saved: " +
                                     std::strerror(c.Error) + ". Nothing was written to it.";
        ASSERT_FALSE(BoxTexts().empty());
        EXPECT_EQ(BoxTexts().back(), expected);
        EXPECT_EQ(Listing(c.Folder), before);
        EXPECT_EQ(contents(), old);
    }
}

TEST_F(BackupTest, BackupWithUnsavedEditsAsksFirst) {
    ASSERT_TRUE(Pedal().SetValueOnPedal(wire::DeviceCommand::ModuleParameter, 0, 0, 0, 0, 5));
    Process.FollowPedal().SetEdited(true);
    headless::ScriptMessageBox(platform::BoxAnswer::No);
    SaveAllBackup(Process);
    // The question speaks of the backup, not of a preset being selected.
    EXPECT_EQ(BoxTexts(), std::vector<std::string>{
                              "The current preset has been edited. The backup reads every user "
                              "preset from the Brisko, which discards these changes.\n\nDo you "
                              "want to discard changes and make the backup?"});
    EXPECT_TRUE(headless::FileDialogCalls().empty());
    EXPECT_FALSE(std::filesystem::exists(Path("all.brisko_all")));
    EXPECT_TRUE(Pedal().Edited());

    // Yes: even when the discard does not reach the pedal and the edited flag stays, the
    // blocks are in use only where a slot holds a preset.
    headless::ScriptMessageBox(platform::BoxAnswer::Yes);
    Pedal().FailOutputReports(3);
    SaveBackup();
    EXPECT_TRUE(Process.Pedal().IsEdited());
    const std::vector<std::uint8_t> bytes = FileBytes(Path("all.brisko_all"));
    ASSERT_FALSE(bytes.empty());
    EXPECT_EQ(bytes[FirstBlockAt(Config()) + Block * 50 + InUseAt], 0);
}

TEST_F(BackupTest, PedalLostMidBackupSavesNothingSaysHowFarAndIsPutBackOnItsReturn) {
    PutOn(5, true);
    PutFile(Path("all.brisko_all"), {'o', 'l', 'd'});
    // The pedal goes away in the middle of the backup; the user had agreed to replace the file.
    // The three used presets cost about 170 reports each, every other slot two.
    Pedal().DisconnectAfterReports(600);
    headless::ScriptMessageBox(platform::BoxAnswer::Yes);
    SaveBackup();
    EXPECT_EQ(FileBytes(Path("all.brisko_all")), (std::vector<std::uint8_t>{'o', 'l', 'd'}));
    const std::vector<std::string> texts = BoxTexts();
    ASSERT_EQ(texts.size(), 3u);
    EXPECT_EQ(texts[1], backuptext::BackupInfo);
    const unsigned presets = CountIn(texts[2], backuptext::BackupLost);
    EXPECT_GT(presets, 10u);
    EXPECT_LT(presets, 100u);
    // Nothing half-written beside it either.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(Folder),
                            std::filesystem::directory_iterator()),
              1);
    // The screen knows the pedal is gone.
    EXPECT_FALSE(Process.Pedal().IsConnected());

    // Back on the preset and mode of before the backup, once it is plugged in again.
    ASSERT_NE(Pedal().CurrentPreset(), 5);
    Plugged->Plug();
    Process.OnDeviceConnected(Process.ScanForDevices());
    EXPECT_EQ(Pedal().CurrentPreset(), 5);
    EXPECT_TRUE(Pedal().Mode());
    EXPECT_EQ(Model(Param::CurrentPreset), 5.0f);
    // Only once: a later return leaves the pedal where the user put it.
    ASSERT_TRUE(Pedal().SelectPresetOnPedal(7));
    Replug();
    EXPECT_EQ(Pedal().CurrentPreset(), 7);
}

// The pedal goes away on the very last reply of the last block: that block is not the pedal's,
// so the count told is one short of the user slots, and the file is neither written nor left half-written. Where that
// reply falls is measured on a first, whole backup: the report before the put-back's select.
TEST_F(BackupTest, PedalLostOnTheLastBlocksLastReplyTellsTheCountAndSavesNothing) {
    PutOn(5, true);
    Pedal().ClearLog();
    const std::uint64_t first = Pedal().ReportCount();
    SaveBackup("whole");
    const std::uint64_t whole = Pedal().ReportCount() - first;
    const std::vector<simulator::LoggedReport> log = Pedal().Log();
    std::size_t putBack = log.size();
    for (std::size_t i = 0; i + 1 < log.size(); ++i) {
        const std::uint8_t* packet = log[i].Bytes.data() + 1;
        if (log[i].FromHost && IsCommandPacket(packet) &&
            packet[wire::DirectionOffset] == wire::DirectionWrite &&
            packet[wire::CategoryOffset] == wire::CategoryPreset &&
            packet[wire::CommandOffset] == wire::DeviceCommand::CurrentPreset &&
            log[i + 1].Bytes[1] == 5)
            putBack = i;
    }
    ASSERT_LT(putBack, log.size()) << "no put-back onto preset 5 in the backup's last reports";
    const auto lastReply = static_cast<int>(whole - (log.size() - putBack));
    ASSERT_FALSE(log[putBack - 1].FromHost);
    ASSERT_EQ(BoxTexts().size(), 1u) << BoxTexts().back();

    PutOn(5, true);
    headless::ResetModalScript();
    Pedal().DisconnectAfterReports(lastReply);
    SaveBackup();
    const std::vector<std::string> texts = BoxTexts();
    ASSERT_EQ(texts.size(), 2u);
    EXPECT_EQ(CountIn(texts[1], backuptext::BackupLost), UserSlots - 1);
    EXPECT_EQ(Listing(Folder), std::vector<std::string>{"whole.brisko_all"});
    EXPECT_FALSE(Process.Pedal().IsConnected());
    Plugged->Plug();
    Process.OnDeviceConnected(Process.ScanForDevices());
    EXPECT_EQ(Pedal().CurrentPreset(), 5);
    EXPECT_TRUE(Pedal().Mode());
    // Lost one report later, on the put-back itself: every block was read, so the file is
    // saved, and the pedal still gets its preset and mode back when it returns.
    PutOn(5, true);
    headless::ResetModalScript();
    Pedal().DisconnectAfterReports(lastReply + 1);
    SaveBackup("read");
    EXPECT_EQ(BoxTexts().size(), 1u) << BoxTexts().back();
    EXPECT_EQ(Listing(Folder), (std::vector<std::string>{"read.brisko_all", "whole.brisko_all"}));
    for (int i = 0; i < 3; ++i)
        Process.PollDevice();
    Plugged->Plug();
    Process.OnDeviceConnected(Process.ScanForDevices());
    EXPECT_EQ(Pedal().CurrentPreset(), 5);
    EXPECT_TRUE(Pedal().Mode());
}

// A pedal lost in the middle of a backup gets its preset and mode back when it returns, and
// only it: another pedal plugged in under the same name in between, with another device id,
// keeps the preset and mode it has.
TEST_F(BackupTest, ThePutBackOfALostPedalDoesNotReachAnotherPedalPluggedInInstead) {
    PutOn(5, true);
    Pedal().DisconnectAfterReports(400);
    SaveBackup();
    ASSERT_FALSE(Process.Pedal().IsConnected());
    std::unique_ptr<simulator::InProcessPedal> lost = std::move(Plugged);

    simulator::PedalConfig other = Config();
    other.DeviceId[11] ^= 0xFF;
    Plugged = std::make_unique<simulator::InProcessPedal>(other, lost->Path());
    ASSERT_TRUE(Pedal().SelectPresetOnPedal(9));
    Pedal().SetModeOnPedal(false);
    Process.OnDeviceConnected(Process.ScanForDevices());
    ASSERT_TRUE(Process.Pedal().IsConnected());
    for (int i = 0; i < 3; ++i)
        Process.PollDevice();
    EXPECT_EQ(Pedal().CurrentPreset(), 9);
    EXPECT_FALSE(Pedal().Mode());

    // The lost pedal back under its name: the put-back was kept for it.
    Plugged->Unplug();
    Process.OnDeviceConnected(Process.ScanForDevices());
    Plugged.reset();
    Plugged = std::move(lost);
    Plugged->Plug();
    Process.OnDeviceConnected(Process.ScanForDevices());
    ASSERT_TRUE(Process.Pedal().IsConnected());
    EXPECT_EQ(Pedal().CurrentPreset(), 5);
    EXPECT_TRUE(Pedal().Mode());
}

TEST_F(BackupTest, RestoreMakesEveryStoredSlotEqualItsBlock) {
    StoreChanged(10, 17, "Ten");
    const std::vector<simulator::Preset> backedUp = UserPresets();
    SaveBackup();

    // The pedal moves on: a slot empty in the backup now holds a preset, one that held a preset
    // is empty, another holds a different one.
    StoreChanged(20, -30, "Twenty");
    // Right before a slot in use: emptying it leaves its preset in the pedal's edit buffer,
    // under the next block's values.
    ASSERT_TRUE(Pedal().SelectPresetOnPedal(7));
    StoreChanged(9, -5, "Nine");
    Process.DeleteUserPreset(1);
    ASSERT_TRUE(Process.WaitDeviceDone());
    StoreChanged(0, 44, "Zero");
    Pedal().ClearLog();
    headless::ResetModalScript();

    Load(Path("all.brisko_all"));
    EXPECT_EQ(BoxTexts().size(), 2u) << BoxTexts().back();
    const std::vector<simulator::Preset> restored = UserPresets();
    for (std::size_t i = 0; i < UserSlots; ++i)
        EXPECT_TRUE(SameContent(restored[i], backedUp[i])) << "slot " << i;
    // The screen shows the preset the pedal is on, not the last block applied.
    EXPECT_EQ(Process.Pedal().CurrentPresetNumber(),
              static_cast<std::uint32_t>(Pedal().CurrentPreset()));
}

// Everything of the pedal and the editor that a load could change.
struct PedalSnapshot {
    std::vector<simulator::Preset> Presets;
    std::vector<std::vector<std::uint8_t>> Setlists;
    std::vector<int> Values; // the pedal's edit buffer and global settings, per parameter
    std::vector<float> Model;
    int Current = 0;
    bool Edited = false;
    bool Mode = false;
};

// The offsets of every chunk header of a file written by the program: the leading chunks of a
// backup, then each block's outer "pret" and the chunks inside it.
std::vector<std::size_t> ChunkHeaders(const std::vector<std::uint8_t>& bytes, bool backup) {
    const auto size = [&](std::size_t at) {
        return static_cast<std::size_t>(bytes[at + 4] | bytes[at + 5] << 8 | bytes[at + 6] << 16 |
                                        bytes[at + 7] << 24);
    };
    std::vector<std::size_t> headers;
    std::size_t at = presetfile::FileHeaderSize;
    for (std::size_t leading = 0; backup && leading < LeadingChunks; ++leading) {
        headers.push_back(at);
        at += 16 + size(at);
    }
    while (at + 16 <= bytes.size()) {
        headers.push_back(at);
        const std::size_t end = at + 16 + size(at);
        for (std::size_t inner = at + 16; inner + 16 <= end; inner += 16 + size(inner))
            headers.push_back(inner);
        at = end;
    }
    return headers;
}

TEST_F(BackupTest, DamagedFilesAreRefusedWholeAndChangeNothing) {
    SaveBackup("good");
    headless::ScriptFileDialog({"good.brisko", 0, true, Folder});
    ExportPreset(Process);
    const std::vector<std::uint8_t> backup = FileBytes(Path("good.brisko_all"));
    const std::vector<std::uint8_t> preset = FileBytes(Path("good.brisko"));
    ASSERT_EQ(preset.size(), presetfile::PresetFileSize);

    // The pedal now differs from the files, and its edit buffer holds an unsaved change.
    StoreChanged(0, 12, "New zero");
    StoreChanged(50, 13, "New fifty");
    StoreChanged(99, 14, "New last");
    Process.SyncFromDevice(false);
    Control(Param::GateAmount)
        ->SetValue(Control(Param::GateAmount)->Value + 1, {.Notify = true, .Redraw = true});
    ASSERT_TRUE(Pedal().Edited());

    const auto snapshot = [this] {
        PedalSnapshot shot;
        shot.Presets = UserPresets();
        for (int s = 0; s < Config().SetlistCount; ++s) {
            const simulator::Setlist setlist = Pedal().SetlistAt(s);
            shot.Setlists.push_back(setlist.Presets);
            shot.Setlists.push_back(setlist.Programs);
        }
        for (std::uint32_t i = FirstDeviceParameter; i <= LastLayerParameter; ++i) {
            std::uint8_t layer = 0;
            const DeviceAddressRow* row = FindDeviceAddressRow(i, &layer);
            std::int16_t value = 0;
            shot.Values.push_back(
                row && Pedal().GetValue(row->Command, row->A, row->B, row->Flag, layer, value)
                    ? value
                    : -99999);
        }
        for (std::uint32_t i = Param::CurrentPreset; i <= LastLayerParameter; ++i)
            shot.Model.push_back(Model(i));
        shot.Current = Pedal().CurrentPreset();
        shot.Edited = Pedal().Edited();
        shot.Mode = Pedal().Mode();
        return shot;
    };
    const PedalSnapshot before = snapshot();

    struct Damaged {
        std::string What;
        std::vector<std::uint8_t> Bytes;
    };
    std::vector<Damaged> files;
    for (const bool isBackup : {true, false}) {
        const std::vector<std::uint8_t>& good = isBackup ? backup : preset;
        const std::string kind = isBackup ? "backup" : "preset";
        const std::vector<std::size_t> headers = ChunkHeaders(good, isBackup);
        ASSERT_EQ(headers.size(), isBackup ? LeadingChunks + UserSlots * BlockHeaders : BlockHeaders);
        const std::size_t leading = isBackup ? LeadingChunks : 0;
        for (std::size_t h = 0; h < headers.size(); ++h) {
            const std::size_t header = headers[h];
            // Every block is cut where it starts; the first, a middle and the last block are
            // also cut and overrun at each of their chunks.
            const std::size_t block = h < leading ? 0 : (h - leading) / BlockHeaders;
            const bool blockStart = h >= leading && (h - leading) % BlockHeaders == 0;
            if (h >= leading && block != 0 && block != 50 && block != UserSlots - 1) {
                if (blockStart)
                    files.push_back({kind + " cut before block " + std::to_string(block),
                                     {good.begin(), good.begin() + static_cast<long>(header)}});
                continue;
            }
            // Cut at the chunk, inside its header, and inside its body.
            for (const std::size_t cut : {header, header + 7, header + 19})
                if (cut < good.size())
                    files.push_back({kind + " cut at " + std::to_string(cut),
                                     {good.begin(), good.begin() + static_cast<long>(cut)}});
            // A body size that runs past the end of the file.
            std::vector<std::uint8_t> overrun = good;
            const auto size = static_cast<std::uint32_t>(good.size() - header - 16 + 4);
            for (int i = 0; i < 4; ++i)
                overrun[header + 4 + static_cast<std::size_t>(i)] =
                    static_cast<std::uint8_t>(size >> (8 * i));
            files.push_back({kind + " chunk at " + std::to_string(header) + " overruns", overrun});
        }
        // A block without its closing "pret" chunk (the block's size says so): the preset
        // file's only block, and the backup's block 50.
        const std::size_t block = isBackup ? headers[LeadingChunks + 50 * BlockHeaders] : headers[0];
        std::vector<std::uint8_t> unclosed = good;
        unclosed.erase(unclosed.begin() + static_cast<long>(block + Block - PretChunk),
                       unclosed.begin() + static_cast<long>(block + Block));
        const std::size_t body = Block - presetfile::ChunkHeaderSize - PretChunk;
        unclosed[block + 4] = static_cast<std::uint8_t>(body & 0xFF);
        unclosed[block + 5] = static_cast<std::uint8_t>(body >> 8);
        files.push_back({kind + " without its closing pret chunk", unclosed});
    }

    for (const Damaged& file : files) {
        SCOPED_TRACE(file.What);
        headless::ResetModalScript();
        Pedal().ClearLog();
        PutFile(Path("damaged.brisko_all"), file.Bytes);
        Load(Path("damaged.brisko_all"));
        // Refused before the questions, with nothing sent to the pedal.
        ASSERT_EQ(BoxTexts(), std::vector<std::string>{backuptext::NotValid});
        ASSERT_TRUE(Log().empty());
        const PedalSnapshot after = snapshot();
        for (std::size_t i = 0; i < UserSlots; ++i)
            ASSERT_TRUE(SameContent(after.Presets[i], before.Presets[i])) << "slot " << i;
        ASSERT_EQ(after.Setlists, before.Setlists);
        ASSERT_EQ(after.Values, before.Values);
        ASSERT_EQ(after.Model, before.Model);
        ASSERT_EQ(after.Current, before.Current);
        ASSERT_EQ(after.Edited, before.Edited);
        ASSERT_EQ(after.Mode, before.Mode);
    }

    // The good files themselves still load.
    headless::ResetModalScript();
    Load(Path("good.brisko_all"));
    EXPECT_EQ(BoxTexts().size(), 2u); // the two questions, nothing more
    EXPECT_FALSE(SameContent(Pedal().UserPreset(50), before.Presets[50]));
}

TEST_F(BackupTest, NoToEitherQuestionChangesNothing) {
    SaveBackup();
    for (bool firstYes : {false, true}) {
        headless::ResetModalScript();
        Pedal().ClearLog();
        headless::ScriptMessageBox(firstYes ? platform::BoxAnswer::Yes : platform::BoxAnswer::No);
        headless::ScriptMessageBox(platform::BoxAnswer::No);
        LoadFile(Process, Path("all.brisko_all"));
        EXPECT_EQ(BoxTexts().size(), firstYes ? 2u : 1u);
        EXPECT_EQ(CountParameterWrites(Log()), 0);
        EXPECT_TRUE(Log().empty());
    }
}

TEST_F(BackupTest, FilesThatCannotBeLoadedAreToldBeforeAnythingIsSent) {
    std::vector<std::uint8_t> text(64, 'a');
    // Beyond the largest file of ours: a photo or a video, and a file that claims to be ours.
    const std::size_t large = 17u << 20;
    std::vector<std::uint8_t> largeOther(large, 0xD8), largeOurs;
    filestest::FileHeader(largeOurs, "KESTRO-BRISKO-pr", 1);
    largeOurs.resize(large, 0);
    std::vector<std::uint8_t> version0, version2, otherKind;
    filestest::FileHeader(version0, "KESTRO-BRISKO-pr", 0);
    filestest::FileHeader(version2, "KESTRO-BRISKO-pr", 2);
    filestest::FileHeader(otherKind, "KESTRO-BRISKO-xx", 1);
    const std::string file = Path("x.brisko");
    const std::string notOurs = "The file \"" + file + "\" is not a Brisko preset or backup file.";
    const std::string missing = Path("does-not-exist.brisko");
    const std::string noSuchFile =
        "The file \"" + missing + "\" could not be opened: No such file or directory.";
    struct Case {
        const char* Name;
        std::optional<std::vector<std::uint8_t>> Bytes; // none: no file at all
        LoadSource Source;
        std::vector<std::string> Boxes;
    };
    const Case cases[] = {
        {"short",
         std::vector<std::uint8_t>{'K', 'E', 'S'},
         LoadSource::Drop,
         {backuptext::NotValid}},
        {"empty", std::vector<std::uint8_t>{}, LoadSource::Drop, {backuptext::NotValid}},
        // A dropped file that is not one of ours at all is passed over in silence.
        {"a dropped text file", text, LoadSource::Drop, {}},
        {"a chosen text file", text, LoadSource::Dialog, {notOurs}},
        {"a dropped large file", largeOther, LoadSource::Drop, {}},
        {"a chosen large file", largeOther, LoadSource::Dialog, {notOurs}},
        {"a large file with our header", largeOurs, LoadSource::Drop, {backuptext::NotValid}},
        {"version 0", version0, LoadSource::Drop, {notOurs}},
        {"version 0 chosen", version0, LoadSource::Dialog, {notOurs}},
        {"version 2", version2, LoadSource::Drop, {backuptext::Newer}},
        {"another kind", otherKind, LoadSource::Dialog, {notOurs}},
        {"a missing file dropped", std::nullopt, LoadSource::Drop, {noSuchFile}},
        {"a missing file chosen", std::nullopt, LoadSource::Dialog, {noSuchFile}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        headless::ResetModalScript();
        Pedal().ClearLog();
        PutFile(file, c.Bytes ? *c.Bytes : std::vector<std::uint8_t>{});
        LoadFile(Process, c.Bytes ? file : missing, c.Source);
        EXPECT_EQ(BoxTexts(), c.Boxes);
        EXPECT_TRUE(Log().empty());
    }
    if (geteuid() != 0) {
        headless::ResetModalScript();
        ASSERT_EQ(chmod(file.c_str(), 0), 0);
        LoadFile(Process, file, LoadSource::Dialog);
        EXPECT_EQ(BoxTexts(),
                  std::vector<std::string>{"The file \"" + file +
                                           "\" could not be opened: Permission denied."});
    }
}

TEST_F(BackupTest, OnlyRegularFilesAreRead) {
    // A pipe with no writer would hold an open for good; a device or a folder is no file.
    const std::string fifo = Path("pipe.brisko");
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    const std::string socketPath = Path("socket.brisko");
    const int listening = socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, socketPath.c_str(), sizeof address.sun_path - 1);
    ASSERT_EQ(bind(listening, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    for (const std::string& path : {fifo, socketPath, Folder, std::string("/dev/zero")}) {
        SCOPED_TRACE(path);
        for (const LoadSource source : {LoadSource::Drop, LoadSource::Dialog}) {
            headless::ResetModalScript();
            Pedal().ClearLog();
            LoadFile(Process, path, source);
            EXPECT_EQ(BoxTexts(), std::vector<std::string>{
                                      "The file \"" + path +
                                      "\" could not be loaded: it is not a regular file but a "
                                      "folder, a pipe, a device or a socket."});
            EXPECT_TRUE(Log().empty());
        }
    }
    close(listening);
    // The Load dialog does not take a pipe: it says so and asks again (here: cancelled).
    headless::ResetModalScript();
    headless::ScriptFileDialog({"pipe.brisko", 0, true, Folder});
    LoadFileDialog(Process);
    EXPECT_EQ(headless::FileDialogCalls().size(), 2u);
    const auto boxes = headless::MessageBoxCalls();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].Text, "pipe.brisko\nThis is not a file that can be opened: it is a pipe, "
                             "a device or a socket.\nChoose another file.");
}

TEST_F(BackupTest, ExportOffersASafeNameAndImportTakesTheFileName) {
    struct Case {
        const char* Stored;
        const char* Offered;
    };
    const Case cases[] = {{"AC/DC: Why?", "AC-DC- Why-"}, {"", "Brisko preset"},
                          {"a*b<c>d\\e|f", "a-b-c-d-e-f"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Stored);
        StoreChanged(40, 21, c.Stored);
        Process.SyncFromDevice(false);
        ASSERT_EQ(Process.Pedal().CurrentPresetNumber(), 140u);
        headless::ResetModalScript();
        headless::ScriptFileDialog({std::nullopt, 0, true, Folder});
        ExportPreset(Process);
        const auto dialogs = headless::FileDialogCalls();
        ASSERT_EQ(dialogs.size(), 1u);
        EXPECT_EQ(dialogs[0].Title, "Export Preset");
        EXPECT_EQ(dialogs[0].OfferedName, c.Offered);
        const std::vector<std::uint8_t> bytes = FileBytes(Path(std::string(c.Offered) + ".brisko"));
        ASSERT_EQ(bytes.size(), presetfile::PresetFileSize);
        EXPECT_EQ(std::memcmp(bytes.data(), "KESTRO-BRISKO-pr", 16), 0);
        EXPECT_EQ(bytes[presetfile::FileHeaderSize + InUseAt], 1); // the slot holds a preset
    }
    char control[] = "a\x01\x7f\xc3\xa9z";
    SanitizeFileName(control);
    EXPECT_STREQ(control, "a \x7f  z");

    // The exported preset comes back into the edit buffer under the file's own name.
    const std::string path = Path("A much longer name than twenty.brisko");
    std::filesystem::rename(Path("Brisko preset.brisko"), path);
    ASSERT_TRUE(Pedal().SetValueOnPedal(wire::DeviceCommand::ModuleParameter, 0, 0, 0, 0, 3));
    Process.SyncFromDevice(false);
    headless::ResetModalScript();
    Pedal().ClearLog();
    LoadFile(Process, path);
    EXPECT_TRUE(BoxTexts().empty());
    EXPECT_STREQ(Process.Pedal().PresetLabel().Name, "A much longer name t");
    std::int16_t amount = 0;
    ASSERT_TRUE(Pedal().GetValue(wire::DeviceCommand::ModuleParameter, 0, 0, 0, 0, amount));
    EXPECT_EQ(amount, 21);
    EXPECT_GT(CountParameterWrites(Log()), 0);
    // Nothing is stored.
    EXPECT_EQ(CountWrites(Log(), wire::CategoryPreset, wire::DeviceCommand::StorePreset), 0);
}


namespace {

// A fault put on the pedal, and what the box says then.
struct FaultCase {
    const char* What;
    std::function<void()> Fault;
    const char* Text;
};

} // namespace

// An export whose tag, name or use cannot be read would not hold the pedal's preset: nothing is
// written, the file there stays as it was, and the box says why.
TEST_F(BackupTest, AnExportWhoseReadsFailSavesNothingAndSaysWhy) {
    const FaultCase cases[] = {
        {"the name cannot be read",
         [this] {
             // Before the file dialog and after it, every attempt of the name's first part.
             Pedal().FaultRepliesTo(wire::CategoryPreset, wire::DeviceCommand::GetPresetName,
                                    2 * DeviceCommandAttempts, true);
         },
         "a read from the Brisko failed"},
        {"no pedal",
         [this] {
             Plugged->Unplug();
             Process.OnDeviceConnected(Process.ScanForDevices());
         },
         "no Brisko is connected"},
    };
    const std::string path = Path("Brisko preset.brisko");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.What);
        PutFile(path, {'o', 'l', 'd'});
        headless::ResetModalScript();
        c.Fault();
        headless::ScriptFileDialog({std::nullopt, 0, true, Folder});
        headless::ScriptMessageBox(platform::BoxAnswer::Yes); // replace it
        ExportPreset(Process);
        ASSERT_EQ(headless::FileDialogCalls().size(), 1u);
        EXPECT_EQ(headless::FileDialogCalls()[0].OfferedName, "Brisko preset");
        EXPECT_EQ(FileBytes(path), (std::vector<std::uint8_t>{'o', 'l', 'd'}));
        EXPECT_EQ(Listing(Folder), std::vector<std::string>{"Brisko preset.brisko"});
        EXPECT_EQ(BoxTexts().back(), "The file \"" + path + "\" could not be saved: " +
                                         c.Text + ". Nothing was written to it.");
    }
}

// A preset load whose writes do not all reach the pedal says that its edit buffer holds part of
// the file, and the preset keeps its name.
TEST_F(BackupTest, APresetLoadCutShortSaysTheEditBufferHoldsPartOfTheFile) {
    auto endpoint = std::make_shared<filestest::HookedEndpoint>(Pedal());
    filestest::Rewire(Process, *Plugged, endpoint);
    bool gateFails = false, gateStalls = false;
    endpoint->BeforeOutput = [&](const std::uint8_t* packet) {
        if (gateFails && filestest::IsWriteCommand(packet, wire::CategoryPreset,
                                                   wire::DeviceCommand::ModuleParameter, 0) &&
            packet[wire::AddressOffset + 1] == 0) {
            gateFails = false;
            // The machine stalls inside the report past the silence bound, and the pedal
            // refuses it: the next attempts are not made, and it answers every read after it.
            if (gateStalls)
                Clock.Now += CHidDevice::SilenceLimitMs + 500;
            Pedal().FailOutputReports(gateStalls ? 1 : DeviceCommandAttempts);
        }
    };
    FailGateWrite = [&] { gateFails = true; };
    StoreChanged(40, 21, "Forty");
    Process.SyncFromDevice(false);
    headless::ScriptFileDialog({"forty", 0, true, Folder});
    ExportPreset(Process);
    const std::string path = Path("forty.brisko");
    ASSERT_TRUE(std::filesystem::exists(path));
    const FaultCase cases[] = {
        {"a write fails in every attempt", [this] { FailGateWrite(); },
         "Not every setting of the preset file \"%s\" reached the Brisko: its edit buffer holds "
         "only part of the file. Load the file again."},
        {"a write refused as the machine stalls past the silence bound in it",
         [&] {
             gateStalls = true;
             FailGateWrite();
         },
         "Not every setting of the preset file \"%s\" reached the Brisko: its edit buffer holds "
         "only part of the file. Load the file again."},
        {"unplugged", [this] { Pedal().DisconnectAfterReports(1); },
         "The Brisko was disconnected while the preset file \"%s\" was loaded: its edit buffer "
         "holds only part of the file. Load the file again once it is connected."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.What);
        // The edit buffer differs from the file in the gate's amount.
        ASSERT_TRUE(Pedal().SetValueOnPedal(wire::DeviceCommand::ModuleParameter, 0, 0, 0, 0, 3));
        Process.SyncFromDevice(false);
        // The polls take the pedal's notice of that change before the load.
        Ticks(2);
        const std::string name = Process.Pedal().PresetLabel().Name;
        headless::ResetModalScript();
        c.Fault();
        LoadFile(Process, path);
        char expected[512];
        std::snprintf(expected, sizeof expected, c.Text, path.c_str());
        EXPECT_EQ(BoxTexts(), std::vector<std::string>{expected});
        EXPECT_EQ(Process.Pedal().PresetLabel().Name, name);
        if (!Plugged->Pedal().Present()) {
            Plugged->Plug();
            Process.OnDeviceConnected(Process.ScanForDevices());
        }
        // What the load touched shows what the pedal holds, not the file's value; the polls
        // tell nothing more.
        for (int i = 0; i < 10; ++i) {
            Ticks(1);
            Clock.Now += 40;
        }
        gateStalls = false;
        std::int16_t held = 0;
        ASSERT_TRUE(Pedal().GetValue(wire::DeviceCommand::ModuleParameter, 0, 0, 0, 0, held));
        EXPECT_EQ(held, 3);
        EXPECT_EQ(Control(Param::GateAmount)->Value, held);
        EXPECT_EQ(Model(Param::GateAmount), static_cast<float>(held));
        EXPECT_EQ(BoxTexts(), std::vector<std::string>{expected});
    }
}

TEST_F(BackupTest, SavedFilesKeepTheirTypeWhateverNameTheChooserGives) {
    std::filesystem::create_directories(Path("my.presets"));
    struct Case {
        bool Backup;
        const char* Folder; // under the test folder
        const char* Returned;
        const char* Written;
    };
    const Case cases[] = {
        {false, "", "QA Stored", "QA Stored.brisko"},
        {false, "", "QA Stored.brisko", "QA Stored.brisko"},
        {false, "", "Vol. 2", "Vol. 2.brisko"},
        {false, "my.presets", "Tone", "my.presets/Tone.brisko"},
        {false, "", "tone.txt", "tone.txt"}, // the user's own extension stays
        {true, "", "Brisko Backup", "Brisko Backup.brisko_all"},
        {true, "my.presets", "all.brisko_all", "my.presets/all.brisko_all"},
        {true, "", "all.bak", "all.bak"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Returned);
        headless::ResetModalScript();
        const std::string folder = *c.Folder ? Path(c.Folder) : Folder;
        headless::ScriptFileDialog({c.Returned, 0, true, folder});
        if (c.Backup) {
            headless::ScriptMessageBox(platform::BoxAnswer::Ok);
            SaveAllBackup(Process);
        } else {
            ExportPreset(Process);
        }
        const std::vector<std::uint8_t> bytes = FileBytes(Path(c.Written));
        ASSERT_GE(bytes.size(), 16u);
        EXPECT_EQ(std::memcmp(bytes.data(), c.Backup ? "KESTRO-BRISKO-al" : "KESTRO-BRISKO-pr", 16),
                  0);
        std::filesystem::remove(Path(c.Written));
    }
    // Nothing else was written on the way: only the dotted folder is left.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(Folder),
                            std::filesystem::directory_iterator()),
              1);
    EXPECT_TRUE(std::filesystem::is_empty(Path("my.presets")));
}

TEST_F(BackupTest, NewerBlockLeavesItsSlotAndIsReported) {
    SaveBackup();
    const std::vector<simulator::Preset> backedUp = UserPresets();
    std::vector<std::uint8_t> bytes = FileBytes(Path("all.brisko_all"));
    // Block 1 from a later program: its version, the last word of its header.
    bytes[FirstBlockAt(Config()) + 1 * Block + 12] = 2;
    PutFile(Path("newer.brisko_all"), bytes);

    StoreChanged(0, 9, "Changed");
    StoreChanged(1, 9, "Changed");
    StoreChanged(2, 9, "Changed");
    const simulator::Preset changed = Pedal().UserPreset(1);
    headless::ResetModalScript();
    Load(Path("newer.brisko_all"));

    const std::vector<simulator::Preset> now = UserPresets();
    EXPECT_TRUE(SameContent(now[0], backedUp[0]));
    EXPECT_TRUE(SameContent(now[1], changed)); // skipped: neither restored nor deleted
    EXPECT_TRUE(SameContent(now[2], backedUp[2]));
    const std::vector<std::string> texts = BoxTexts();
    ASSERT_EQ(texts.size(), 3u);
    EXPECT_EQ(texts[2], backuptext::Newer);
}

TEST_F(BackupTest, AStoreThePedalRefusesDuringARestoreIsToldAsADeviceError) {
    StoreChanged(30, 12, "Thirty");
    SaveBackup();
    const simulator::Preset stored = Pedal().UserPreset(30);
    StoreChanged(30, -12, "Other");
    const std::vector<simulator::Preset> before = UserPresets();

    // The same pedal on a transport whose write fault falls on the store of slot 30: every
    // attempt of that store fails, and only that.
    auto endpoint = std::make_shared<filestest::HookedEndpoint>(Pedal());
    bool struck = false;
    endpoint->BeforeOutput = [&](const std::uint8_t* packet) {
        if (!struck &&
            filestest::IsWriteCommand(packet, wire::CategoryPreset,
                                      wire::DeviceCommand::StorePreset) &&
            packet[wire::AddressOffset + 1] == 30) {
            struck = true;
            Pedal().FailOutputReports(3);
        }
    };
    filestest::Rewire(Process, *Plugged, endpoint);
    ASSERT_TRUE(Process.Pedal().IsConnected());
    headless::ResetModalScript();

    Load(Path("all.brisko_all"));
    ASSERT_TRUE(struck);
    const std::vector<std::string> texts = BoxTexts();
    ASSERT_EQ(texts.size(), 3u);
    EXPECT_EQ(texts[2], std::string(backuptext::DeviceError) +
                            "\n\nNot confirmed by the Brisko: user preset P30. Load the backup "
                            "again to restore them.");
    // The slot kept what it held; the restore went on past it.
    EXPECT_FALSE(SameContent(Pedal().UserPreset(30), stored));
    EXPECT_TRUE(SameContent(Pedal().UserPreset(30), before[30]));
    EXPECT_TRUE(Process.Pedal().IsConnected());
}

TEST_F(BackupTest, PedalLostMidRestoreEndsAtOnceSaysHowFarAndIsPutBackOnItsReturn) {
    SaveBackup();
    const std::vector<simulator::Preset> backedUp = UserPresets();
    StoreChanged(50, 5, "Fifty");
    StoreChanged(0, 6, "Zero");
    const std::vector<simulator::Preset> changed = UserPresets();
    PutOn(5, true);
    headless::ResetModalScript();
    // Enough for the settings, the setlists and the first preset, not for all.
    Pedal().DisconnectAfterReports(1500);
    const std::uint32_t start = Clock.Now;
    Load(Path("all.brisko_all"));
    // Seconds at most, not a second or two of waiting for every slot left.
    EXPECT_LT(Clock.Now - start, 10000u);

    // One message, which says how far the restore got.
    const std::vector<std::string> texts = BoxTexts();
    ASSERT_EQ(texts.size(), 3u);
    const unsigned restored = CountIn(texts[2], backuptext::RestoreLost);
    EXPECT_LT(restored, 50u);
    const std::vector<simulator::Preset> now = UserPresets();
    EXPECT_TRUE(SameContent(now[0], backedUp[0]) || SameContent(now[0], changed[0]));
    for (std::size_t i = 50; i < UserSlots; ++i)
        EXPECT_TRUE(SameContent(now[i], changed[i])) << "slot " << i;
    EXPECT_FALSE(Process.Pedal().IsConnected());

    Plugged->Plug();
    Process.OnDeviceConnected(Process.ScanForDevices());
    EXPECT_EQ(Pedal().CurrentPreset(), 5);
    EXPECT_TRUE(Pedal().Mode());
}

namespace {

// A clock that, at the first wait once the pedal sits on a given preset, puts a fault on it:
// by default it stops reporting completion from the next command on.
class StallingClock final : public DeviceClock {
public:
    StallingClock(simulator::VirtualPedal& pedal, int preset,
                  std::function<void(simulator::VirtualPedal&)> fault =
                      [](simulator::VirtualPedal& p) {
                          p.SetCompletion(simulator::Completion::Never);
                      })
        : Pedal(pedal), Preset(preset), Fault(std::move(fault)) {
        SetDeviceClock(this);
    }
    ~StallingClock() override { SetDeviceClock(nullptr); }
    std::uint32_t NowMs() override { return Now; }
    void SleepMs(std::uint32_t ms) override {
        Now += ms;
        if (!Stalled && Pedal.CurrentPreset() == Preset) {
            Stalled = true;
            Fault(Pedal);
        }
    }
    simulator::VirtualPedal& Pedal;
    int Preset;
    std::function<void(simulator::VirtualPedal&)> Fault;
    bool Stalled = false;
    std::uint32_t Now = 0xFFFFFE00u;
};

} // namespace

// A pedal that answers every status read is waited for while it selects, also beyond the second
// it should take; one that never finishes is given up at the limit, and told as such.
TEST_F(BackupTest, ASlowSelectionIsWaitedForAndOneThatNeverFinishesIsToldAsSuch) {
    // Only used slots are selected: user presets 0 to 2, and 37.
    StoreChanged(37, 9, "Thirty-seven");
    Process.SyncFromDevice(false);
    const int before = Pedal().CurrentPreset();
    SaveBackup("prompt");
    const std::vector<std::uint8_t> prompt = FileBytes(Path("prompt.brisko_all"));
    ASSERT_FALSE(prompt.empty());

    // Every selection done after 180 status reads, 0.9 s.
    headless::ResetModalScript();
    Pedal().SetCompletion(simulator::Completion::AfterStatusReads, 180);
    SaveBackup("slow");
    Pedal().SetCompletion(simulator::Completion::Instant);
    EXPECT_EQ(BoxTexts(), std::vector<std::string>{backuptext::BackupInfo});
    EXPECT_EQ(FileBytes(Path("slow.brisko_all")), prompt);

    const struct {
        int StallOn; // from the selection after this preset on, none finishes
        const char* Text;
    } stalls[] = {
        {100, "The backup stopped after 1 preset: the Brisko did not finish selecting preset P01 "
              "in time. The file was not saved."},
        {102, "The backup stopped after 37 presets: the Brisko did not finish selecting preset "
              "P37 in time. The file was not saved."},
    };
    for (const auto& stall : stalls) {
        headless::ResetModalScript();
        StallingClock stalling(Pedal(), stall.StallOn);
        SaveBackup("stalled");
        Pedal().SetCompletion(simulator::Completion::Instant);
        EXPECT_FALSE(std::filesystem::exists(Path("stalled.brisko_all")));
        EXPECT_EQ(BoxTexts(), (std::vector<std::string>{backuptext::BackupInfo, stall.Text}));
        EXPECT_EQ(Pedal().CurrentPreset(), before);
        EXPECT_FALSE(Process.IsBackupRunning());
        // Waited for up to the limit, not given up before.
        EXPECT_GT(stalling.Now - 0xFFFFFE00u, CompletionLimitMs);
    }
}

// A value of a user preset that cannot be read, the pedal answering all the while, would leave
// the preset before it in the block: the backup stops there, keeps the file that was there, and
// says why.
TEST_F(BackupTest, AValueReadThatFailsStopsTheBackupAndKeepsTheOldFile) {
    PutOn(5, true);
    PutFile(Path("all.brisko_all"), {'o', 'l', 'd'});
    // Once the pedal is on user preset 1, the next replies to module field reads are cut short,
    // as many as one read tries.
    StallingClock faulty(Pedal(), 101, [](simulator::VirtualPedal& p) {
        p.FaultRepliesTo(wire::CategoryPreset, wire::DeviceCommand::ModuleParameter,
                         DeviceCommandAttempts, true);
    });
    headless::ScriptMessageBox(platform::BoxAnswer::Yes); // replace it
    SaveBackup();
    EXPECT_EQ(FileBytes(Path("all.brisko_all")), (std::vector<std::uint8_t>{'o', 'l', 'd'}));
    EXPECT_EQ(Listing(Folder), std::vector<std::string>{"all.brisko_all"});
    EXPECT_EQ(BoxTexts().back(), "The backup stopped after 1 preset: a read from the Brisko "
                                 "failed. The file was not saved.");
    EXPECT_EQ(Pedal().CurrentPreset(), 5);
    EXPECT_TRUE(Pedal().Mode());
}

// A selection of the backup that fails in all its attempts, the pedal answering all the while:
// nothing is read after it, the file that was there stays, and the message says why.
TEST_F(BackupTest, AWriteThePedalDoesNotTakeStopsTheBackupThereAndSaysWhich) {
    const struct {
        const char* Name;
        std::uint8_t Command;
        int Nth; // the write of that command that fails
        // The machine stalls inside its report past the silence bound: the next attempts are
        // not made, and the pedal answers every read after it.
        bool Stall;
        const char* Text;
    } cases[] = {
        {"selection", wire::DeviceCommand::CurrentPreset, 2, false,
         "The backup stopped after 1 preset: the Brisko did not take the selection of preset "
         "P01. The file was not saved."},
        {"selection, the machine stalled in it", wire::DeviceCommand::CurrentPreset, 2, true,
         "The backup stopped after 1 preset: the Brisko did not take the selection of preset "
         "P01. The file was not saved."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        PutOn(5, true);
        PutFile(Path("all.brisko_all"), {'o', 'l', 'd'});
        auto endpoint = std::make_shared<filestest::HookedEndpoint>(Pedal());
        int seen = 0;
        endpoint->BeforeOutput = [&](const std::uint8_t* packet) {
            if (!filestest::IsWriteCommand(packet, wire::CategoryPreset, c.Command) ||
                ++seen != c.Nth)
                return;
            if (c.Stall)
                Clock.Now += CHidDevice::SilenceLimitMs + 500;
            Pedal().FailOutputReports(c.Stall ? 1 : DeviceCommandAttempts);
        };
        filestest::Rewire(Process, *Plugged, endpoint);
        ASSERT_TRUE(Process.Pedal().IsConnected());
        headless::ResetModalScript();
        headless::ScriptMessageBox(platform::BoxAnswer::Yes); // replace it
        Pedal().ClearLog();
        SaveBackup();
        ASSERT_GE(seen, c.Nth);
        EXPECT_EQ(FileBytes(Path("all.brisko_all")), (std::vector<std::uint8_t>{'o', 'l', 'd'}));
        EXPECT_EQ(BoxTexts().back(), c.Text);
        // No user preset after it was selected.
        int selections = 0;
        for (const Transaction& t : Log())
            if (t.IsWrite(wire::CategoryPreset, wire::DeviceCommand::CurrentPreset) &&
                t.Second[0] != 5)
                ++selections;
        EXPECT_EQ(selections, c.Nth - 1);
        EXPECT_EQ(Pedal().CurrentPreset(), 5);
        EXPECT_TRUE(Pedal().Mode());
        // The polls tell nothing more.
        for (int i = 0; i < 10; ++i) {
            Ticks(1);
            Clock.Now += 40;
        }
        EXPECT_EQ(BoxTexts().back(), c.Text);
    }
}

// The switch of the mode off before the first preset fails in all its attempts: the mode
// changes nothing the backup reads, so the backup goes on, saves the file a backup without the
// fault saves, tells nothing, and puts the mode back.
TEST_F(BackupTest, AModeSwitchThePedalDoesNotTakeChangesNothingOfTheBackup) {
    PutOn(5, true);
    const std::vector<std::uint8_t> whole = FileBytes(SaveBackup("whole"));
    ASSERT_FALSE(whole.empty());
    auto endpoint = std::make_shared<filestest::HookedEndpoint>(Pedal());
    bool struck = false;
    endpoint->BeforeOutput = [&](const std::uint8_t* packet) {
        if (!struck &&
            filestest::IsWriteCommand(packet, wire::CategoryPreset, wire::DeviceCommand::SetMode)) {
            struck = true;
            Pedal().FailOutputReports(DeviceCommandAttempts);
        }
    };
    filestest::Rewire(Process, *Plugged, endpoint);
    ASSERT_TRUE(Process.Pedal().IsConnected());
    PutOn(5, true);
    headless::ResetModalScript();
    EXPECT_EQ(FileBytes(SaveBackup("modefault")), whole);
    ASSERT_TRUE(struck);
    EXPECT_EQ(BoxTexts(), std::vector<std::string>{backuptext::BackupInfo});
    EXPECT_EQ(Pedal().CurrentPreset(), 5);
    EXPECT_TRUE(Pedal().Mode());
}

// A write of a backup that the pedal refuses while the machine stalls inside its report past
// the silence bound, the pedal answering every read before and after: the switch of the mode off
// before the first preset, or the put-back's selection of F05 or its mode. The backup goes on and
// saves the file a backup without the fault saves, the put-back is made again, and nothing says
// the pedal stopped answering.
TEST_F(BackupTest, ABackupWriteRefusedAsTheMachineStallsInItIsNoSilence) {
    PutOn(5, true);
    const std::vector<std::uint8_t> whole = FileBytes(SaveBackup("whole"));
    ASSERT_FALSE(whole.empty());
    const struct {
        const char* Name;
        std::uint8_t Command; // the first write of it whose data byte is Data
        std::uint8_t Data;
    } cases[] = {{"the mode switch", wire::DeviceCommand::SetMode, 0},
                 {"the put-back's selection", wire::DeviceCommand::CurrentPreset, 5},
                 {"the put-back's mode", wire::DeviceCommand::SetMode, 1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        PutOn(5, true);
        auto endpoint = std::make_shared<filestest::HookedEndpoint>(Pedal());
        bool writing = false, struck = false;
        endpoint->BeforeOutput = [&](const std::uint8_t* packet) {
            if (writing && !struck && packet[0] == c.Data) {
                struck = true;
                Clock.Now += CHidDevice::SilenceLimitMs + 500;
                Pedal().FailOutputReports(1);
            }
            writing = filestest::IsWriteCommand(packet, wire::CategoryPreset, c.Command);
        };
        filestest::Rewire(Process, *Plugged, endpoint);
        ASSERT_TRUE(Process.Pedal().IsConnected());
        headless::ResetModalScript();
        EXPECT_EQ(FileBytes(SaveBackup(c.Name)), whole);
        ASSERT_TRUE(struck);
        for (int i = 0; i < 10; ++i) {
            Ticks(1);
            Clock.Now += 40;
        }
        EXPECT_EQ(BoxTexts(), std::vector<std::string>{backuptext::BackupInfo});
        EXPECT_EQ(Pedal().CurrentPreset(), 5);
        EXPECT_TRUE(Pedal().Mode());
        EXPECT_EQ(Model(Param::CurrentPreset), 5.0f);
        // The hook reads this case's flags: it goes with them.
        endpoint->BeforeOutput = nullptr;
    }
}

// A backup cut by lost replies (every attempt of a status read of its selection of P01),
// whose put-back then fails in all its attempts and in those of its retry: the mode write, or the
// selection. That is told, once. The user then chooses preset 7 and edits it, and the pedal is
// unplugged and plugged in again later: it stays on preset 7 with the edit, and the page shows
// both.
TEST_F(BackupTest, AFailedPutBackNeverSelectsOverThePresetTheUserChoseSince) {
    const struct {
        const char* Name;
        std::uint8_t Command;
        const char* Text;
    } cases[] = {{"the mode write", wire::DeviceCommand::SetMode,
                  "The Brisko could not be put back with its mode on, as it was before the backup "
                  "or restore: it is left with its mode off."},
                 {"the selection", wire::DeviceCommand::CurrentPreset,
                  "The Brisko could not be put back on preset F05, as it was before the backup or "
                  "restore: it is left on preset P01."}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        PutOn(5, true);
        auto endpoint = std::make_shared<filestest::HookedEndpoint>(Pedal());
        int selections = 0, struck = 0;
        bool cut = false;
        endpoint->BeforeOutput = [&](const std::uint8_t* packet) {
            if (filestest::IsWriteCommand(packet, wire::CategoryPreset,
                                          wire::DeviceCommand::CurrentPreset))
                ++selections;
            if (!cut && selections == 2 && IsCommandPacket(packet) &&
                packet[wire::DirectionOffset] == wire::DirectionRead &&
                packet[wire::CommandOffset] == wire::DeviceCommand::GetStatus) {
                cut = true;
                Pedal().LoseReplies(DeviceCommandAttempts);
            } else if (cut && filestest::IsWriteCommand(packet, wire::CategoryPreset, c.Command)) {
                ++struck;
                Pedal().FailOutputReports(1);
            }
        };
        filestest::Rewire(Process, *Plugged, endpoint);
        ASSERT_TRUE(Process.Pedal().IsConnected());
        headless::ResetModalScript();
        SaveBackup();
        ASSERT_TRUE(cut);
        // Every attempt of the put-back's write, and of its retry.
        EXPECT_EQ(struck, 2 * DeviceCommandAttempts);
        const std::vector<std::string> told = BoxTexts();
        ASSERT_EQ(told.size(), 3u);
        EXPECT_EQ(told[1], c.Text);
        EXPECT_EQ(told[2].rfind("The backup stopped after ", 0), 0u) << told[2];
        endpoint->BeforeOutput = nullptr;
        Ticks(2);

        headless::ResetModalScript();
        Process.SelectPreset(7);
        ASSERT_EQ(Pedal().CurrentPreset(), 7);
        CControl* gate = Control(Param::GateAmount);
        const std::int32_t edited = gate->Value == 5 ? 6 : 5;
        gate->SetValue(edited, {.Notify = true, .Redraw = true});
        Ticks(2);
        ASSERT_TRUE(Pedal().Edited());
        Replug();
        Ticks(5);
        EXPECT_EQ(Pedal().CurrentPreset(), 7);
        EXPECT_TRUE(Pedal().Edited());
        std::int16_t held = 0;
        ASSERT_TRUE(Pedal().GetValue(wire::DeviceCommand::ModuleParameter, 0, 0, 0, 0, held));
        EXPECT_EQ(held, edited);
        EXPECT_EQ(Model(Param::CurrentPreset), 7.0f);
        EXPECT_EQ(Control(Param::GateAmount)->Value, edited);
        EXPECT_EQ(BoxTexts(), std::vector<std::string>{});
        // The next case begins on a pedal without edits.
        Process.DiscardEdits();
        Ticks(2);
    }
}

// A backup or a restore that went well ends, and its put-back does not reach the pedal: the
// writes of the selection of F05, of the mode, or of both, fail in all their attempts and in those
// of their retry. That is told once, in one box naming where the pedal is left and where it
// should be; the page shows the preset the pedal is on, and the polls after it tell nothing more.
TEST_F(BackupTest, APutBackThePedalDoesNotTakeAfterItsRetryIsToldOnceNamingWhereItIs) {
    PutOn(5, true);
    const std::string backup = SaveBackup("whole");
    const struct {
        const char* Name;
        bool Selection, Mode; // whose put-back writes fail
        const char* Should;   // where the box says the pedal should be
        const char* Left;     // followed by where it is, when the selection failed
    } kinds[] = {
        {"the selection", true, false, "on preset F05", "on preset "},
        {"the mode", false, true, "with its mode on", "with its mode off"},
        {"both", true, true, "on preset F05 with its mode on", "on preset "},
    };
    for (const bool restore : {false, true})
        for (const auto& kind : kinds) {
            SCOPED_TRACE(std::string(restore ? "restore, " : "backup, ") + kind.Name);
            PutOn(5, true);
            auto endpoint = std::make_shared<filestest::HookedEndpoint>(Pedal());
            // The data of a write of the selection of F05, or of the mode on: the put-back's
            // alone (the operation selects user presets, and switches the mode off).
            int writing = -1;
            int struck = 0;
            endpoint->BeforeOutput = [&](const std::uint8_t* packet) {
                if (!IsCommandPacket(packet) &&
                    ((kind.Selection && writing == wire::DeviceCommand::CurrentPreset &&
                      packet[0] == 5) ||
                     (kind.Mode && writing == wire::DeviceCommand::SetMode && packet[0] == 1))) {
                    ++struck;
                    Pedal().FailOutputReports(1);
                }
                writing = IsCommandPacket(packet) &&
                                  packet[wire::DirectionOffset] == wire::DirectionWrite &&
                                  packet[wire::CategoryOffset] == wire::CategoryPreset
                              ? packet[wire::CommandOffset]
                              : -1;
            };
            filestest::Rewire(Process, *Plugged, endpoint);
            ASSERT_TRUE(Process.Pedal().IsConnected());
            headless::ResetModalScript();
            if (restore)
                Load(backup);
            else
                SaveBackup(kind.Name);
            EXPECT_EQ(struck, 2 * DeviceCommandAttempts * (kind.Selection + kind.Mode));
            endpoint->BeforeOutput = nullptr;
            for (int i = 0; i < 10; ++i) {
                Ticks(1);
                Clock.Now += 40;
            }
            ASSERT_TRUE(Process.Pedal().IsConnected());
            char number[16];
            FormatPresetNumber(static_cast<std::uint32_t>(Pedal().CurrentPreset()), number);
            const std::string text =
                std::string("The Brisko could not be put back ") + kind.Should +
                ", as it was before the backup or restore: it is left " + kind.Left +
                (kind.Selection ? std::string(number) + (kind.Mode ? " with its mode off" : "")
                                : std::string()) +
                ".";
            std::vector<std::string> told = BoxTexts();
            std::erase_if(told, [](const std::string& box) {
                return box == backuptext::BackupInfo || box == backuptext::RestoreQuestion ||
                       box == backuptext::RestoreWarning;
            });
            EXPECT_EQ(told, std::vector<std::string>{text});
            EXPECT_EQ(Pedal().CurrentPreset() == 5, !kind.Selection);
            EXPECT_EQ(Pedal().Mode(), !kind.Mode);
            // The page shows the pedal as it is.
            EXPECT_EQ(Model(Param::CurrentPreset), static_cast<float>(Pedal().CurrentPreset()));
            EXPECT_EQ(Model(Param::ModeFlag) > 0, Pedal().Mode());
            EXPECT_FALSE(Process.IsLostPedalPending());
        }
}

// A pedal unplugged in the middle of a backup gets its put-back when it is plugged in again; the
// selection of F05 then fails in all the attempts of its write and of its retry. That is told,
// once, naming the preset the pedal is on, which the page shows; nothing is kept for a later
// return.
TEST_F(BackupTest, APutBackOnThePedalsReturnThatDoesNotTakeIsToldOnce) {
    PutOn(5, true);
    auto endpoint = std::make_shared<filestest::HookedEndpoint>(Pedal());
    filestest::Rewire(Process, *Plugged, endpoint);
    ASSERT_TRUE(Process.Pedal().IsConnected());
    Pedal().DisconnectAfterReports(400);
    SaveBackup();
    ASSERT_FALSE(Process.Pedal().IsConnected());
    ASSERT_TRUE(Process.IsLostPedalPending());
    bool selecting = false;
    int struck = 0;
    endpoint->BeforeOutput = [&](const std::uint8_t* packet) {
        if (selecting && packet[0] == 5) {
            ++struck;
            Pedal().FailOutputReports(1);
        }
        selecting = filestest::IsWriteCommand(packet, wire::CategoryPreset,
                                              wire::DeviceCommand::CurrentPreset);
    };
    headless::ResetModalScript();
    PlugInAgain(endpoint);
    ASSERT_TRUE(Process.Pedal().IsConnected());
    EXPECT_EQ(struck, 2 * DeviceCommandAttempts);
    endpoint->BeforeOutput = nullptr;
    Ticks(3);
    ASSERT_NE(Pedal().CurrentPreset(), 5);
    char number[16];
    FormatPresetNumber(static_cast<std::uint32_t>(Pedal().CurrentPreset()), number);
    EXPECT_EQ(BoxTexts(), std::vector<std::string>{
                              "The Brisko could not be put back on preset F05, as it was before "
                              "the backup or restore: it is left on preset " +
                              std::string(number) + "."});
    EXPECT_EQ(Model(Param::CurrentPreset), static_cast<float>(Pedal().CurrentPreset()));
    EXPECT_TRUE(Pedal().Mode());
    EXPECT_FALSE(Process.IsLostPedalPending());
}

// The pedal is unplugged after the put-back's selection of preset 5 reached it and before its
// mode write: at the first status read of the selection's wait, or at the mode write itself.
// Every block was read, so the file is saved; the pedal returns on preset 5 and gets its mode
// back then.
TEST_F(BackupTest, APedalLostBetweenThePutBacksSelectionAndItsModeGetsItsModeOnItsReturn) {
    const struct {
        const char* Name;
        bool AtModeWrite;
    } cases[] = {{"the selection's wait", false}, {"the mode write", true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        PutOn(5, true);
        auto endpoint = std::make_shared<filestest::HookedEndpoint>(Pedal());
        int selections = 0;
        bool selecting = false, selected = false, unplugged = false;
        const auto unplugHere = [&] {
            unplugged = true;
            Pedal().DisconnectAfterReports(1);
        };
        endpoint->BeforeOutput = [&](const std::uint8_t* packet) {
            if (unplugged)
                return;
            if (selected && (!c.AtModeWrite || filestest::IsWriteCommand(
                                                   packet, wire::CategoryPreset,
                                                   wire::DeviceCommand::SetMode))) {
                unplugHere();
                return;
            }
            // The data of a selection of factory preset 5 after the backup's own selections.
            if (selecting && selections > 1 && !IsCommandPacket(packet) && packet[0] == 5)
                selected = true;
            selecting = filestest::IsWriteCommand(packet, wire::CategoryPreset,
                                                  wire::DeviceCommand::CurrentPreset);
            selections += selecting;
        };
        endpoint->BeforeInput = [&] {
            if (selected && !unplugged && !c.AtModeWrite)
                unplugHere();
        };
        filestest::Rewire(Process, *Plugged, endpoint);
        ASSERT_TRUE(Process.Pedal().IsConnected());
        headless::ResetModalScript();
        const std::string path = SaveBackup(c.AtModeWrite ? "mode" : "wait");
        ASSERT_TRUE(unplugged);
        endpoint->BeforeOutput = nullptr;
        endpoint->BeforeInput = nullptr;
        EXPECT_EQ(BoxTexts(), std::vector<std::string>{backuptext::BackupInfo});
        EXPECT_TRUE(std::filesystem::exists(path));
        EXPECT_EQ(Pedal().CurrentPreset(), 5);
        ASSERT_FALSE(Pedal().Mode());
        for (int i = 0; i < 3; ++i)
            Process.PollDevice();
        Plugged->Plug();
        Process.OnDeviceConnected(Process.ScanForDevices());
        ASSERT_TRUE(Process.Pedal().IsConnected());
        EXPECT_EQ(Pedal().CurrentPreset(), 5);
        EXPECT_TRUE(Pedal().Mode());
        Ticks(3);
        EXPECT_EQ(Model(Param::CurrentPreset), 5.0f);
        EXPECT_EQ(BoxTexts(), std::vector<std::string>{backuptext::BackupInfo});
    }
}

// The pedal is unplugged during a report that took longer than the time after which a pedal
// counts as not answering (a busy machine, a slow hub), or its path is still listed for a moment
// after the unplug, not answering the search that follows: the backup, the restore and the preset
// file load each tell it once, as unplugged, and nothing says the pedal stopped answering.
TEST_F(BackupTest, APedalUnpluggedDuringAnOperationIsToldOnceAsUnplugged) {
    PutOn(5, true);
    const std::string backup = SaveBackup("whole");
    headless::ScriptFileDialog({"five", 0, true, Folder});
    ExportPreset(Process);
    const std::string preset = Path("five.brisko");
    ASSERT_TRUE(std::filesystem::exists(preset));
    const auto text = [](const char* format, auto part) {
        char told[512];
        std::snprintf(told, sizeof told, format, part);
        return std::string(told);
    };
    const struct {
        const char* Name;
        std::uint8_t Command; // the write that meets the unplug, the second of its kind
        std::function<void()> Run;
        std::string Text;
    } operations[] = {
        {"backup", wire::DeviceCommand::CurrentPreset, [&] { SaveBackup(); },
         text(backuptext::BackupLost, 1u)},
        {"restore", wire::DeviceCommand::StorePreset, [&] { Load(backup); },
         text(backuptext::RestoreLost, 0u)},
        {"preset file load", wire::DeviceCommand::ModuleParameter,
         [&] { LoadFile(Process, preset); }, text(backuptext::PresetLoadLost, preset.c_str())},
    };
    for (const bool listed : {false, true}) {
        for (const auto& c : operations) {
            SCOPED_TRACE(std::string(c.Name) + (listed ? ", its path still listed"
                                                       : ", in a report past the bound"));
            PutOn(5, true);
            // The preset file load has something to write.
            if (c.Command == wire::DeviceCommand::ModuleParameter) {
                ASSERT_TRUE(Pedal().SetValueOnPedal(wire::DeviceCommand::ModuleParameter, 0, 0,
                                                    0, 0, 9));
                Ticks(2);
            }
            auto endpoint = std::make_shared<filestest::HookedEndpoint>(Pedal());
            int seen = 0;
            endpoint->BeforeOutput = [&](const std::uint8_t* packet) {
                if (!filestest::IsWriteCommand(packet, wire::CategoryPreset, c.Command) ||
                    ++seen != (c.Command == wire::DeviceCommand::CurrentPreset ? 2 : 1))
                    return;
                if (listed) {
                    // Gone, and listed again at once, an interface that does not answer its
                    // open.
                    Pedal().WithholdGreeting(true);
                    Plugged->Plug();
                } else {
                    Clock.Now += CHidDevice::SilenceLimitMs + 500;
                    Pedal().DisconnectAfterReports(1);
                }
            };
            filestest::Rewire(Process, *Plugged, endpoint);
            ASSERT_TRUE(Process.Pedal().IsConnected());
            headless::ResetModalScript();
            c.Run();
            for (int i = 0; i < 20; ++i) {
                Process.OnDeviceTimer();
                Clock.Now += 40;
            }
            ASSERT_GE(seen, 1);
            std::vector<std::string> told = BoxTexts();
            // The note and the questions before the operation.
            std::erase_if(told, [](const std::string& box) {
                return box == backuptext::BackupInfo || box == backuptext::RestoreQuestion ||
                       box == backuptext::RestoreWarning;
            });
            EXPECT_EQ(told, std::vector<std::string>{c.Text});
            endpoint->BeforeOutput = nullptr;
            Pedal().WithholdGreeting(false);
            platform::DetachHidEndpoint(Plugged->Path());
            Plugged->Plug();
            Process.OnDeviceConnected(Process.ScanForDevices());
            ASSERT_TRUE(Process.Pedal().IsConnected());
            // The pedal back hangs later: that is told, once.
            headless::ResetModalScript();
            Pedal().FreezeAfterReports(simulator::Freeze::Replies);
            // Each poll's status read waits out its bound on a hung pedal.
            for (int i = 0; i < 10; ++i) {
                Process.OnDeviceTimer();
                Clock.Now += CHidDevice::WriteTimeoutMs;
            }
            EXPECT_EQ(BoxTexts(), std::vector<std::string>{PedalPoll::NotAnsweringMessage});
            Pedal().Thaw();
            for (int i = 0; i < 20; ++i) {
                Process.OnDeviceTimer();
                Clock.Now += 40;
            }
            ASSERT_TRUE(Process.Link().IsAnswering());
        }
    }
}

// A preset file load with one fault at each of its reports in turn (filestest::ReportFaults; an
// unplugged pedal is plugged in again). Whatever struck, the page shows what the pedal holds; a
// load the pedal holds whole is told as nothing and takes the file's name, one it does not is told
// once.
TEST_F(BackupTest, APresetFileLoadTellsTheTruthWhateverFaultStrikesAtAnyReport) {
    // The gate's amount, threshold and attack.
    const std::int16_t inFile[] = {21, -20, 30};
    const std::int16_t before[] = {3, -40, 10};
    const std::uint32_t params[] = {Param::GateAmount, Param::GateThreshold, Param::GateAttack};
    const auto setOnPedal = [&](const std::int16_t (&values)[3]) {
        for (int b = 0; b < 3; ++b)
            ASSERT_TRUE(Pedal().SetValueOnPedal(wire::DeviceCommand::ModuleParameter, 0, b, 0, 0,
                                                values[b]));
        Ticks(3);
    };
    const auto onPedal = [&](const std::int16_t (&values)[3]) {
        for (int b = 0; b < 3; ++b) {
            std::int16_t held = 0;
            if (!Pedal().GetValue(wire::DeviceCommand::ModuleParameter, 0, b, 0, 0, held) ||
                held != values[b])
                return false;
        }
        return true;
    };
    setOnPedal(inFile);
    headless::ScriptFileDialog({"file", 0, true, Folder});
    ExportPreset(Process);
    const std::string path = Path("file.brisko");
    ASSERT_TRUE(std::filesystem::exists(path));

    auto endpoint = std::make_shared<filestest::HookedEndpoint>(Pedal());
    filestest::Rewire(Process, *Plugged, endpoint);
    filestest::FaultAtReport strike(*endpoint, Pedal());
    setOnPedal(before);
    headless::ResetModalScript();
    strike.Arm();
    LoadFile(Process, path);
    ASSERT_EQ(BoxTexts(), std::vector<std::string>{});
    ASSERT_TRUE(onPedal(inFile));
    const int whole = strike.Reports;

    for (std::size_t row = 0; row < std::size(filestest::ReportFaults); ++row) {
        const filestest::ReportFault& f = filestest::ReportFaults[row];
        for (int k = 1; k <= whole; ++k) {
            if (!faulttable::Strikes(row, static_cast<std::size_t>(k)))
                continue;
            SCOPED_TRACE(testing::Message() << "preset file load, " << f.Name << ", report " << k);
            setOnPedal(before);
            Process.FollowPedal().SetPresetName("");
            headless::ResetModalScript();
            strike.Arm(&f, k);
            LoadFile(Process, path);
            strike.Clear();
            const std::vector<std::string> told = BoxTexts();
            const bool unplugged = !Plugged->Pedal().Present();
            if (unplugged)
                PlugInAgain(endpoint);
            Ticks(5);
            ASSERT_TRUE(Process.Pedal().IsConnected());
            for (int b = 0; b < 3; ++b) {
                std::int16_t held = 0;
                ASSERT_TRUE(
                    Pedal().GetValue(wire::DeviceCommand::ModuleParameter, 0, b, 0, 0, held));
                EXPECT_EQ(Control(params[b])->Value, held) << "setting " << b;
            }
            if (onPedal(inFile) && !unplugged) {
                EXPECT_EQ(told, std::vector<std::string>{});
                EXPECT_STREQ(Process.Pedal().PresetLabel().Name, "file");
            } else {
                EXPECT_EQ(told.size(), 1u);
            }
        }
    }
    endpoint->BeforeOutput = nullptr;
    endpoint->BeforeInput = nullptr;
}

// A backup with one fault at every 173rd of its reports in turn and at each of those around the
// put-back (filestest::ReportFaults; an unplugged pedal is plugged in again). Whatever struck: the
// file is the one a backup without the fault writes, told as nothing, or it is not written, the
// older file stays whole, and one box says so; the pedal is back on its preset and mode, and the
// page shows it.
TEST_F(BackupTest, TellsTheTruthWhateverFaultStrikesAtAnyReport) {
    PutOn(5, true);
    const std::vector<std::uint8_t> whole = FileBytes(SaveBackup("whole"));
    ASSERT_FALSE(whole.empty());
    auto endpoint = std::make_shared<filestest::HookedEndpoint>(Pedal());
    filestest::Rewire(Process, *Plugged, endpoint);
    filestest::FaultAtReport strike(*endpoint, Pedal());
    PutOn(5, true);
    headless::ResetModalScript();
    strike.Arm();
    Pedal().ClearLog();
    SaveBackup("again");
    ASSERT_EQ(FileBytes(Path("again.brisko_all")), whole);
    const int reports = strike.Reports;
    // The report of the put-back's selection of preset 5.
    const std::vector<simulator::LoggedReport> log = Pedal().Log();
    ASSERT_EQ(log.size(), static_cast<std::size_t>(reports));
    int putBack = 0;
    for (std::size_t i = 1; i < log.size(); ++i)
        if (filestest::IsWriteCommand(log[i - 1].Bytes.data() + 1, wire::CategoryPreset,
                                      wire::DeviceCommand::CurrentPreset) &&
            log[i].Bytes[1] == 5)
            putBack = static_cast<int>(i);
    ASSERT_GT(putBack, 0);
    ASSERT_GT(reports, 600);
    const std::vector<std::uint8_t> old = {'o', 'l', 'd'};
    int saved = 0, stopped = 0;

    for (std::size_t row = 0; row < std::size(filestest::ReportFaults); ++row) {
        const filestest::ReportFault& f = filestest::ReportFaults[row];
        // And each report from the put-back's selection to its mode write.
        std::vector<int> strikes;
        for (int k = 1; k <= reports; k += 173)
            strikes.push_back(k);
        for (int k = putBack - 1; k <= putBack + 6; ++k)
            strikes.push_back(k);
        for (std::size_t i = 0; i < strikes.size(); ++i) {
            if (!faulttable::Strikes(row, i))
                continue;
            const int k = strikes[i];
            SCOPED_TRACE(testing::Message() << "backup, " << f.Name << ", report " << k);
            PutOn(5, true);
            PutFile(Path("all.brisko_all"), old);
            headless::ResetModalScript();
            headless::ScriptMessageBox(platform::BoxAnswer::Yes); // replace it
            strike.Arm(&f, k);
            SaveBackup();
            strike.Clear();
            const std::vector<std::uint8_t> written = FileBytes(Path("all.brisko_all"));
            std::vector<std::string> told = BoxTexts();
            ASSERT_GE(told.size(), 2u);
            told.erase(told.begin(), told.begin() + 2); // the replace question, the note
            if (written == whole) {
                ++saved;
                EXPECT_EQ(told, std::vector<std::string>{});
            } else {
                ++stopped;
                EXPECT_EQ(written, old);
                EXPECT_EQ(told.size(), 1u);
            }
            EXPECT_EQ(Listing(Folder),
                      (std::vector<std::string>{"again.brisko_all", "all.brisko_all",
                                                "whole.brisko_all"}));
            if (!Pedal().Present())
                PlugInAgain(endpoint);
            Ticks(5);
            ASSERT_TRUE(Process.Pedal().IsConnected());
            EXPECT_EQ(Pedal().CurrentPreset(), 5);
            EXPECT_TRUE(Pedal().Mode());
            EXPECT_EQ(Model(Param::CurrentPreset), 5.0f);
            std::int16_t held = 0;
            ASSERT_TRUE(Pedal().GetValue(wire::DeviceCommand::ModuleParameter, 0, 0, 0, 0, held));
            EXPECT_EQ(Control(Param::GateAmount)->Value, held);
        }
    }
    // Both outcomes were met.
    EXPECT_GT(saved, 0);
    EXPECT_GT(stopped, 0);
    endpoint->BeforeOutput = nullptr;
    endpoint->BeforeInput = nullptr;
}

// An export with one fault at each of its reports in turn (filestest::ReportFaults; an unplugged
// pedal is plugged in again): the file is the one an export without the fault writes, told as
// nothing, or it is not written, the older file stays whole, and one box says so.
TEST_F(BackupTest, AnExportTellsTheTruthWhateverFaultStrikesAtAnyReport) {
    StoreChanged(40, 21, "Forty");
    Process.SyncFromDevice(false);
    const auto exportAs = [&](const std::string& name) {
        headless::ScriptFileDialog({name, 0, true, Folder});
        ExportPreset(Process);
        return FileBytes(Path(name + ".brisko"));
    };
    const std::vector<std::uint8_t> whole = exportAs("whole");
    ASSERT_FALSE(whole.empty());
    auto endpoint = std::make_shared<filestest::HookedEndpoint>(Pedal());
    filestest::Rewire(Process, *Plugged, endpoint);
    filestest::FaultAtReport strike(*endpoint, Pedal());
    headless::ResetModalScript();
    strike.Arm();
    ASSERT_EQ(exportAs("again"), whole);
    const int reports = strike.Reports;
    ASSERT_GT(reports, 0);
    const std::vector<std::uint8_t> old = {'o', 'l', 'd'};
    for (std::size_t row = 0; row < std::size(filestest::ReportFaults); ++row) {
        const filestest::ReportFault& f = filestest::ReportFaults[row];
        for (int k = 1; k <= reports; ++k) {
            if (!faulttable::Strikes(row, static_cast<std::size_t>(k)))
                continue;
            SCOPED_TRACE(testing::Message() << "export, " << f.Name << ", report " << k);
            PutFile(Path("file.brisko"), old);
            headless::ResetModalScript();
            strike.Arm(&f, k);
            const std::vector<std::uint8_t> written = exportAs("file");
            strike.Clear();
            const std::vector<std::string> told = BoxTexts();
            if (written == whole) {
                EXPECT_EQ(told, std::vector<std::string>{});
            } else {
                EXPECT_EQ(written, old);
                EXPECT_EQ(told.size(), 1u);
            }
            if (!Pedal().Present())
                PlugInAgain(endpoint);
            Ticks(3);
            ASSERT_TRUE(Process.Pedal().IsConnected());
        }
    }
    endpoint->BeforeOutput = nullptr;
    endpoint->BeforeInput = nullptr;
}

TEST_F(BackupTest, LoadDialogOffersBothKinds) {
    PutFile(Path("notes.brisko"), std::vector<std::uint8_t>(40, 'n'));
    headless::ScriptFileDialog({"notes.brisko", 0, true, Folder});
    LoadFileDialog(Process);
    const auto dialogs = headless::FileDialogCalls();
    ASSERT_EQ(dialogs.size(), 1u);
    EXPECT_EQ(dialogs[0].Title, "Load File");
    ASSERT_EQ(dialogs[0].Types.size(), 2u);
    EXPECT_EQ(dialogs[0].Types[0].Pattern, "*.brisko");
    EXPECT_EQ(dialogs[0].Types[1].Pattern, "*.brisko_all");
    EXPECT_EQ(dialogs[0].OfferedName, "");
    // Chosen to be loaded, a file that is not one of ours is told.
    EXPECT_EQ(BoxTexts(), std::vector<std::string>{"The file \"" + Path("notes.brisko") +
                                                   "\" is not a Brisko preset or backup file."});
}

namespace {

// A clock that does something at the code's given wait: the program asked to end, as by a
// SIGTERM arriving in the middle of an operation, or a fault on the pedal.
class HookClock final : public DeviceClock {
public:
    HookClock(int atSleep, std::function<void()> hook) : AtSleep(atSleep), Hook(std::move(hook)) {
        SetDeviceClock(this);
    }
    ~HookClock() override { SetDeviceClock(nullptr); }
    std::uint32_t NowMs() override { return Now; }
    void SleepMs(std::uint32_t ms) override {
        Now += ms;
        if (++Sleeps == AtSleep)
            Hook();
    }
    int AtSleep;
    std::function<void()> Hook;
    int Sleeps = 0;
    std::uint32_t Now = 0;
};

} // namespace

TEST_F(BackupTest, TerminationStopsABackupWithoutTouchingTheFileAndPutsThePedalBack) {
    PutOn(5, true);
    PutFile(Path("all.brisko_all"), {'o', 'l', 'd'});
    // During the wait for the second preset's selection.
    HookClock ending(2, [] { platform::RequestTermination(); });
    headless::ScriptMessageBox(platform::BoxAnswer::Yes);
    SaveBackup();
    EXPECT_TRUE(platform::TerminationRequested());
    EXPECT_EQ(FileBytes(Path("all.brisko_all")), (std::vector<std::uint8_t>{'o', 'l', 'd'}));
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(Folder),
                            std::filesystem::directory_iterator()),
              1);
    // Stopped at the next preset, not run to the end; nothing said as the program ends.
    EXPECT_LT(CountWrites(Log(), wire::CategoryPreset, wire::DeviceCommand::CurrentPreset), 40);
    EXPECT_EQ(BoxTexts().size(), 2u);
    EXPECT_EQ(Pedal().CurrentPreset(), 5);
    EXPECT_TRUE(Pedal().Mode());
}

TEST_F(BackupTest, TerminationStopsARestoreBeforeTheNextSlotAndPutsThePedalBack) {
    SaveBackup();
    StoreChanged(90, 5, "Ninety");
    const std::vector<simulator::Preset> changed = UserPresets();
    PutOn(5, true);
    headless::ResetModalScript();
    // During the wait for the second store.
    HookClock ending(2, [] { platform::RequestTermination(); });
    Load(Path("all.brisko_all"));
    EXPECT_TRUE(platform::TerminationRequested());
    EXPECT_TRUE(SameContent(Pedal().UserPreset(90), changed[90]));
    EXPECT_EQ(BoxTexts().size(), 2u);
    EXPECT_EQ(Pedal().CurrentPreset(), 5);
    EXPECT_TRUE(Pedal().Mode());
}

TEST_F(BackupTest, PedalThatStopsAnsweringMidRestoreEndsItAndIsPutBackWhenItAnswers) {
    SaveBackup();
    StoreChanged(90, 5, "Ninety");
    const std::vector<simulator::Preset> changed = UserPresets();
    PutOn(5, true);
    headless::ResetModalScript();
    // The status reads of one completion wait go unanswered, the interface staying open.
    HookClock silent(2, [this] { Pedal().LoseReplies(3); });
    Load(Path("all.brisko_all"));
    const std::vector<std::string> texts = BoxTexts();
    ASSERT_EQ(texts.size(), 3u);
    EXPECT_LT(CountIn(texts[2], backuptext::RestoreNoAnswer), 30u);
    EXPECT_TRUE(SameContent(Pedal().UserPreset(90), changed[90]));
    // It answers again at once, and is put back there and then.
    EXPECT_TRUE(Process.Pedal().IsConnected());
    EXPECT_EQ(Pedal().CurrentPreset(), 5);
    EXPECT_TRUE(Pedal().Mode());
    EXPECT_FALSE(Process.IsLostPedalPending());
}
