// The firmware offer after a connection and the hand-off to the updater, with a stand-in
// updater that records what it was started with.

#include <gtest/gtest.h>

#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <sstream>
#include <thread>
#include <vector>

#include "device/FirmwareUpdate.h"
#include "framework/CCPageManager.h"
#include "platform/SettingsStore.h"
#include "resources/Resources.h"
#include "resources/FirmwareImage.h"
#include "tests/device/OpsFixture.h"
#include "tests/platform/TempFolder.h"

namespace devicetest {
namespace {

namespace fs = std::filesystem;
using platform::BoxAnswer;
using platform::headless::ScriptMessageBox;

// A group that others share, which the user may give a file: root may give any, another user
// one of the groups it belongs to besides its own.
std::optional<gid_t> SharedGroup() {
    if (::geteuid() == 0)
        return 65534;
    std::vector<gid_t> groups(static_cast<std::size_t>(std::max(::getgroups(0, nullptr), 0)));
    groups.resize(static_cast<std::size_t>(std::max(
        ::getgroups(static_cast<int>(groups.size()), groups.data()), 0)));
    for (gid_t group : groups)
        if (group != ::getegid())
            return group;
    return std::nullopt;
}

// Whether this system gave the user a group of its own (named as the user, nobody else in it).
bool OwnGroupIsPrivate() {
    const passwd* user = ::getpwuid(::geteuid());
    const group* own = ::getgrgid(::getegid());
    if (!user || !own || std::string(user->pw_name) != own->gr_name || (own->gr_mem && *own->gr_mem))
        return false;
    const std::string name = user->pw_name;
    bool alone = true;
    ::setpwent();
    while (const passwd* other = ::getpwent())
        alone = alone && (other->pw_gid != ::getegid() || other->pw_name == name);
    ::endpwent();
    return alone;
}

class FirmwareTest : public OpsTest {
protected:
    void SetUp() override {
        OpsTest::SetUp();
        fs::create_directories(Temp / "bin");
        fs::create_directories(Temp / "data");
        fs::create_directories(Temp / "config");
        Updater = Temp / "bin" / "updater";
        fs::copy_file(BRISKO_FAKE_UPDATER_PROGRAM, Updater);
        ::chmod(Updater.c_str(), 0700);
        // The download page goes to a stand-in browser that notes the address.
        const fs::path opener = Temp / "bin" / "xdg-open";
        std::ofstream(opener) << "#!/bin/sh\necho \"$1\" >> '" << (Temp / "opened").string()
                              << "'\n";
        ::chmod(opener.c_str(), 0700);
        Path = std::make_unique<ScopedEnv>("PATH", (Temp / "bin").string() + ":" +
                                                       (std::getenv("PATH") ? std::getenv("PATH")
                                                                            : "/usr/bin:/bin"));
        Register(Updater.string());
    }
    simulator::PedalConfig Config() override {
        simulator::PedalConfig config;
        config.Versions[2] = 1; // 1.3.1, older than the carried 1.3.2
        return config;
    }

    void Register(const std::string& updater) {
        ASSERT_EQ(platform::SettingsStore::User().SetString(FirmwareUpdaterKey,
                                                            FirmwareUpdaterValue, updater),
                  platform::StoreResult::Ok);
    }
    std::vector<std::string> UpdaterLines() {
        std::vector<std::string> lines;
        std::ifstream in(Temp / "log");
        for (std::string line; std::getline(in, line);)
            lines.push_back(line);
        return lines;
    }
    std::string Opened() {
        std::ifstream in(Temp / "opened");
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
    bool DataFolderEmpty() { return fs::is_empty(Temp / "data"); }
    int UpdateModeWrites() {
        return CountWrites(Log(), wire::CategoryDevice, wire::DeviceCommand::EnterUpdateMode);
    }
    // The carried image in a file of its own, as the user's firmware file.
    fs::path ImageFile(size_t cut = 0) {
        const auto image = resources::FindResource(resources::ResourceType::Firmware,
                                                   resources::FirmwareImageId);
        const fs::path file = Temp / "chosen.kfu";
        std::ofstream(file, std::ios::binary)
            .write(reinterpret_cast<const char*>(image.data()),
                   static_cast<std::streamsize>(image.size() - cut));
        return file;
    }

    TempFolder Temp;
    ScopedEnv ConfigHome{"XDG_CONFIG_HOME", (*Temp / "config").string()};
    ScopedEnv Data{"XDG_DATA_HOME", (*Temp / "data").string()};
    ScopedEnv UpdaterLog{"BRISKO_FAKE_UPDATER_LOG", (*Temp / "log").string()};
    std::unique_ptr<ScopedEnv> Path;
    fs::path Updater;
};

TEST_F(FirmwareTest, TheCarriedImageIsAFirmwareImage) {
    const auto image =
        resources::FindResource(resources::ResourceType::Firmware, resources::FirmwareImageId);
    ASSERT_EQ(image.size(), 90168u);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(image.data()), 8), "KESTROFW");
}

struct OfferCase {
    uint8_t Major, Minor, Patch;
    bool Offered;
};

TEST_F(FirmwareTest, OnlyAnOlderFirmwareIsOffered) {
    const OfferCase cases[] = {{1, 3, 1, true},  {1, 2, 9, true},   {0, 9, 99, true},
                               {1, 3, 2, false}, {1, 4, 0, false},  {2, 0, 0, false},
                               {0xFF, 0xFF, 0xFF, false}};
    for (const OfferCase& c : cases) {
        SCOPED_TRACE(testing::Message() << int(c.Major) << "." << int(c.Minor) << "." << int(c.Patch));
        platform::headless::ResetModalScript();
        Process.FollowPedal().SetFirmwareVersion(
            std::array<uint8_t, 6>{c.Major, c.Minor, c.Patch, 0xFF, 0xFF, 0xFF});
        Process.Poll().OfferFirmwareAtNextTick();
        Process.OnDeviceTimer();
        EXPECT_FALSE(Process.Poll().IsFirmwareCheckPending());
        EXPECT_EQ(BoxTexts().size(), c.Offered ? 1u : 0u);
    }
}

TEST_F(FirmwareTest, NoLeavesNothingAndAsksOncePerConnection) {
    Connect();
    ASSERT_TRUE(Process.Poll().IsFirmwareCheckPending());
    ScriptMessageBox(BoxAnswer::No);
    Process.OnDeviceTimer();
    Process.OnDeviceTimer();
    ASSERT_EQ(BoxTexts().size(), 1u);
    EXPECT_EQ(BoxTexts()[0], "There is a firmware update (version 1.3.02) available for your "
                             "Brisko. \n\nDo you want to upgrade the firmware now?\n\nCurrent "
                             "firmware version = 1.3.01\n\nFirmware updater = " +
                                 Updater.string());
    EXPECT_TRUE(DataFolderEmpty());
    EXPECT_EQ(UpdateModeWrites(), 0);
    // The next full connection offers again.
    Process.OnDeviceConnected(true);
    Process.OnDeviceTimer();
    EXPECT_EQ(BoxTexts().size(), 2u);
}

TEST_F(FirmwareTest, TheImageGoesToTheUpdaterWithItsArguments) {
    Connect();
    ScriptMessageBox(BoxAnswer::Yes);
    Process.OnDeviceTimer();
    const std::vector<std::string> lines = UpdaterLines();
    ASSERT_EQ(lines.size(), 5u);
    const std::string image = (Temp / "data" / "Brisko_firmware_01.03.02.kfu").string();
    EXPECT_EQ(lines[1], "-path:" + image);
    EXPECT_EQ(lines[2], "-id:vid_1209&pid_0002");
    EXPECT_EQ(lines[3], "size 90168");
    EXPECT_EQ(lines[4], "magic KESTROFW");
    EXPECT_TRUE(Pedal().InUpdateMode());
    EXPECT_EQ(BoxTexts().size(), 1u); // the question, no error
    EXPECT_TRUE(DataFolderEmpty());
    // The pedal is gone into its loader: the editor searched again and found none.
    EXPECT_FALSE(Process.Pedal().IsConnected());
}

TEST_F(FirmwareTest, ATakenNameGetsADigitBeforeTheExtension) {
    fs::create_directories(Temp / "data" / "Brisko_firmware_01.03.02.kfu");
    Connect();
    ScriptMessageBox(BoxAnswer::Yes);
    Process.OnDeviceTimer();
    const std::vector<std::string> lines = UpdaterLines();
    ASSERT_GE(lines.size(), 2u);
    EXPECT_EQ(lines[1], "-path:" + (Temp / "data" / "Brisko_firmware_01.03.021.kfu").string());
}

TEST_F(FirmwareTest, AnImageThatCannotBeWrittenStopsBeforeTheUpdateMode) {
    // Every name the image could take, up to the longest path, is a folder already.
    std::string stem = (Temp / "data" / "Brisko_firmware_01.03.02").string();
    for (; stem.size() + 4 < 270; stem += '1')
        fs::create_directories(stem + ".kfu");
    Connect();
    ScriptMessageBox(BoxAnswer::Yes);
    Process.OnDeviceTimer();
    ASSERT_EQ(BoxTexts().size(), 2u);
    EXPECT_NE(BoxTexts()[1].find("could not be written"), std::string::npos);
    EXPECT_EQ(UpdateModeWrites(), 0);
    EXPECT_TRUE(UpdaterLines().empty());
}

TEST_F(FirmwareTest, WithoutAnUpdaterTheDownloadPageOpensBeforeTheUpdateMode) {
    ASSERT_EQ(platform::SettingsStore::User().DeleteValue(FirmwareUpdaterKey, FirmwareUpdaterValue),
              platform::StoreResult::Ok);
    Connect();
    ScriptMessageBox(BoxAnswer::Yes);
    Process.OnDeviceTimer();
    ASSERT_EQ(BoxTexts().size(), 2u);
    EXPECT_EQ(BoxTexts()[1], "The Kestro Firmware Updater could not be found.\n\nYou must install "
                             "the Kestro Firmware Updater before you can update firmware.");
    EXPECT_EQ(UpdateModeWrites(), 0);
    EXPECT_FALSE(Pedal().InUpdateMode());
    EXPECT_TRUE(DataFolderEmpty());
    // The opener runs on its own; give it a moment.
    for (int i = 0; i < 200 && Opened().empty(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_EQ(Opened(), std::string(BRISKO_UPDATER_DOWNLOAD_URL_FOR_TESTS) + "\n");
}

TEST_F(FirmwareTest, AFailingUpdaterIsReported) {
    Connect();
    ScopedEnv exit("BRISKO_FAKE_UPDATER_EXIT", "1");
    ScriptMessageBox(BoxAnswer::Yes);
    Process.OnDeviceTimer();
    ASSERT_EQ(BoxTexts().size(), 2u);
    EXPECT_EQ(BoxTexts()[1], "Firmware Update Failed");
    EXPECT_TRUE(DataFolderEmpty());
}

TEST_F(FirmwareTest, APedalThatRefusesTheUpdateModeIsReported) {
    Connect();
    Pedal().FailOutputReports(3);
    UpdateFirmware(Manager.Platform, Process, ImageFile().string(), false);
    ASSERT_EQ(BoxTexts().size(), 1u);
    EXPECT_EQ(BoxTexts()[0], "Unable to put device into firmware update mode.");
    EXPECT_TRUE(UpdaterLines().empty());
}

TEST_F(FirmwareTest, OnlyASafeUpdaterIsStarted) {
    Connect();
    // A program file that a group of several users may change.
    const fs::path shared = Temp / "bin" / "shared-updater";
    fs::copy_file(Updater, shared);
    ::chmod(shared.c_str(), 0770);
    const std::optional<gid_t> others = SharedGroup();
    if (others) {
        ASSERT_EQ(::chown(shared.c_str(), static_cast<uid_t>(-1), *others), 0);
    }
    // A folder anybody may write to: the updater in it, and a link in it to a safe updater,
    // could be swapped by someone else.
    const fs::path open = Temp / "open";
    fs::create_directories(open);
    ::chmod(open.c_str(), 0777);
    fs::copy_file(Updater, open / "updater");
    fs::create_symlink(Updater, open / "link");
    // A safe link into the open folder leads to a file that someone else could replace.
    fs::create_symlink(open / "updater", Temp / "bin" / "into-open");
    for (const std::string& path :
         {std::string("bin/updater"), shared.string(), (Temp / "bin").string(),
          (Temp / "bin" / "missing").string(), (open / "updater").string(),
          (open / "link").string(), (Temp / "bin" / "into-open").string()}) {
        SCOPED_TRACE(path);
        if (path == shared.string() && !others)
            continue; // no group of others to give it here
        platform::headless::ResetModalScript();
        Register(path);
        UpdateFirmware(Manager.Platform, Process, ImageFile().string(), false);
        ASSERT_EQ(BoxTexts().size(), 1u);
        EXPECT_NE(BoxTexts()[0].find(path), std::string::npos);
        EXPECT_EQ(UpdateModeWrites(), 0);
        EXPECT_TRUE(UpdaterLines().empty());
    }
}

TEST_F(FirmwareTest, AnUpdaterReachedThroughSafeFoldersAndLinksIsStarted) {
    // A sticky folder lets nobody replace what another owns; a link in a safe folder is
    // followed. The updater is started under the name it is registered with.
    const fs::path sticky = Temp / "sticky";
    fs::create_directories(sticky);
    ::chmod(sticky.c_str(), 01777);
    fs::copy_file(Updater, sticky / "updater");
    fs::create_symlink("../sticky/updater", Temp / "bin" / "link");
    for (const fs::path& path : {sticky / "updater", Temp / "bin" / "link"}) {
        SCOPED_TRACE(path);
        platform::headless::ResetModalScript();
        fs::remove(Temp / "log");
        Register(path.string());
        EXPECT_TRUE(IsSafeUpdaterPath(path.string()));
        EXPECT_TRUE(RunFirmwareUpdater(Manager.Platform, ImageFile().string()));
        EXPECT_TRUE(BoxTexts().empty());
        const std::vector<std::string> lines = UpdaterLines();
        ASSERT_EQ(lines.size(), 5u);
        EXPECT_EQ(lines[0], path.string());
    }
}

TEST_F(FirmwareTest, AFileWithoutTheMagicIsRefused) {
    Connect();
    const std::string magic = "KESTROFW";
    for (const std::string& content :
         {std::string(), magic.substr(0, 7), "kestrofw" + std::string(90160, 'x'),
          std::string(90168, '\0')}) {
        SCOPED_TRACE(content.size());
        platform::headless::ResetModalScript();
        const fs::path file = Temp / "other.kfu";
        std::ofstream(file, std::ios::binary) << content;
        UpdateFirmware(Manager.Platform, Process, file.string(), true);
        ASSERT_EQ(BoxTexts().size(), 1u);
        EXPECT_EQ(BoxTexts()[0], "This file is not a Brisko firmware image:\n\n" + file.string());
        EXPECT_EQ(UpdateModeWrites(), 0);
    }
    EXPECT_TRUE(UpdaterLines().empty());
}

TEST_F(FirmwareTest, AFirmwareFileOfAnotherSizeGoesToTheUpdater) {
    // Another version's image need not be as long as the one the program carries.
    const auto image =
        resources::FindResource(resources::ResourceType::Firmware, resources::FirmwareImageId);
    const std::string carried(reinterpret_cast<const char*>(image.data()), image.size());
    const fs::path file = Temp / "newer.kfu";
    for (const std::string& content : {carried.substr(0, 8), carried + std::string(200000, 'z')}) {
        std::ofstream(file, std::ios::binary | std::ios::trunc) << content;
        EXPECT_TRUE(IsFirmwareImageFile(file.string())) << content.size();
    }
    std::ofstream(file, std::ios::binary | std::ios::trunc) << carried.substr(0, 4096);
    Connect();
    ScriptMessageBox(BoxAnswer::Yes);
    UpdateFirmware(Manager.Platform, Process, file.string(), true);
    ASSERT_EQ(BoxTexts().size(), 1u); // the confirmation, no error
    EXPECT_NE(BoxTexts()[0].find(file.string()), std::string::npos);
    const std::vector<std::string> lines = UpdaterLines();
    ASSERT_EQ(lines.size(), 5u);
    EXPECT_EQ(lines[1], "-path:" + file.string());
    EXPECT_EQ(lines[3], "size 4096");
    EXPECT_EQ(lines[4], "magic KESTROFW");
    EXPECT_TRUE(Pedal().InUpdateMode());
}

// Where every user has a group of its own, a umask of 002 makes everything the user unpacks
// group-writable: the user's own private group lets nobody else in, and such an updater is
// started; given to a group that others share, the same file or folder is refused.
TEST_F(FirmwareTest, AGroupThatMayWriteIsTrustedOnlyWhenItIsTheUsersPrivateGroup) {
    if (!OwnGroupIsPrivate())
        GTEST_SKIP() << "this system gives the user no private group";
    const fs::path unpacked = Temp / "unpacked";
    fs::create_directories(unpacked);
    const fs::path updater = unpacked / "updater";
    fs::copy_file(Updater, updater);
    ASSERT_EQ(::chmod(unpacked.c_str(), 0775), 0);
    ASSERT_EQ(::chmod(updater.c_str(), 0775), 0);
    Register(updater.string());
    EXPECT_TRUE(IsSafeUpdaterPath(updater.string()));
    EXPECT_TRUE(RunFirmwareUpdater(Manager.Platform, ImageFile().string()));
    ASSERT_EQ(UpdaterLines().size(), 5u);
    EXPECT_EQ(UpdaterLines()[0], updater.string());

    const std::optional<gid_t> others = SharedGroup();
    if (!others)
        return;
    for (const fs::path& given : {updater, unpacked}) {
        SCOPED_TRACE(given);
        ASSERT_EQ(::chown(given.c_str(), static_cast<uid_t>(-1), *others), 0);
        EXPECT_FALSE(IsSafeUpdaterPath(updater.string()));
        ASSERT_EQ(::chown(given.c_str(), static_cast<uid_t>(-1), ::getegid()), 0);
        EXPECT_TRUE(IsSafeUpdaterPath(updater.string()));
    }
}

TEST_F(FirmwareTest, TheChosenFileIsConfirmedWithTheUpdaterShown) {
    Connect();

    ScriptMessageBox(BoxAnswer::No);
    const std::string file = ImageFile().string();
    UpdateFirmware(Manager.Platform, Process, file, true);
    ASSERT_EQ(BoxTexts().size(), 1u);
    EXPECT_NE(BoxTexts()[0].find(Updater.string()), std::string::npos);
    EXPECT_NE(BoxTexts()[0].find(file), std::string::npos);
    EXPECT_EQ(UpdateModeWrites(), 0);

    ScriptMessageBox(BoxAnswer::Yes);
    UpdateFirmware(Manager.Platform, Process, file, true);
    const std::vector<std::string> lines = UpdaterLines();
    ASSERT_GE(lines.size(), 2u);
    EXPECT_EQ(lines[1], "-path:" + file);
    // The user's own file stays.
    EXPECT_TRUE(fs::exists(file));
}

} // namespace
} // namespace devicetest
