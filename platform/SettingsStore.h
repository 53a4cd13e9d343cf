#pragma once

#include "platform/SettingsData.h"

#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

enum class StoreResult {
    Ok,
    NoKey,     // the key does not exist
    NoValue,   // the key exists, the value does not
    WrongType, // the value exists with another type than asked for
    TooLarge,  // the value does not fit the caller's buffer; the size needed is reported
    Failed,    // the file could not be read or written, its lock stayed busy, or the key or
               // name is not acceptable
};

// A per-user store of typed values under keys such as "SOFTWARE\Kestro\Brisko\1.00", in place of
// the registry. Keys and value names compare without regard to ASCII case. Texts are kept as the
// bytes given (the program writes them without a terminating zero).
//
// The store lives in one text file in the REGEDIT4 style. A read parses the file only when its
// size, time or inode changed since the last call; every change rewrites it whole and atomically
// (temporary file, fsync, rename) with mode 0600, under a lock beside the file that two processes
// share, waited for at most two seconds. A settings file that is a symbolic link is read and
// replaced at the link's target, and locked there; the target keeps its permission bits. A
// missing file is an empty store. A file that exists but cannot be read, or is no regular file,
// reads as empty and is never replaced: every change to it fails, and LastFailure says why.
// The same holds while a folder that holds the file or a link to it is not the user's own or
// can be written by others. A file that cannot be parsed reads as empty; the next change first
// copies it to "<name>.bad", then replaces it. A file above 1 MiB, far larger than any of ours,
// is not read at all and reads as empty; the next change moves it aside to "<name>.bad".
class SettingsStore {
public:
    // The user's store: $XDG_CONFIG_HOME/Kestro/settings.reg (default ~/.config/Kestro/..., the
    // home folder from the user database when HOME is not an absolute path). With no home
    // folder the path is empty: reads find nothing and every change fails.
    static SettingsStore& User();

    explicit SettingsStore(std::filesystem::path file);
    ~SettingsStore();
    SettingsStore(const SettingsStore&) = delete;
    SettingsStore& operator=(const SettingsStore&) = delete;

    const std::filesystem::path& File() const { return Path; }

    // Creates the key when it is missing (RegCreateKeyEx).
    StoreResult CreateKey(std::string_view key);
    // Ok or NoKey (RegOpenKeyEx).
    StoreResult OpenKey(std::string_view key);

    // Reads a value of any type, registry style: capacity is the caller's buffer size in bytes;
    // on Ok size is the value's size and the bytes are in buffer; on TooLarge size is the size
    // needed and the buffer is untouched. buffer may be null to ask only for type and size.
    StoreResult QueryValue(std::string_view key, std::string_view name, ValueType& type,
                           void* buffer, uint32_t capacity, uint32_t& size);
    // Reads a value of the expected type (WrongType otherwise) of at most maxBytes.
    StoreResult ReadValue(std::string_view key, std::string_view name, ValueType expected,
                          std::vector<uint8_t>& data, uint32_t maxBytes = 1u << 20);
    // Writes a value, creating the key.
    StoreResult SetValue(std::string_view key, std::string_view name, ValueType type,
                         const void* data, uint32_t size);
    StoreResult DeleteValue(std::string_view key, std::string_view name);

    // Shorthands over ReadValue and SetValue.
    StoreResult ReadDword(std::string_view key, std::string_view name, uint32_t& value);
    StoreResult SetDword(std::string_view key, std::string_view name, uint32_t value);
    StoreResult ReadString(std::string_view key, std::string_view name, std::string& value,
                           uint32_t maxBytes = 1u << 20);
    StoreResult SetString(std::string_view key, std::string_view name, std::string_view value);

    // Why the last change failed (the system's reason, or what was found wrong with the file
    // or its folders); empty when it did not.
    std::string LastFailure() const;

    struct Snapshot;

private:
    StoreResult Fail(const char* reason); // null: the system's reason, from errno
    std::shared_ptr<const Snapshot> Current();
    // The value of that name as the file holds it now; now keeps the file's contents alive.
    StoreResult Lookup(std::string_view key, std::string_view name,
                       std::shared_ptr<const Snapshot>& now, const SettingsValue*& value);
    template <typename Change> StoreResult ChangeFile(Change change);

    std::filesystem::path Path;
    std::mutex Mutex; // guards Cached
    std::shared_ptr<const Snapshot> Cached;
    mutable std::mutex FailureMutex; // guards Failure
    std::string Failure;
};

} // namespace platform
