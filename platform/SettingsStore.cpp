#include "platform/SettingsStore.h"

#include "platform/Folders.h"
#include "platform/LiveTemporaries.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <thread>

namespace platform {

enum class FileState {
    Read,       // parsed, or missing (an empty store)
    Unreadable, // it exists but could not be read: it must not be replaced
    Damaged,    // read but not understood: kept aside before it is replaced
    TooLarge,   // far larger than any settings file: not read, and moved aside before it is
                // replaced
};

// What identifies one version of a file: a change by rename gives another inode, one in place
// another size or time.
struct FileStamp {
    dev_t Device = 0;
    ino_t Inode = 0;
    off_t Size = 0;
    long Seconds = 0;
    long Nanoseconds = 0;
    bool operator==(const FileStamp&) const = default;

    static FileStamp Of(const struct stat& info) {
        return {info.st_dev, info.st_ino, info.st_size, static_cast<long>(info.st_mtim.tv_sec),
                info.st_mtim.tv_nsec};
    }
};

struct SettingsStore::Snapshot {
    SettingsData Data;
    FileState State = FileState::Read;
    std::filesystem::path Target;
    bool Exists = false;
    FileStamp Stamp;
    std::string Text; // kept only when damaged, for the copy beside it
};

namespace {

using Snapshot = SettingsStore::Snapshot;

constexpr auto LockWait = std::chrono::milliseconds(2000);
// A settings file holds a few hundred bytes; one above this is no file of ours.
constexpr off_t LargestFile = 1 << 20;

// Why a file cannot be used, as the failure of a change tells it.
constexpr const char* UnsafeReason =
    "it, or a folder on its way, is not the user's own or can be changed by others";
constexpr const char* FolderReason = "it is a folder, not a file";
constexpr const char* SpecialReason = "it is not a regular file but a device, a pipe or a socket";
constexpr const char* LinksReason = "it is a link that leads nowhere or round in a circle";
constexpr const char* UnreadableReason = "it cannot be read";
// Another process that changes the file again and again leaves the lock free only for moments:
// a waiter that looked seldom would miss them all.
constexpr auto LockPollLongest = std::chrono::microseconds(500);

std::filesystem::path FolderOf(const std::filesystem::path& file) {
    return file.has_parent_path() ? file.parent_path() : std::filesystem::path(".");
}

// A folder may hold the settings (or a link to them) only when nobody else can put a file in
// it: owned by the user and not writable by others.
bool SafeFolder(const std::filesystem::path& folder) {
    struct stat info {};
    return stat(folder.c_str(), &info) == 0 && S_ISDIR(info.st_mode) && info.st_uid == geteuid() &&
           (info.st_mode & S_IWOTH) == 0;
}

// Where the store's text really lives: a settings file that is a symbolic link (kept with the
// user's dotfiles, say) is read and replaced at the link's target, so the link stays in place.
struct Resolved {
    std::filesystem::path Target;
    bool Exists = false; // false: nothing is there yet
    // False when the file cannot be used at all: a folder on the way is not safe, the links go
    // round, or the file cannot be looked at. Problem then says why.
    bool Usable = true;
    const char* Problem = nullptr;
    struct stat Info {};        // the target's, when it exists
    bool FolderMissing = false; // the target's folder does not exist yet
};

Resolved Resolve(std::filesystem::path file) {
    Resolved r;
    const auto unusable = [&r](const char* problem) {
        r.Usable = false;
        r.Problem = problem;
        return r;
    };
    for (int hops = 0; hops < 40; ++hops) {
        const std::filesystem::path folder = FolderOf(file);
        struct stat info {};
        if (lstat(file.c_str(), &info) != 0) {
            r.Target = file;
            if (errno != ENOENT)
                return unusable(hops ? LinksReason : UnreadableReason);
            struct stat folderInfo {};
            r.FolderMissing = stat(folder.c_str(), &folderInfo) != 0 && errno == ENOENT;
            if (!r.FolderMissing && !SafeFolder(folder))
                return unusable(UnsafeReason);
            return r;
        }
        // Neither a file nor a link (a folder, a device, a pipe): it is never read nor
        // replaced, wherever it lies, and the change that fails says what it is.
        if (!S_ISLNK(info.st_mode) && !S_ISREG(info.st_mode)) {
            r.Target = file;
            r.Exists = true;
            r.Info = info;
            return r;
        }
        if (!SafeFolder(folder))
            return unusable(UnsafeReason);
        if (!S_ISLNK(info.st_mode)) {
            r.Target = file;
            r.Exists = true;
            r.Info = info;
            return r;
        }
        std::error_code error;
        std::filesystem::path next = std::filesystem::read_symlink(file, error);
        if (error)
            return unusable(LinksReason);
        file = (next.is_absolute() ? next : folder / next).lexically_normal();
    }
    return unusable(LinksReason);
}

// Why a file that Load found unreadable cannot take a change.
const char* UnreadableBecause(const Resolved& r) {
    if (!r.Usable)
        return r.Problem;
    if (r.Exists && S_ISDIR(r.Info.st_mode))
        return FolderReason;
    if (r.Exists && !S_ISREG(r.Info.st_mode))
        return SpecialReason;
    return UnreadableReason;
}

std::shared_ptr<const Snapshot> UnreadableSnapshot() {
    static const auto unreadable = [] {
        auto s = std::make_shared<Snapshot>();
        s->State = FileState::Unreadable;
        return std::shared_ptr<const Snapshot>(std::move(s));
    }();
    return unreadable;
}

// Reads the whole file; a file shorter than its size or not a plain file counts as unreadable.
// Reading stops past the largest size a settings file may have.
bool ReadAll(int fd, const struct stat& info, std::string& text) {
    if (!S_ISREG(info.st_mode))
        return false;
    text.reserve(static_cast<size_t>(std::min(info.st_size, LargestFile)));
    char buffer[65536];
    while (text.size() <= static_cast<size_t>(LargestFile)) {
        ssize_t got = read(fd, buffer, sizeof buffer);
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            return false;
        if (got == 0)
            break;
        text.append(buffer, static_cast<size_t>(got));
    }
    return text.size() >= static_cast<size_t>(info.st_size);
}

// The file as it is now: the cached snapshot when there is one and the file has not changed
// since, else read afresh. Never blocks: a FIFO or a device in the file's place is opened
// without waiting and then refused.
std::shared_ptr<const Snapshot> Load(const Resolved& r,
                                     const std::shared_ptr<const Snapshot>& cached) {
    if (!r.Usable)
        return UnreadableSnapshot();
    if (!r.Exists) {
        auto missing = std::make_shared<Snapshot>();
        missing->Target = r.Target;
        return missing;
    }
    if (!S_ISREG(r.Info.st_mode))
        return UnreadableSnapshot();
    if (cached && cached->Exists && cached->Target == r.Target &&
        cached->Stamp == FileStamp::Of(r.Info))
        return cached;
    // A file of many megabytes would cost its size several times over to read, parse and
    // write back; it is no settings file of ours, and is not read at all.
    const auto tooLarge = [&r](const FileStamp& stamp) {
        auto large = std::make_shared<Snapshot>();
        large->Target = r.Target;
        large->Exists = true;
        large->Stamp = stamp;
        large->State = FileState::TooLarge;
        return std::shared_ptr<const Snapshot>(std::move(large));
    };
    if (r.Info.st_size > LargestFile)
        return tooLarge(FileStamp::Of(r.Info));

    int fd = open(r.Target.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
    if (fd < 0)
        return UnreadableSnapshot();
    auto loaded = std::make_shared<Snapshot>();
    loaded->Target = r.Target;
    loaded->Exists = true;
    struct stat info {};
    std::string text;
    const bool read = fstat(fd, &info) == 0 && ReadAll(fd, info, text);
    close(fd);
    if (!read)
        return UnreadableSnapshot();
    if (text.size() > static_cast<size_t>(LargestFile))
        return tooLarge(FileStamp::Of(info));
    loaded->Stamp = FileStamp::Of(info);
    if (std::optional<SettingsData> data = SettingsData::Parse(text)) {
        loaded->Data = std::move(*data);
    } else {
        loaded->State = FileState::Damaged;
        loaded->Text = std::move(text);
    }
    return loaded;
}

// Holds the lock file beside a store's file; two processes (and two stores of one process)
// exclude each other while one changes it. A lock held elsewhere for longer than the wait
// fails the change, as a busy key does in the registry.
class FileLock {
public:
    explicit FileLock(const std::filesystem::path& file) {
        const std::string lockPath = file.string() + ".lock";
        Fd = open(lockPath.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK, 0600);
        struct stat info {};
        if (Fd >= 0 && (fstat(Fd, &info) != 0 || !S_ISREG(info.st_mode))) {
            close(Fd);
            Fd = -1;
        }
        if (Fd < 0)
            return;
        const auto deadline = std::chrono::steady_clock::now() + LockWait;
        auto pause = std::chrono::microseconds(50);
        while (flock(Fd, LOCK_EX | LOCK_NB) != 0) {
            if ((errno != EWOULDBLOCK && errno != EINTR) ||
                std::chrono::steady_clock::now() >= deadline) {
                close(Fd);
                Fd = -1;
                return;
            }
            std::this_thread::sleep_for(pause);
            pause = std::min<std::chrono::microseconds>(pause * 2, LockPollLongest);
        }
    }
    ~FileLock() {
        if (Fd >= 0)
            close(Fd);
    }
    FileLock(const FileLock&) = delete;
    FileLock& operator=(const FileLock&) = delete;
    bool Held() const { return Fd >= 0; }

private:
    int Fd = -1;
};

// Writes a file that must not exist yet, with the mode given (0600 unless said); false when it
// could not be written.
bool WriteNew(const std::string& path, const std::string& text, mode_t mode = 0600) {
    int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0)
        return false;
    fchmod(fd, mode);
    size_t done = 0;
    bool ok = true;
    while (done < text.size()) {
        ssize_t put = write(fd, text.data() + done, text.size() - done);
        if (put < 0 && errno == EINTR)
            continue;
        if (put <= 0) {
            ok = false;
            break;
        }
        done += static_cast<size_t>(put);
    }
    ok = ok && fsync(fd) == 0;
    ok = close(fd) == 0 && ok;
    if (!ok) {
        // The caller tells the reason: the clean-up must not change it.
        const int error = errno;
        unlink(path.c_str());
        errno = error;
    }
    return ok;
}

// A file that is not ours is kept beside it as "<name>.bad" (or "<name>.bad.N" when that is
// taken) before the write that replaces it: a damaged one is copied, so that a hand edit gone
// wrong can still be mended; one far too large is moved aside whole, unread.
bool KeepDamaged(const Snapshot& loaded) {
    const std::string base = loaded.Target.string() + ".bad";
    for (int n = 0; n < 100; ++n) {
        const std::string name = n ? base + "." + std::to_string(n) : base;
        bool kept = false;
        if (loaded.State == FileState::TooLarge) {
            kept = renameat2(AT_FDCWD, loaded.Target.c_str(), AT_FDCWD, name.c_str(),
                             RENAME_NOREPLACE) == 0;
            // A file system without the no-replace rename: a second name, then the first goes.
            if (!kept && errno == EINVAL && link(loaded.Target.c_str(), name.c_str()) == 0)
                kept = unlink(loaded.Target.c_str()) == 0 || errno == ENOENT;
        } else {
            kept = WriteNew(name, loaded.Text);
        }
        if (kept)
            return true;
        if (errno != EEXIST)
            return false;
    }
    return false;
}

// Replaces the file by the text, with the mode given; the stamp of the new file on success.
std::optional<FileStamp> Save(const std::filesystem::path& file, const std::string& text,
                              mode_t mode) {
    std::string temporary = file.string() + ".tmp" + std::to_string(getpid());
    // A temporary file left by a process that had our number before is not ours to keep.
    unlink(temporary.c_str());
    const LiveTemporary kept(temporary);
    if (!WriteNew(temporary, text, mode))
        return std::nullopt;
    struct stat info {};
    if (stat(temporary.c_str(), &info) != 0 || rename(temporary.c_str(), file.c_str()) != 0) {
        const int error = errno;
        unlink(temporary.c_str());
        errno = error;
        return std::nullopt;
    }
    int folder = open(FolderOf(file).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folder >= 0) {
        fsync(folder);
        close(folder);
    }
    return FileStamp::Of(info);
}

std::filesystem::path UserStorePath() {
    const char* config = std::getenv("XDG_CONFIG_HOME");
    std::filesystem::path base;
    if (config && config[0] == '/') {
        base = config;
    } else {
        // Never a shared folder in place of a home that cannot be found.
        const std::string home = HomeFolder();
        if (home.empty())
            return {};
        base = std::filesystem::path(home) / ".config";
    }
    return base / "Kestro" / "settings.reg";
}

} // namespace

SettingsStore& SettingsStore::User() {
    // Looked up at every call so that tests can point XDG_CONFIG_HOME elsewhere.
    static thread_local std::unique_ptr<SettingsStore> store;
    std::filesystem::path path = UserStorePath();
    if (!store || store->File() != path)
        store = std::make_unique<SettingsStore>(path);
    return *store;
}

SettingsStore::SettingsStore(std::filesystem::path file) : Path(std::move(file)) {}

SettingsStore::~SettingsStore() = default;

std::shared_ptr<const Snapshot> SettingsStore::Current() {
    if (Path.empty())
        return UnreadableSnapshot();
    // Readers take no lock: a change replaces the file by rename, so a read sees the old file
    // or the new one whole.
    std::lock_guard<std::mutex> guard(Mutex);
    std::shared_ptr<const Snapshot> now = Load(Resolve(Path), Cached);
    if (now->State != FileState::Unreadable && now->Exists)
        Cached = now;
    return now;
}

// Takes the file's lock and its contents for one change and writes the result. The change
// returns false when it leaves the contents as they were, so there is nothing to write; it
// leaves its outcome in result.
StoreResult SettingsStore::Fail(const char* reason) {
    std::lock_guard<std::mutex> guard(FailureMutex);
    Failure = reason ? reason : std::strerror(errno);
    return StoreResult::Failed;
}

std::string SettingsStore::LastFailure() const {
    std::lock_guard<std::mutex> guard(FailureMutex);
    return Failure;
}

template <typename Change> StoreResult SettingsStore::ChangeFile(Change change) {
    {
        std::lock_guard<std::mutex> guard(FailureMutex);
        Failure.clear();
    }
    if (Path.empty())
        return Fail("no home folder is known to keep it in");
    if (!MakePrivateFolders(FolderOf(Path)))
        return Fail(nullptr);
    std::lock_guard<std::mutex> guard(Mutex);
    // The lock sits beside the file the data goes to. Should a link change while the lock is
    // taken, the lock beside the new target is taken instead.
    for (int attempt = 0; attempt < 3; ++attempt) {
        Resolved before = Resolve(Path);
        if (!before.Usable)
            return Fail(before.Problem);
        if (before.FolderMissing) {
            if (!MakePrivateFolders(FolderOf(before.Target)))
                return Fail(nullptr);
            before = Resolve(Path);
            if (!before.Usable || before.FolderMissing)
                return Fail(before.Usable ? UnsafeReason : before.Problem);
        }
        // Nothing is locked, nor made, beside what is no file (a link may lead into /dev).
        if (before.Exists && !S_ISREG(before.Info.st_mode))
            return Fail(UnreadableBecause(before));
        FileLock lock(before.Target);
        if (!lock.Held())
            return Fail(errno == EWOULDBLOCK ? "another program keeps it locked" : nullptr);
        const Resolved r = Resolve(Path);
        if (r.Target != before.Target)
            continue;
        // Read afresh: two quick changes by another process can leave a file that the stamp
        // does not tell from the cached one, and a change must never lose one of those.
        std::shared_ptr<const Snapshot> loaded = Load(r, nullptr);
        if (loaded->State == FileState::Unreadable)
            return Fail(UnreadableBecause(r));
        SettingsData data = loaded->Data;
        StoreResult result = StoreResult::Ok;
        if (!change(data, result))
            return result;
        if ((loaded->State == FileState::Damaged || loaded->State == FileState::TooLarge) &&
            !KeepDamaged(*loaded))
            return Fail(nullptr);
        // The store's own file is private; a file that a link leads to is the user's, and keeps
        // the permission bits the user gave it.
        const mode_t mode = r.Exists && r.Target != Path ? r.Info.st_mode & 0777 : 0600;
        const std::optional<FileStamp> stamp = Save(r.Target, data.Serialise(), mode);
        if (!stamp) {
            Cached.reset();
            return Fail(nullptr);
        }
        auto saved = std::make_shared<Snapshot>();
        saved->Data = std::move(data);
        saved->Target = r.Target;
        saved->Exists = true;
        saved->Stamp = *stamp;
        Cached = std::move(saved);
        return result;
    }
    return Fail("its folder kept changing while it was written");
}

StoreResult SettingsStore::CreateKey(std::string_view key) {
    if (!SettingsData::AcceptableKey(key))
        return StoreResult::Failed;
    return ChangeFile([&](SettingsData& data, StoreResult&) {
        if (data.FindKey(key))
            return false;
        data.MakeKey(key);
        return true;
    });
}

StoreResult SettingsStore::OpenKey(std::string_view key) {
    if (!SettingsData::AcceptableKey(key))
        return StoreResult::NoKey;
    return Current()->Data.KeyExists(key) ? StoreResult::Ok : StoreResult::NoKey;
}

StoreResult SettingsStore::Lookup(std::string_view key, std::string_view name,
                                  std::shared_ptr<const Snapshot>& now,
                                  const SettingsValue*& value) {
    if (!SettingsData::AcceptableKey(key))
        return StoreResult::NoKey;
    now = Current();
    const SettingsKey* k = now->Data.FindKey(key);
    if (!k)
        return now->Data.KeyExists(key) ? StoreResult::NoValue : StoreResult::NoKey;
    value = k->Find(name);
    return value ? StoreResult::Ok : StoreResult::NoValue;
}

StoreResult SettingsStore::QueryValue(std::string_view key, std::string_view name, ValueType& type,
                                      void* buffer, uint32_t capacity, uint32_t& size) {
    std::shared_ptr<const Snapshot> now;
    const SettingsValue* v = nullptr;
    if (StoreResult found = Lookup(key, name, now, v); found != StoreResult::Ok)
        return found;
    type = v->Type;
    const auto needed = static_cast<uint32_t>(v->Bytes.size());
    size = needed;
    if (!buffer)
        return StoreResult::Ok;
    if (needed > capacity)
        return StoreResult::TooLarge;
    if (needed)
        std::memcpy(buffer, v->Bytes.data(), needed);
    return StoreResult::Ok;
}

StoreResult SettingsStore::ReadValue(std::string_view key, std::string_view name,
                                     ValueType expected, std::vector<uint8_t>& data,
                                     uint32_t maxBytes) {
    // One look at the file answers both the size and the bytes.
    std::shared_ptr<const Snapshot> now;
    const SettingsValue* v = nullptr;
    if (StoreResult found = Lookup(key, name, now, v); found != StoreResult::Ok)
        return found;
    if (v->Type != expected)
        return StoreResult::WrongType;
    if (v->Bytes.size() > maxBytes)
        return StoreResult::TooLarge;
    data = v->Bytes;
    return StoreResult::Ok;
}

StoreResult SettingsStore::SetValue(std::string_view key, std::string_view name, ValueType type,
                                    const void* data, uint32_t size) {
    if (!SettingsData::AcceptableKey(key) || !SettingsData::Printable(name) || (size && !data) ||
        (type == ValueType::Dword && size != 4))
        return StoreResult::Failed;
    return ChangeFile([&](SettingsData& settings, StoreResult&) {
        settings.MakeKey(key).Set(name, type, static_cast<const uint8_t*>(data), size);
        return true;
    });
}

StoreResult SettingsStore::DeleteValue(std::string_view key, std::string_view name) {
    if (!SettingsData::AcceptableKey(key))
        return StoreResult::NoKey;
    // A damaged file holds nothing to delete, and is left as it is.
    return ChangeFile([&](SettingsData& settings, StoreResult& result) {
        SettingsKey* k = settings.FindKey(key);
        if (!k) {
            result = StoreResult::NoKey;
            return false;
        }
        if (!k->Remove(name)) {
            result = StoreResult::NoValue;
            return false;
        }
        return true;
    });
}

StoreResult SettingsStore::ReadDword(std::string_view key, std::string_view name, uint32_t& value) {
    std::vector<uint8_t> data;
    StoreResult result = ReadValue(key, name, ValueType::Dword, data, 4);
    if (result == StoreResult::Ok)
        std::memcpy(&value, data.data(), 4);
    return result;
}

StoreResult SettingsStore::SetDword(std::string_view key, std::string_view name, uint32_t value) {
    return SetValue(key, name, ValueType::Dword, &value, 4);
}

StoreResult SettingsStore::ReadString(std::string_view key, std::string_view name,
                                      std::string& value, uint32_t maxBytes) {
    std::vector<uint8_t> data;
    StoreResult result = ReadValue(key, name, ValueType::String, data, maxBytes);
    if (result != StoreResult::Ok)
        return result;
    // Texts are read as C strings: a terminating zero, when one was stored, ends them.
    auto end = std::find(data.begin(), data.end(), uint8_t{0});
    value.assign(data.begin(), end);
    return result;
}

StoreResult SettingsStore::SetString(std::string_view key, std::string_view name,
                                     std::string_view value) {
    return SetValue(key, name, ValueType::String, value.data(),
                    static_cast<uint32_t>(value.size()));
}

} // namespace platform
