#pragma once

#include <string>

class BriskoProcess;
class CCPlatform;

// The hand-off of a firmware image to the pedal maker's updater program, whose path the
// settings store keeps. The updater is started with an argument vector, never through a shell.

// Where the settings store keeps the updater's program file.
inline constexpr const char* FirmwareUpdaterKey = "SOFTWARE\\Kestro\\Firmware Updater";
inline constexpr const char* FirmwareUpdaterValue = "path";

// True when the settings store holds the updater's path as a text; the path, when asked for,
// is the updater's program file.
bool IsFirmwareUpdaterInstalled(std::string* path = nullptr);
// Only an absolute path to an existing regular file that nobody but the user or root may change,
// reached through folders and links that nobody else may change either, is started: anything
// else could run a program that someone else put there.
bool IsSafeUpdaterPath(const std::string& path);
// A firmware image file: a regular file that begins with the image's magic. Images of other
// versions may differ in size; what lies after the magic is the updater's to judge.
bool IsFirmwareImageFile(const std::string& path);

// Starts the updater for the firmware file and waits for it; true when it exits with code 0.
// Without an updater the platform (when there is one) tells the user and opens the download
// page.
bool RunFirmwareUpdater(CCPlatform* platform, const std::string& file);

// The whole hand-off: updater present and safe, image checked, the pedal put into its update
// mode, the updater run, the outcome reported. With confirm the user is first asked, shown the
// file and the updater. Afterwards the pedal is searched for again. Nothing without platform.
void UpdateFirmware(CCPlatform* platform, BriskoProcess& process, const std::string& file,
                    bool confirm);
