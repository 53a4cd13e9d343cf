/*
 * Offers the pedal a newer firmware image and hands an image file to an external updater program.
 * OfferFirmwareUpdate compares the pedal's version with the one built in, writes the built-in
 * image to a file and passes it to UpdateFirmware, which checks updater and file, switches the
 * pedal to update mode, runs the updater and then searches for the pedal again. The updater's path
 * comes from the user's settings and is read afresh at each step that needs it.
 */
#include "device/FirmwareUpdate.h"

#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "device/BriskoProcess.h"
#include "framework/CCPlatform.h"
#include "platform/Folders.h"
#include "platform/Hid.h"
#include "platform/Programs.h"
#include "platform/RegularFile.h"
#include "platform/SettingsStore.h"
#include "resources/Resources.h"
#include "resources/FirmwareImage.h"

#ifndef BRISKO_UPDATER_DOWNLOAD_URL
#define BRISKO_UPDATER_DOWNLOAD_URL "https://www.kestro.example/support/firmware-updater"
#endif

namespace {

constexpr const char* UpdaterMissing =
    "The Kestro Firmware Updater could not be found.\n\nYou must install the Kestro Firmware "
    "Updater before you can update firmware.";
constexpr const char* UpdateModeFailed = "Unable to put device into firmware update mode.";
constexpr const char* UpdateFailed = "Firmware Update Failed";
// The carried version fills the first three numbers and the pedal's the last three; %02u pads the
// patch, so 1.2.5 reads 1.2.05.
constexpr const char* OfferQuestion =
    "There is a firmware update (version %u.%u.%02u) available for your Brisko. \n\nDo you want "
    "to upgrade the firmware now?\n\nCurrent firmware version = %u.%u.%02u";

// The registry's buffer for the updater's path.
constexpr std::uint32_t UpdaterPathCapacity = 512;
// The longest image file path tried.
constexpr std::size_t MaxImagePath = 260;

// One byte per part makes a plain integer comparison order versions: 1.10.0 is 0x010A00 and ranks
// above 1.9.5, 0x010905.
constexpr std::uint32_t CarriedVersion = (resources::FirmwareVersionMajor << 16) |
                                         (resources::FirmwareVersionMinor << 8) |
                                         resources::FirmwareVersionPatch;

void ReportUpdaterMissing(CCPlatform* platform) {
    if (!platform)
        return;
    platform->Error(UpdaterMissing);
    ShellOpen(BRISKO_UPDATER_DOWNLOAD_URL);
}

std::string UnsafeUpdaterMessage(const std::string& path) {
    return "The firmware updater named in the settings is not started:\n\n" + path +
           "\n\nIt must be the absolute path of a program file that only its owner may change, "
           "in folders that only their owners may change.";
}

// NotCreated lets the caller try another name; NotWritten means the file opened but its data did
// not all arrive, which ends the attempts.
enum class ImageWrite { Written, NotCreated, NotWritten };

// The image file, written whole; a file that could not be written whole is removed.
ImageWrite WriteImage(const std::string& path, std::span<const std::uint8_t> image) {
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (!file)
        return ImageWrite::NotCreated;
    const bool written = std::fwrite(image.data(), 1, image.size(), file) == image.size();
    // Buffered bytes may reach the disk only at the close, so a failed close counts as a failed
    // write. The file is closed even after a short write.
    const bool closed = std::fclose(file) == 0;
    if (written && closed)
        return ImageWrite::Written;
    std::remove(path.c_str());
    return ImageWrite::NotWritten;
}

} // namespace

// True means only that the setting could be read; the file it names is not looked at here. The
// path may be null, and is filled on success only.
bool IsFirmwareUpdaterInstalled(std::string* path) {
    std::string value;
    if (platform::SettingsStore::User().ReadString(FirmwareUpdaterKey, FirmwareUpdaterValue, value,
                                                   UpdaterPathCapacity) !=
        platform::StoreResult::Ok)
        return false;
    // The value is kept without a terminator; a stored one ends it.
    if (path)
        *path = value.substr(0, std::strlen(value.c_str()));
    return true;
}

// The descriptor is closed again, so the answer holds for this moment only; RunFirmwareUpdater
// opens the program anew for the run.
bool IsSafeUpdaterPath(const std::string& path) {
    const int fd = platform::OpenTrustedProgram(path);
    if (fd < 0)
        return false;
    ::close(fd);
    return true;
}

bool IsFirmwareImageFile(const std::string& path) {
    std::vector<std::uint8_t> bytes;
    // A file shorter than the magic can still be read successfully, so the size is tested before
    // the bytes are compared.
    return platform::ReadRegularFileStart(path, bytes, sizeof resources::FirmwareMagic).Status ==
               platform::ReadFileStatus::Read &&
           bytes.size() >= sizeof resources::FirmwareMagic &&
           std::memcmp(bytes.data(), resources::FirmwareMagic, sizeof resources::FirmwareMagic) ==
               0;
}

// Returns true only when the updater started and ended with exit code 0. It blocks until then.
bool RunFirmwareUpdater(CCPlatform* platform, const std::string& file) {
    std::string program;
    if (!IsFirmwareUpdaterInstalled(&program)) {
        ReportUpdaterMissing(platform);
        return false;
    }
    // The file is checked and run through one descriptor: what runs is what was checked,
    // whatever the name comes to stand for meanwhile.
    const int fd = platform::OpenTrustedProgram(program);
    if (fd < 0)
        return false;
    char id[32];
    // The text takes 21 characters with four-digit ids, well within the buffer. The product id is
    // the one for update mode, which UpdateFirmware has requested by now.
    std::snprintf(id, sizeof id, "-id:vid_%04x&pid_%04x", platform::PedalVendorId(),
                  platform::PedalUpdateProductId());
    const platform::RunResult result = platform::RunAndWait(fd, program, {"-path:" + file, id});
    ::close(fd);
    if (!result.Started) {
        std::printf("CreateProcess failed (%d).\n", result.Error);
        return false;
    }
    return result.ExitCode == 0;
}

// Everything that can refuse the update, the question included, comes before EnterUpdateMode, so a
// refusal leaves the pedal in its normal mode.
void UpdateFirmware(CCPlatform* platform, BriskoProcess& process, const std::string& file,
                    bool confirm) {
    if (!platform)
        return;
    std::string updater;
    if (!IsFirmwareUpdaterInstalled(&updater)) {
        ReportUpdaterMissing(platform);
        return;
    }
    if (!IsSafeUpdaterPath(updater)) {
        platform->Error(UnsafeUpdaterMessage(updater).c_str());
        return;
    }
    if (!IsFirmwareImageFile(file)) {
        platform->Error(("This file is not a Brisko firmware image:\n\n" + file).c_str());
        return;
    }
    if (confirm) {
        const std::string question = "Do you want to update the Brisko's firmware from\n\n" +
                                     file + "\n\nwith the firmware updater\n\n" + updater + "?";
        if (!platform->AskYesNo(question.c_str()))
            return;
    }
    if (!process.EnterUpdateMode()) {
        platform->Error(UpdateModeFailed);
        return;
    }
    if (!RunFirmwareUpdater(platform, file))
        platform->Error(UpdateFailed);
    // The pedal restarts after its update; the handle of before never answers again.
    process.Link().Close();
    // The search runs first and its result becomes the full flag: true unless the link was kept,
    // so a pedal found again has its firmware version and lists read anew.
    process.OnDeviceConnected(process.ScanForDevices());
}

void BriskoProcess::OfferFirmwareUpdate() {
    // Done ahead of every return below, so it takes effect whatever the version or the answer.
    PollOfPedal.SkipFirmwareCheck();
    const auto firmware = State.FirmwareVersionBytes();
    const std::uint32_t version = (firmware[0] << 16) | (firmware[1] << 8) | firmware[2];
    if (version >= CarriedVersion)
        return;
    char text[512];
    std::snprintf(text, sizeof text, OfferQuestion, resources::FirmwareVersionMajor,
                  resources::FirmwareVersionMinor, resources::FirmwareVersionPatch, firmware[0],
                  firmware[1], firmware[2]);
    // The updater's path can be nearly as long as the text buffer, so it is appended to a string
    // instead of formatted into it.
    std::string question = text;
    std::string updater;
    if (IsFirmwareUpdaterInstalled(&updater))
        question += "\n\nFirmware updater = " + updater;
    CCPlatform& platform = GetPlatform();
    if (!platform.AskYesNo(question.c_str()))
        return;

    const std::span<const std::uint8_t> image =
        resources::FindResource(resources::ResourceType::Firmware, resources::FirmwareImageId);
    if (image.size() != resources::FirmwareImageSize ||
        std::memcmp(image.data(), resources::FirmwareMagic, sizeof resources::FirmwareMagic) != 0) {
        platform.Error("The firmware image of this program is damaged.");
        return;
    }
    std::string folder;
    platform::GetAppDataFolder(folder);
    // With no folder given, the name stays relative and the file goes to the working directory.
    if (!folder.empty())
        folder += '/';
    char name[64];
    std::snprintf(name, sizeof name, "Brisko_firmware_%02u.%02u.%02u", resources::FirmwareVersionMajor,
                  resources::FirmwareVersionMinor, resources::FirmwareVersionPatch);
    // A file that cannot be made under the name gets a digit more before its extension.
    std::string stem = folder + name;
    std::string path = stem + ".kfu";
    ImageWrite written = WriteImage(path, image);
    // For version 1.2.3 the names run Brisko_firmware_01.02.03.kfu, then
    // Brisko_firmware_01.02.031.kfu. The bound keeps each further path to 259 characters at most
    // and ends the loop when no name can be created.
    while (written == ImageWrite::NotCreated && path.size() + 1 < MaxImagePath) {
        stem += '1';
        path = stem + ".kfu";
        written = WriteImage(path, image);
    }
    if (written != ImageWrite::Written) {
        platform.Error(("The firmware image could not be written to\n\n" + path).c_str());
        return;
    }
    // The user has already agreed above, so no second question is asked.
    UpdateFirmware(&platform, *this, path, false);
    // The updater has finished with the file by now, since UpdateFirmware returns only after the
    // run. The copy goes whether the update succeeded or not.
    std::remove(path.c_str());
}
