#include "platform/SettingsStore.h"

#include "platform/Folders.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <sstream>

namespace platform {
namespace {

constexpr std::string_view Header = "REGEDIT4";
constexpr std::string_view Root = "HKEY_CURRENT_USER\\";

struct Value {
    std::string Name;
    ValueType Type = ValueType::String;
    std::vector<uint8_t> Bytes;
};

struct Key {
    std::string Name;
    std::vector<Value> Values;
};

using Model = std::vector<Key>;

bool SameText(std::string_view a, std::string_view b) {
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i) {
        unsigned char x = static_cast<unsigned char>(a[i]);
        unsigned char y = static_cast<unsigned char>(b[i]);
        if (x >= 'A' && x <= 'Z')
            x = static_cast<unsigned char>(x - 'A' + 'a');
        if (y >= 'A' && y <= 'Z')
            y = static_cast<unsigned char>(y - 'A' + 'a');
        if (x != y)
            return false;
    }
    return true;
}

bool Printable(std::string_view text) {
    for (char c : text)
        if (static_cast<unsigned char>(c) < 0x20 || static_cast<unsigned char>(c) > 0x7E)
            return false;
    return true;
}

bool AcceptableKey(std::string_view key) {
    return !key.empty() && Printable(key) && key.find(']') == std::string_view::npos &&
           key.front() != '\\' && key.back() != '\\';
}

Key* FindKey(Model& model, std::string_view name) {
    for (Key& k : model)
        if (SameText(k.Name, name))
            return &k;
    return nullptr;
}

// A key exists when it was made itself or when a key below it exists, as in the registry.
bool KeyExists(const Model& model, std::string_view name) {
    for (const Key& k : model) {
        if (SameText(k.Name, name))
            return true;
        if (k.Name.size() > name.size() && k.Name[name.size()] == '\\' &&
            SameText(std::string_view(k.Name).substr(0, name.size()), name))
            return true;
    }
    return false;
}

Value* FindValue(Key& key, std::string_view name) {
    for (Value& v : key.Values)
        if (SameText(v.Name, name))
            return &v;
    return nullptr;
}

// ---- the text form

std::string Quote(std::string_view text) {
    std::string out = "\"";
    for (char c : text) {
        if (c == '\\' || c == '"')
            out += '\\';
        out += c;
    }
    return out + "\"";
}

std::string HexBytes(const std::vector<uint8_t>& bytes) {
    std::string out;
    char buffer[4];
    for (size_t i = 0; i < bytes.size(); ++i) {
        std::snprintf(buffer, sizeof buffer, "%02x", bytes[i]);
        if (i)
            out += ',';
        out += buffer;
    }
    return out;
}

std::string Serialise(const Model& model) {
    std::string out(Header);
    out += "\n";
    for (const Key& k : model) {
        out += "\n[";
        out += Root;
        out += k.Name;
        out += "]\n";
        for (const Value& v : k.Values) {
            out += v.Name.empty() ? std::string("@") : Quote(v.Name);
            out += '=';
            std::string_view text(reinterpret_cast<const char*>(v.Bytes.data()), v.Bytes.size());
            if (v.Type == ValueType::Dword && v.Bytes.size() == 4) {
                uint32_t d = 0;
                std::memcpy(&d, v.Bytes.data(), 4);
                char buffer[16];
                std::snprintf(buffer, sizeof buffer, "dword:%08x", d);
                out += buffer;
            } else if (v.Type == ValueType::String && Printable(text)) {
                out += Quote(text);
            } else if (v.Type == ValueType::Binary) {
                out += "hex:" + HexBytes(v.Bytes);
            } else {
                char buffer[16];
                std::snprintf(buffer, sizeof buffer, "hex(%x):", static_cast<unsigned>(v.Type));
                out += buffer + HexBytes(v.Bytes);
            }
            out += '\n';
        }
    }
    return out;
}

// Reads a quoted text at position i of line; false when it is not well formed.
bool Unquote(std::string_view line, size_t& i, std::string& out) {
    if (i >= line.size() || line[i] != '"')
        return false;
    ++i;
    out.clear();
    while (i < line.size()) {
        char c = line[i++];
        if (c == '"')
            return true;
        if (c == '\\') {
            if (i >= line.size())
                return false;
            c = line[i++];
        }
        out += c;
    }
    return false;
}

bool ParseHex(std::string_view text, std::vector<uint8_t>& out) {
    out.clear();
    if (text.empty())
        return true;
    size_t i = 0;
    while (true) {
        if (i + 2 > text.size())
            return false;
        unsigned value = 0;
        for (int k = 0; k < 2; ++k) {
            char c = text[i + k];
            unsigned digit = c >= '0' && c <= '9'   ? unsigned(c - '0')
                             : c >= 'a' && c <= 'f' ? unsigned(c - 'a' + 10)
                             : c >= 'A' && c <= 'F' ? unsigned(c - 'A' + 10)
                                                    : 16u;
            if (digit > 15)
                return false;
            value = value * 16 + digit;
        }
        out.push_back(static_cast<uint8_t>(value));
        i += 2;
        if (i == text.size())
            return true;
        if (text[i] != ',')
            return false;
        ++i;
    }
}

std::optional<Model> Parse(const std::string& text) {
    Model model;
    std::istringstream lines(text);
    std::string line;
    bool sawHeader = false;
    Key* current = nullptr;
    while (std::getline(lines, line)) {
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        // Blank lines and comments (";" in the first column) carry nothing.
        if (line.empty() || line.front() == ';')
            continue;
        if (!sawHeader) {
            if (line != Header)
                return std::nullopt;
            sawHeader = true;
            continue;
        }
        if (line.front() == '[') {
            if (line.back() != ']')
                return std::nullopt;
            std::string_view name = std::string_view(line).substr(1, line.size() - 2);
            if (name.size() <= Root.size() || !SameText(name.substr(0, Root.size()), Root))
                return std::nullopt;
            name.remove_prefix(Root.size());
            if (!AcceptableKey(name) || FindKey(model, name))
                return std::nullopt;
            model.push_back(Key{std::string(name), {}});
            current = &model.back();
            continue;
        }
        if (!current)
            return std::nullopt;
        Value v;
        size_t i = 0;
        if (line.front() == '@') {
            i = 1;
        } else if (!Unquote(line, i, v.Name)) {
            return std::nullopt;
        }
        if (i >= line.size() || line[i] != '=')
            return std::nullopt;
        std::string_view data = std::string_view(line).substr(i + 1);
        if (data.substr(0, 6) == "dword:") {
            std::string digits(data.substr(6));
            if (digits.size() != 8 ||
                digits.find_first_not_of("0123456789abcdefABCDEF") != std::string::npos)
                return std::nullopt;
            uint32_t d = static_cast<uint32_t>(std::strtoul(digits.c_str(), nullptr, 16));
            v.Type = ValueType::Dword;
            v.Bytes.resize(4);
            std::memcpy(v.Bytes.data(), &d, 4);
        } else if (!data.empty() && data.front() == '"') {
            std::string s;
            size_t j = 0;
            if (!Unquote(data, j, s) || j != data.size())
                return std::nullopt;
            v.Type = ValueType::String;
            v.Bytes.assign(s.begin(), s.end());
        } else if (data.substr(0, 4) == "hex:") {
            v.Type = ValueType::Binary;
            if (!ParseHex(data.substr(4), v.Bytes))
                return std::nullopt;
        } else if (data.substr(0, 4) == "hex(") {
            size_t close = data.find("):");
            if (close == std::string_view::npos)
                return std::nullopt;
            std::string number(data.substr(4, close - 4));
            unsigned long type = std::strtoul(number.c_str(), nullptr, 16);
            if (type != 1 && type != 3 && type != 4)
                return std::nullopt;
            v.Type = static_cast<ValueType>(type);
            if (!ParseHex(data.substr(close + 2), v.Bytes))
                return std::nullopt;
            if (v.Type == ValueType::Dword && v.Bytes.size() != 4)
                return std::nullopt;
        } else {
            return std::nullopt;
        }
        if (FindValue(*current, v.Name))
            return std::nullopt;
        current->Values.push_back(std::move(v));
    }
    return model;
}

// ---- the file

// Holds the lock file of a store; two processes (and two stores of one process) exclude each
// other while one writes.
class FileLock {
public:
    FileLock(const std::filesystem::path& file, bool exclusive) {
        std::string lockPath = file.string() + ".lock";
        Fd = open(lockPath.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
        if (Fd >= 0)
            while (flock(Fd, exclusive ? LOCK_EX : LOCK_SH) != 0 && errno == EINTR) {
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

// Where the store's text really lives: a settings file that is a symbolic link (kept with the
// user's dotfiles, say) is read and replaced at the link's target, so the link stays in place.
std::optional<std::filesystem::path> Target(std::filesystem::path file) {
    for (int hops = 0; hops < 40; ++hops) {
        struct stat info {};
        if (lstat(file.c_str(), &info) != 0 || !S_ISLNK(info.st_mode))
            return file;
        std::error_code error;
        std::filesystem::path next = std::filesystem::read_symlink(file, error);
        if (error)
            return std::nullopt;
        file = (next.is_absolute() ? next : file.parent_path() / next).lexically_normal();
    }
    return std::nullopt;
}

enum class FileState {
    Read,       // parsed, or missing (an empty store)
    Unreadable, // it exists but could not be read: it must not be replaced
    Damaged,    // read but not understood: kept aside before it is replaced
};

struct Loaded {
    Model Data;
    FileState State = FileState::Read;
    std::filesystem::path Target;
    std::string Text;
};

// Reads the whole file; a file shorter than its size or not a plain file counts as unreadable.
bool ReadAll(int fd, std::string& text) {
    struct stat info {};
    if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode))
        return false;
    char buffer[4096];
    while (true) {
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

// Every state reads as its model (empty unless Read); only a write tells the states apart.
Loaded Load(const std::filesystem::path& file) {
    Loaded loaded;
    std::optional<std::filesystem::path> target = Target(file);
    if (!target) {
        loaded.State = FileState::Unreadable;
        return loaded;
    }
    loaded.Target = *target;
    int fd = open(target->c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0) {
        if (errno != ENOENT)
            loaded.State = FileState::Unreadable;
        return loaded;
    }
    bool read = ReadAll(fd, loaded.Text);
    close(fd);
    if (!read) {
        loaded.State = FileState::Unreadable;
        loaded.Text.clear();
        return loaded;
    }
    std::optional<Model> model = Parse(loaded.Text);
    if (model)
        loaded.Data = std::move(*model);
    else
        loaded.State = FileState::Damaged;
    return loaded;
}

// Writes a file that must not exist yet, with mode 0600; false when it could not be written.
bool WriteNew(const std::string& path, const std::string& text) {
    int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0)
        return false;
    fchmod(fd, 0600);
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
    if (!ok)
        unlink(path.c_str());
    return ok;
}

// A damaged file is copied to "<name>.bad" (or "<name>.bad.N" when that is taken) before the
// write that replaces it, so that a hand edit gone wrong can still be mended.
bool KeepDamaged(const Loaded& loaded) {
    std::string base = loaded.Target.string() + ".bad";
    for (int n = 0; n < 100; ++n) {
        std::string name = n ? base + "." + std::to_string(n) : base;
        if (WriteNew(name, loaded.Text))
            return true;
        if (errno != EEXIST)
            return false;
    }
    return false;
}

// Loads for a change. Nothing is returned when the file must be left alone: it could not be
// read, or it is damaged and could not be kept aside.
std::optional<Loaded> LoadForChange(const std::filesystem::path& file) {
    Loaded loaded = Load(file);
    if (loaded.State == FileState::Unreadable)
        return std::nullopt;
    if (loaded.State == FileState::Damaged && !KeepDamaged(loaded))
        return std::nullopt;
    return loaded;
}

bool MakeFolders(const std::filesystem::path& folder) {
    std::error_code error;
    if (std::filesystem::is_directory(folder, error))
        return true;
    if (folder.has_parent_path() && folder.parent_path() != folder &&
        !MakeFolders(folder.parent_path()))
        return false;
    return mkdir(folder.c_str(), 0700) == 0 || errno == EEXIST;
}

bool Save(const std::filesystem::path& file, const Model& model) {
    if (!MakeFolders(file.parent_path()))
        return false;
    std::string temporary = file.string() + ".tmp" + std::to_string(getpid());
    // A temporary file left by a process that had our number before is not ours to keep.
    unlink(temporary.c_str());
    if (!WriteNew(temporary, Serialise(model)))
        return false;
    if (rename(temporary.c_str(), file.c_str()) != 0) {
        unlink(temporary.c_str());
        return false;
    }
    int folder = open(file.parent_path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folder >= 0) {
        fsync(folder);
        close(folder);
    }
    return true;
}

std::filesystem::path UserStorePath() {
    const char* config = std::getenv("XDG_CONFIG_HOME");
    std::filesystem::path base;
    if (config && config[0] == '/') {
        base = config;
    } else {
        const char* home = std::getenv("HOME");
        base = std::filesystem::path(home && home[0] == '/' ? home : "/tmp") / ".config";
    }
    return base / "Kestro" / "settings.reg";
}

// Takes the file's lock and its contents for one change and writes the result. The change
// returns false when it leaves the contents as they were, so there is nothing to write.
template <typename Change>
StoreResult ChangeFile(const std::filesystem::path& file, Change change) {
    if (!MakeFolders(file.parent_path()))
        return StoreResult::Failed;
    FileLock lock(file, true);
    if (!lock.Held())
        return StoreResult::Failed;
    std::optional<Loaded> loaded = LoadForChange(file);
    if (!loaded)
        return StoreResult::Failed;
    if (!change(loaded->Data))
        return StoreResult::Ok;
    return Save(loaded->Target, loaded->Data) ? StoreResult::Ok : StoreResult::Failed;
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

StoreResult SettingsStore::CreateKey(std::string_view key) {
    if (!AcceptableKey(key))
        return StoreResult::Failed;
    return ChangeFile(Path, [&](Model& model) {
        if (FindKey(model, key))
            return false;
        model.push_back(Key{std::string(key), {}});
        return true;
    });
}

StoreResult SettingsStore::OpenKey(std::string_view key) {
    if (!AcceptableKey(key))
        return StoreResult::NoKey;
    FileLock lock(Path, false);
    return KeyExists(Load(Path).Data, key) ? StoreResult::Ok : StoreResult::NoKey;
}

StoreResult SettingsStore::QueryValue(std::string_view key, std::string_view name, ValueType& type,
                                      void* buffer, uint32_t capacity, uint32_t& size) {
    if (!AcceptableKey(key))
        return StoreResult::NoKey;
    Model model;
    {
        FileLock lock(Path, false);
        model = Load(Path).Data;
    }
    Key* k = FindKey(model, key);
    if (!k)
        return KeyExists(model, key) ? StoreResult::NoValue : StoreResult::NoKey;
    Value* v = FindValue(*k, name);
    if (!v)
        return StoreResult::NoValue;
    type = v->Type;
    uint32_t needed = static_cast<uint32_t>(v->Bytes.size());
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
    ValueType type{};
    uint32_t size = 0;
    StoreResult result = QueryValue(key, name, type, nullptr, 0, size);
    if (result != StoreResult::Ok)
        return result;
    if (type != expected)
        return StoreResult::WrongType;
    if (size > maxBytes)
        return StoreResult::TooLarge;
    std::vector<uint8_t> bytes(size);
    // The value may change between the two reads; the second read decides.
    result = QueryValue(key, name, type, bytes.data(), size, size);
    if (result == StoreResult::Ok && type != expected)
        return StoreResult::WrongType;
    if (result == StoreResult::Ok) {
        bytes.resize(size);
        data = std::move(bytes);
    }
    return result;
}

StoreResult SettingsStore::SetValue(std::string_view key, std::string_view name, ValueType type,
                                    const void* data, uint32_t size) {
    if (!AcceptableKey(key) || !Printable(name) || (size && !data) ||
        (type == ValueType::Dword && size != 4))
        return StoreResult::Failed;
    return ChangeFile(Path, [&](Model& model) {
        Key* k = FindKey(model, key);
        if (!k) {
            model.push_back(Key{std::string(key), {}});
            k = &model.back();
        }
        Value* v = FindValue(*k, name);
        if (!v) {
            k->Values.push_back(Value{std::string(name), type, {}});
            v = &k->Values.back();
        }
        v->Type = type;
        const auto* bytes = static_cast<const uint8_t*>(data);
        v->Bytes.assign(bytes, bytes + size);
        return true;
    });
}

StoreResult SettingsStore::DeleteValue(std::string_view key, std::string_view name) {
    if (!AcceptableKey(key))
        return StoreResult::NoKey;
    FileLock lock(Path, true);
    if (!lock.Held())
        return StoreResult::Failed;
    // A file that cannot be read is left alone; a damaged one holds nothing to delete.
    Loaded loaded = Load(Path);
    if (loaded.State == FileState::Unreadable)
        return StoreResult::Failed;
    Key* k = FindKey(loaded.Data, key);
    if (!k)
        return StoreResult::NoKey;
    for (auto it = k->Values.begin(); it != k->Values.end(); ++it) {
        if (SameText(it->Name, name)) {
            k->Values.erase(it);
            return Save(loaded.Target, loaded.Data) ? StoreResult::Ok : StoreResult::Failed;
        }
    }
    return StoreResult::NoValue;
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
