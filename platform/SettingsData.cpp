/*
 * Keeps settings in memory as keys with named values and converts them from and to a line-based
 * text form. Parse cuts the text into lines, sends bracketed lines to AddKey and hands value lines
 * through ParseData to the current key; Serialise walks the same vectors back into text. The
 * vectors keep the order, while the hash maps beside them hold positions in those vectors, so a
 * change to a vector must reach its map too. Names match without regard to ASCII case because
 * hashing and comparing share one folding function. Pointers from the lookups last only until the
 * vector behind them grows or shifts.
 */
#include "platform/SettingsData.h"

#include <cstdio>
#include <cstring>

namespace platform {
namespace {

constexpr std::string_view Header = "REGEDIT4";
constexpr std::string_view Root = "HKEY_CURRENT_USER\\";
constexpr size_t ManyKeys = 64;

// Changes A to Z alone and ignores the locale, so a hash does not depend on the environment. Bytes
// above 0x7F pass through as they are.
unsigned char Fold(char c) {
    const auto u = static_cast<unsigned char>(c);
    return u >= 'A' && u <= 'Z' ? static_cast<unsigned char>(u - 'A' + 'a') : u;
}

// FNV-1a over the folded bytes, a byte at a time so that a text's beginnings hash on the way.
constexpr uint64_t FoldedStart = 14695981039346656037ull;
uint64_t FoldedStep(uint64_t hash, char c) {
    return (hash ^ Fold(c)) * 1099511628211ull;
}
// Must start and step exactly as the running hash in AddKey does: KeyExists looks up a whole name
// hashed here among the beginnings hashed there.
uint64_t Folded(std::string_view text) {
    uint64_t hash = FoldedStart;
    for (char c : text)
        hash = FoldedStep(hash, c);
    return hash;
}

bool SameText(std::string_view a, std::string_view b) {
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (Fold(a[i]) != Fold(b[i]))
            return false;
    return true;
}

// ---- the text form

void AppendQuoted(std::string& out, std::string_view text) {
    // Both the quote and the backslash get a backslash in front, so a\b is written as "a\\b" and
    // Unquote gets the same text back.
    out += '"';
    for (char c : text) {
        if (c == '\\' || c == '"')
            out += '\\';
        out += c;
    }
    out += '"';
}

void AppendHex(std::string& out, const std::vector<uint8_t>& bytes) {
    static constexpr char Digits[] = "0123456789abcdef";
    for (size_t i = 0; i < bytes.size(); ++i) {
        if (i)
            out += ',';
        out += Digits[bytes[i] >> 4];
        out += Digits[bytes[i] & 15];
    }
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
        // Whatever follows a backslash is taken literally, so \n yields the letter n and not a
        // line break. A backslash at the very end leaves the text unclosed and fails.
        if (c == '\\') {
            if (i >= line.size())
                return false;
            c = line[i++];
        }
        out += c;
    }
    return false;
}

int HexDigit(char c) {
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// A number of one to eight hexadecimal digits.
std::optional<uint32_t> HexNumber(std::string_view digits) {
    // Eight digits fill 32 bits exactly; with more, the multiplication below would wrap round
    // unnoticed.
    if (digits.empty() || digits.size() > 8)
        return std::nullopt;
    uint32_t number = 0;
    for (char c : digits) {
        const int digit = HexDigit(c);
        if (digit < 0)
            return std::nullopt;
        number = number * 16 + static_cast<uint32_t>(digit);
    }
    return number;
}

bool ParseHex(std::string_view text, std::vector<uint8_t>& out) {
    out.clear();
    // Nothing after the colon is valid data of zero bytes, which is what AppendHex produces for an
    // empty value.
    if (text.empty())
        return true;
    // With commas between them n bytes take 3n - 1 characters: four bytes are 11 characters, and
    // 11 / 3 + 1 gives 4.
    out.reserve(text.size() / 3 + 1);
    size_t i = 0;
    while (true) {
        // Also catches a closing comma: after "0a," i is 3 and no two digits are left.
        if (i + 2 > text.size())
            return false;
        const int high = HexDigit(text[i]);
        const int low = HexDigit(text[i + 1]);
        if (high < 0 || low < 0)
            return false;
        out.push_back(static_cast<uint8_t>(high * 16 + low));
        i += 2;
        if (i == text.size())
            return true;
        if (text[i] != ',')
            return false;
        ++i;
    }
}

// The data after "name=" of a value line.
bool ParseData(std::string_view data, SettingsValue& v) {
    if (data.substr(0, 6) == "dword:") {
        const std::string_view digits = data.substr(6);
        const std::optional<uint32_t> d = HexNumber(digits);
        if (digits.size() != 8 || !d)
            return false;
        v.Type = ValueType::Dword;
        v.Bytes.resize(4);
        // Copies the number in the machine's own byte order; Serialise copies it back the same
        // way, so the digits in the text stay those of the number.
        std::memcpy(v.Bytes.data(), &*d, 4);
        return true;
    }
    if (!data.empty() && data.front() == '"') {
        std::string s;
        size_t j = 0;
        if (!Unquote(data, j, s) || j != data.size())
            return false;
        v.Type = ValueType::String;
        v.Bytes.assign(s.begin(), s.end());
        return true;
    }
    if (data.substr(0, 4) == "hex:") {
        v.Type = ValueType::Binary;
        return ParseHex(data.substr(4), v.Bytes);
    }
    if (data.substr(0, 4) == "hex(") {
        const size_t close = data.find("):");
        if (close == std::string_view::npos)
            return false;
        const std::optional<uint32_t> type = HexNumber(data.substr(4, close - 4));
        // An empty optional compares unequal to each of these numbers, so malformed digits are
        // refused here too and the dereference below always has a value.
        if (type != 1u && type != 3u && type != 4u)
            return false;
        v.Type = static_cast<ValueType>(*type);
        if (!ParseHex(data.substr(close + 2), v.Bytes))
            return false;
        return v.Type != ValueType::Dword || v.Bytes.size() == 4;
    }
    return false;
}

} // namespace

// Has to agree with FoldedEqual: names that compare equal must hash equal, or the maps would miss
// them. Both go through Fold for that reason.
size_t FoldedHash::operator()(std::string_view text) const {
    return static_cast<size_t>(Folded(text));
}

bool FoldedEqual::operator()(std::string_view a, std::string_view b) const {
    return SameText(a, b);
}

// ---- keys

size_t SettingsKey::Position(std::string_view name) const {
    // An empty index means there are few enough values to scan, not that there are none.
    if (Index.empty()) {
        for (size_t i = 0; i < Entries.size(); ++i)
            if (SameText(Entries[i].Name, name))
                return i;
        return Entries.size();
    }
    const auto it = Index.find(name);
    return it == Index.end() ? Entries.size() : it->second;
}

const SettingsValue* SettingsKey::Find(std::string_view name) const {
    const size_t at = Position(name);
    return at < Entries.size() ? &Entries[at] : nullptr;
}

// Replacing keeps the value's place and the spelling of its name from when it was first added. The
// bytes must not lie inside the value being replaced, as assign does not allow that.
void SettingsKey::Set(std::string_view name, ValueType type, const uint8_t* bytes, size_t size) {
    const size_t at = Position(name);
    if (at < Entries.size()) {
        Entries[at].Type = type;
        Entries[at].Bytes.assign(bytes, bytes + size);
        return;
    }
    Add(SettingsValue{std::string(name), type, std::vector<uint8_t>(bytes, bytes + size)});
}

bool SettingsKey::Add(SettingsValue value) {
    if (Position(value.Name) < Entries.size())
        return false;
    Entries.push_back(std::move(value));
    // The ninth value takes the count past ScanLimit and builds the index for all nine; later ones
    // are just inserted. The name is read from the stored entry because value has been moved from.
    if (!Index.empty())
        Index.emplace(Entries.back().Name, Entries.size() - 1);
    else if (Entries.size() > ScanLimit)
        Reindex();
    return true;
}

bool SettingsKey::Remove(std::string_view name) {
    const size_t at = Position(name);
    if (at >= Entries.size())
        return false;
    Entries.erase(Entries.begin() + static_cast<std::ptrdiff_t>(at));
    // Erasing moves each later value down by one, so their indexed positions are stale. Going from
    // nine values to eight leaves the index empty and returns to scanning.
    Reindex();
    return true;
}

void SettingsKey::Reindex() {
    Index.clear();
    if (Entries.size() <= ScanLimit)
        return;
    Index.reserve(Entries.size());
    for (size_t i = 0; i < Entries.size(); ++i)
        Index.emplace(Entries[i].Name, i);
}

// ---- the whole store

bool SettingsData::Printable(std::string_view text) {
    for (char c : text)
        if (static_cast<unsigned char>(c) < 0x20 || static_cast<unsigned char>(c) > 0x7E)
            return false;
    return true;
}

bool SettingsData::AcceptableKey(std::string_view key) {
    return !key.empty() && Printable(key) && key.find(']') == std::string_view::npos &&
           key.front() != '\\' && key.back() != '\\';
}

const SettingsKey* SettingsData::FindKey(std::string_view name) const {
    const auto it = Index.find(name);
    return it == Index.end() ? nullptr : &Keys[it->second];
}

SettingsKey* SettingsData::FindKey(std::string_view name) {
    const auto it = Index.find(name);
    return it == Index.end() ? nullptr : &Keys[it->second];
}

// Mixes the length into the hash; equality still compares both fields, so beginnings of different
// lengths never count as the same.
size_t SettingsData::BeginningHash::operator()(const Beginning& b) const {
    return static_cast<size_t>(b.Hash ^ (b.Length * 0x9E3779B97F4A7C15ull));
}

bool SettingsData::KeyExists(std::string_view name) const {
    if (FindKey(name))
        return true;
    const auto it = Parents.find(Beginning{Folded(name), name.size()});
    if (it == Parents.end())
        return false;
    // The hash found a key below; its name says whether it really is below this one.
    const std::string_view below = Keys[it->second].GetName();
    // With only Software\Fonts made, asking for "software" finds that key through Parents: its
    // ninth character is a backslash and the eight before it match.
    return below.size() > name.size() && below[name.size()] == '\\' &&
           SameText(below.substr(0, name.size()), name);
}

SettingsKey& SettingsData::MakeKey(std::string_view name) {
    if (SettingsKey* found = FindKey(name))
        return *found;
    return *AddKey(name);
}

// The index entry is made first and doubles as the test for a duplicate. No method removes a key,
// so positions stored in Index and Parents stay right. The pointer returned holds until another
// key is added.
SettingsKey* SettingsData::AddKey(std::string_view name) {
    const size_t index = Keys.size();
    if (!Index.try_emplace(std::string(name), index).second)
        return nullptr;
    Keys.emplace_back(std::string(name));
    // Each key above this one exists from now on.
    uint64_t hash = FoldedStart;
    // At each backslash the hash covers just the characters before it, so a\b\c records the
    // beginnings of length 1 and 3 in one pass. The first key found below a beginning stays
    // recorded, since one is enough to prove it exists.
    for (size_t i = 0; i < name.size(); ++i) {
        if (name[i] == '\\' && i > 0)
            Parents.try_emplace(Beginning{hash, i}, index);
        hash = FoldedStep(hash, name[i]);
    }
    return &Keys.back();
}

std::optional<SettingsData> SettingsData::Parse(std::string_view text) {
    SettingsData data;
    bool sawHeader = false;
    SettingsKey* current = nullptr;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string_view::npos)
            end = text.size();
        std::string_view line = text.substr(start, end - start);
        start = end + 1;
        if (!line.empty() && line.back() == '\r')
            line.remove_suffix(1);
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
            if (line.back() != ']' || line.size() < 2)
                return std::nullopt;
            std::string_view name = line.substr(1, line.size() - 2);
            // The root alone, with no key name after it, is refused as well.
            if (name.size() <= Root.size() || !SameText(name.substr(0, Root.size()), Root))
                return std::nullopt;
            name.remove_prefix(Root.size());
            if (!AcceptableKey(name))
                return std::nullopt;
            // A file of many keys gets room for all of them at once: growing the table key by
            // key would move it again and again.
            if (data.Keys.size() == ManyKeys) {
                // Starts at one for the key whose line was just read. The count is only an
                // estimate: a wrong one costs spare room or a later growth.
                size_t more = 1;
                for (size_t at = text.find("\n[", start); at != std::string_view::npos;
                     at = text.find("\n[", at + 2))
                    ++more;
                // This may move the keys and leave current dangling; it is set anew by AddKey
                // before it is used again.
                data.Keys.reserve(ManyKeys + more);
                data.Index.reserve(ManyKeys + more);
            }
            // A key named twice, even in different case, makes the whole text invalid.
            current = data.AddKey(name);
            if (!current)
                return std::nullopt;
            continue;
        }
        if (!current)
            return std::nullopt;
        SettingsValue v;
        size_t i = 0;
        // The nameless value keeps the empty v.Name, and i then points where the equals sign must
        // be, just as Unquote leaves it after the closing quote.
        if (line.front() == '@')
            i = 1;
        else if (!Unquote(line, i, v.Name))
            return std::nullopt;
        if (i >= line.size() || line[i] != '=')
            return std::nullopt;
        if (!ParseData(line.substr(i + 1), v) || !current->Add(std::move(v)))
            return std::nullopt;
    }
    return data;
}

std::string SettingsData::Serialise() const {
    std::string out(Header);
    out += "\n";
    for (const SettingsKey& k : Keys) {
        out += "\n[";
        out += Root;
        out += k.GetName();
        out += "]\n";
        for (const SettingsValue& v : k.Values()) {
            if (v.Name.empty())
                out += '@';
            else
                AppendQuoted(out, v.Name);
            out += '=';
            // Text with unprintable bytes goes to the last branch, since a raw line break would
            // split the line: a, newline, b becomes hex(1):61,0a,62.
            const std::string_view text(reinterpret_cast<const char*>(v.Bytes.data()),
                                        v.Bytes.size());
            if (v.Type == ValueType::Dword && v.Bytes.size() == 4) {
                uint32_t d = 0;
                std::memcpy(&d, v.Bytes.data(), 4);
                // The longest result is 14 characters, as in dword:0000001a, plus the terminating
                // null.
                char buffer[16];
                std::snprintf(buffer, sizeof buffer, "dword:%08x", d);
                out += buffer;
            } else if (v.Type == ValueType::String && Printable(text)) {
                AppendQuoted(out, text);
            } else if (v.Type == ValueType::Binary) {
                out += "hex:";
                AppendHex(out, v.Bytes);
            } else {
                char buffer[16];
                std::snprintf(buffer, sizeof buffer, "hex(%x):", static_cast<unsigned>(v.Type));
                out += buffer;
                AppendHex(out, v.Bytes);
            }
            out += '\n';
        }
    }
    return out;
}

} // namespace platform
