#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace platform {

// The value types of the store, numbered as the registry numbers them.
enum class ValueType : uint32_t { String = 1, Binary = 3, Dword = 4 };

// Hashing and comparing names without regard to ASCII case, for lookups by any text view.
struct FoldedHash {
    using is_transparent = void;
    size_t operator()(std::string_view text) const;
};
struct FoldedEqual {
    using is_transparent = void;
    bool operator()(std::string_view a, std::string_view b) const;
};
template <typename T> using FoldedMap = std::unordered_map<std::string, T, FoldedHash, FoldedEqual>;

struct SettingsValue {
    std::string Name;
    ValueType Type = ValueType::String;
    std::vector<uint8_t> Bytes;
};

// A key's values in the order they were written, found by name in constant time.
class SettingsKey {
public:
    explicit SettingsKey(std::string name) : Name(std::move(name)) {}

    const std::string& GetName() const { return Name; }
    const std::vector<SettingsValue>& Values() const { return Entries; }

    const SettingsValue* Find(std::string_view name) const;
    // Replaces the value of that name, or adds it at the end.
    void Set(std::string_view name, ValueType type, const uint8_t* bytes, size_t size);
    // Adds a value that must not exist yet; false when it does.
    bool Add(SettingsValue value);
    bool Remove(std::string_view name);

private:
    // Up to this many values a scan is quicker than the index, which is kept only above it.
    static constexpr size_t ScanLimit = 8;
    // The place of the value of that name, Values().size() when there is none.
    size_t Position(std::string_view name) const;
    void Reindex();

    std::string Name;
    std::vector<SettingsValue> Entries;
    FoldedMap<size_t> Index;
};

// The contents of a settings file in the REGEDIT4 style: keys in the order they were written,
// found by name in constant time, so that reading and changing are linear in the file's size.
// A key exists when it was made itself or when a key below it exists, as in the registry.
class SettingsData {
public:
    // Nothing when the text is not a well-formed settings file. An empty text, or one of only
    // blank lines and comments, is an empty store.
    static std::optional<SettingsData> Parse(std::string_view text);
    std::string Serialise() const;

    const std::vector<SettingsKey>& AllKeys() const { return Keys; }
    const SettingsKey* FindKey(std::string_view name) const;
    SettingsKey* FindKey(std::string_view name);
    bool KeyExists(std::string_view name) const;
    // The key of that name, made at the end when it is missing.
    SettingsKey& MakeKey(std::string_view name);

    // What a key's name may be: printable, without ']' and without a leading or closing '\'.
    static bool AcceptableKey(std::string_view name);
    // Printable ASCII only: what a name may hold and what a text value is written as.
    static bool Printable(std::string_view text);

private:
    // Adds a key that must not exist yet; null when it does.
    SettingsKey* AddKey(std::string_view name);

    // A key's name cut before one of its '\': the folded hash of that beginning and its length.
    struct Beginning {
        uint64_t Hash;
        size_t Length;
        bool operator==(const Beginning&) const = default;
    };
    struct BeginningHash {
        size_t operator()(const Beginning& b) const;
    };

    std::vector<SettingsKey> Keys;
    FoldedMap<size_t> Index;
    // Every key that has a key below it, whether or not it was made itself, with one key below
    // it. Kept by hash so that a deep key costs its length, not its length squared.
    std::unordered_map<Beginning, size_t, BeginningHash> Parents;
};

} // namespace platform
