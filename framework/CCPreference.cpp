/*
 * Holds typed settings in memory and keeps them in step with a settings store and across managers.
 * A change first goes through StoreValue or StoreData, which only convert and keep it, then
 * through Save if asked, then through Broadcast. Broadcast has each listed manager run SyncFrom,
 * which copies the value into that manager's preference of the same id and calls
 * OnPreferenceChanged. SyncFrom copies with the Store methods rather than the Set ones, so one
 * broadcast does not start another. The managers share one process-wide list, which must exist
 * before a manager is constructed for it to be entered.
 */
#include "framework/CCPreference.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <memory>

#include "platform/SettingsStore.h"

namespace {

std::unique_ptr<std::vector<CCPreferenceManager*>>& ManagerList() {
    static std::unique_ptr<std::vector<CCPreferenceManager*>> list;
    return list;
}

// The limits are tested before the cast because converting an out-of-range double to an integer is
// undefined. 3e9 gives 2147483647 and -2.7 gives -2; NaN compares false with both limits, so it
// needs its own test.
int32_t SaturateToInt(double value) {
    if (std::isnan(value))
        return 0;
    if (value >= static_cast<double>(std::numeric_limits<int32_t>::max()))
        return std::numeric_limits<int32_t>::max();
    if (value <= static_cast<double>(std::numeric_limits<int32_t>::min()))
        return std::numeric_limits<int32_t>::min();
    return static_cast<int32_t>(value); // toward zero
}

// atoi rules (leading blanks, a sign, the digits that follow; 0 without digits), saturating
// instead of overflowing: the store's texts are the user's to edit.
int32_t ParseInt(const char* text) {
    if (!text)
        return 0;
    errno = 0;
    const long long value = std::strtoll(text, nullptr, 10);
    // strtoll itself stops at the 64-bit limits, so the clamp works however long the text is:
    // "3000000000" ends as 2147483647, "12abc" as 12.
    return static_cast<int32_t>(std::clamp<long long>(value, std::numeric_limits<int32_t>::min(),
                                                      std::numeric_limits<int32_t>::max()));
}

// strtod accepts "nan" and "inf"; the first becomes 0 and the second the largest finite float, so
// the result is always finite.
float ParseFloat(const char* text) {
    if (!text)
        return 0.0f;
    const double value = std::strtod(text, nullptr);
    if (std::isnan(value))
        return 0.0f;
    return static_cast<float>(std::clamp(value,
                                         -static_cast<double>(std::numeric_limits<float>::max()),
                                         static_cast<double>(std::numeric_limits<float>::max())));
}

// A text of at most size bytes that need not end in a zero.
std::string BoundedText(const void* data, uint32_t size) {
    const auto* bytes = static_cast<const char*>(data);
    const size_t length = size ? strnlen(bytes, size) : std::strlen(bytes);
    return std::string(bytes, length);
}

} // namespace

// ---- CCPreference ----

CCPreference::CCPreference(uint16_t id, const char* name, CCPreferenceManager* manager,
                           int32_t extra)
    : Id(id), Name(name ? std::string(name).substr(0, MaxNameLength) : std::string()),
      Manager(manager), Extra(extra) {}

// By the time a handler runs, the new value is in memory and any requested write has been
// attempted. The result speaks only for that write and is true when none was asked for.
bool CCPreference::SetValue(double value, bool save) {
    StoreValue(value);
    const bool result = save ? Save() : true;
    CCPreferenceManager::Broadcast(this);
    return result;
}

bool CCPreference::SetData(const void* data, bool save, uint32_t size) {
    StoreData(data, size);
    const bool result = save ? Save() : true;
    CCPreferenceManager::Broadcast(this);
    return result;
}

// Numbers and texts are written as strings without their terminating zero, data as a binary block.
// A data preference with no block yet gives false, though its key has been created by then.
bool CCPreference::Save() {
    if (!Manager)
        return false;
    platform::SettingsStore& store = Manager->GetStore();
    if (store.CreateKey(Manager->KeyPath) != platform::StoreResult::Ok)
        return false;
    if (Type == CCPREF_DATA) {
        const uint8_t* block = GetData();
        if (!block)
            return false;
        return store.SetValue(Manager->KeyPath, Name, platform::ValueType::Binary, block, Size) ==
               platform::StoreResult::Ok;
    }
    const char* text = GetString();
    if (!text)
        return false;
    return store.SetValue(Manager->KeyPath, Name, platform::ValueType::String, text,
                          static_cast<uint32_t>(std::strlen(text))) == platform::StoreResult::Ok;
}

// True when the stored value was taken over, otherwise the result of writing the current one. A
// newly made preference still has its default then, so a first run fills the store with defaults.
bool CCPreference::Load() {
    if (!Manager)
        return false;
    const bool variable = HasVariableSize();
    const uint32_t capacity = variable ? 4096 : Size;
    // One byte more than the store may fill, always zero: a text of exactly the buffer's size
    // is still read as a terminated text.
    std::vector<uint8_t> buffer(static_cast<size_t>(capacity) + 1, 0);
    platform::SettingsStore& store = Manager->GetStore();
    bool accepted = false;
    uint32_t length = 0;
    if (store.OpenKey(Manager->KeyPath) == platform::StoreResult::Ok) {
        platform::ValueType type{};
        const platform::StoreResult result =
            store.QueryValue(Manager->KeyPath, Name, type, buffer.data(), capacity, length);
        const platform::ValueType wanted =
            Type == CCPREF_DATA ? platform::ValueType::Binary : platform::ValueType::String;
        accepted = result == platform::StoreResult::Ok && type == wanted;
        if (!accepted)
            std::fill(buffer.begin(), buffer.end(), 0);
    }
    if (accepted) {
        // Nothing is saved, since the value just came from the store, but SetData still broadcasts
        // it. Size 0 makes StoreData fall back on the preference's own Size.
        SetData(buffer.data(), false, variable ? length : 0);
        return true;
    }
    // Missing, of the wrong type or too large: the current value is written back, and every
    // manager holding the id hears of it as of a loaded value.
    const bool saved = Save();
    CCPreferenceManager::Broadcast(this);
    return saved;
}

// ---- Subclasses ----

CCIntPreference::CCIntPreference(uint16_t id, const char* name, CCPreferenceManager* manager,
                                 int32_t defaultValue, int32_t extra)
    : CCPreference(id, name, manager, extra), Value(defaultValue), Default(defaultValue) {
    Type = CCPREF_INT;
    Size = 64;
}

// The text lives in the preference's own buffer, and the next GetString call overwrites it.
const char* CCIntPreference::GetString() {
    std::snprintf(TextBuffer, sizeof TextBuffer, "%d", Value);
    return TextBuffer;
}

void CCIntPreference::StoreValue(double value) {
    Value = SaturateToInt(value);
}

void CCIntPreference::StoreData(const void* data, uint32_t size) {
    if (data)
        Value = ParseInt(BoundedText(data, size ? size : Size).c_str());
}

CCFloatPreference::CCFloatPreference(uint16_t id, const char* name, CCPreferenceManager* manager,
                                     float defaultValue, int32_t extra)
    : CCIntPreference(id, name, manager, 0, extra), FloatValue(defaultValue),
      FloatDefault(defaultValue) {
    // The base constructor has already set CCPREF_INT, so the type is set again here. The
    // inherited Value plays no part in this class: GetInt converts FloatValue instead.
    Type = CCPREF_FLOAT;
    Size = 64;
}

const char* CCFloatPreference::GetString() {
    // The largest float prints as 39 digits, a point and 6 decimals, 47 characters with a sign, so
    // 64 bytes are enough.
    std::snprintf(TextBuffer, sizeof TextBuffer, "%f", static_cast<double>(FloatValue));
    return TextBuffer;
}

int32_t CCFloatPreference::GetInt() {
    return SaturateToInt(FloatValue);
}

void CCFloatPreference::StoreValue(double value) {
    const double limit = std::numeric_limits<float>::max();
    FloatValue = std::isnan(value) ? 0.0f : static_cast<float>(std::clamp(value, -limit, limit));
}

void CCFloatPreference::StoreData(const void* data, uint32_t size) {
    if (data)
        FloatValue = ParseFloat(BoundedText(data, size ? size : Size).c_str());
}

CCStringPreference::CCStringPreference(uint16_t id, const char* name, CCPreferenceManager* manager,
                                       const char* defaultText, int32_t extra)
    : CCPreference(id, name, manager, extra), Text(defaultText ? defaultText : "") {
    Type = CCPREF_STRING;
    Size = TextSize;
}

int32_t CCStringPreference::GetInt() {
    return ParseInt(Text.c_str());
}

void CCStringPreference::StoreData(const void* data, uint32_t size) {
    // The preference's own text handed back is left whole. Other text without a size is cut at
    // Size, 256 bytes.
    if (data && data != Text.c_str())
        Text = BoundedText(data, size ? size : Size);
}

CCDataPreference::CCDataPreference(uint16_t id, const char* name, CCPreferenceManager* manager,
                                   const void* data, uint32_t size)
    : CCPreference(id, name, manager, 0) {
    Type = CCPREF_DATA;
    Size = size;
    if (size == 0) {
        VariableSize = 1;
    } else {
        Data.assign(size, 0);
        if (data)
            std::memcpy(Data.data(), data, size);
    }
}

void CCDataPreference::StoreData(const void* data, uint32_t size) {
    // A size of 0 stands for the current one. A different size replaces even a fixed block, zeroed
    // first, so null data with a new size leaves zeros.
    if (size != 0 && size != Size) {
        Data.assign(size, 0);
        Size = size;
    }
    if (data && !Data.empty() && data != Data.data())
        std::memmove(Data.data(), data, Size);
}

// ---- CCPreferenceManager ----

CCPreferenceManager::CCPreferenceManager(const char* keyPath, void* owner,
                                         platform::SettingsStore* store)
    : Owner(owner), KeyPath(keyPath ? keyPath : ""), Store(store) {
    Preferences.reserve(10);
    // A manager made while there is no list is not entered later; broadcasts then reach it only
    // for its own preferences.
    if (ManagerList())
        ManagerList()->push_back(this);
}

// The manager owns its preferences and deletes them, last added first. The list is tested again
// because it may have been destroyed before the manager.
CCPreferenceManager::~CCPreferenceManager() {
    for (auto it = Preferences.rbegin(); it != Preferences.rend(); ++it)
        delete *it;
    Preferences.clear();
    if (ManagerList())
        std::erase(*ManagerList(), this);
}

platform::SettingsStore& CCPreferenceManager::GetStore() const {
    return Store ? *Store : platform::SettingsStore::User();
}

// The preference goes into the vector before it loads, because Load broadcasts and SyncFrom must
// find the id for OnPreferenceChanged to run. The manager owns it from then on, even when loading
// fails.
bool CCPreferenceManager::AddPreference(CCPreference* preference) {
    if (!preference)
        return false;
    Preferences.push_back(preference);
    return preference->Load();
}

void CCPreferenceManager::LoadAll() {
    // Handlers run inside this loop. If one adds a preference, the vector may move its storage; an
    // index stays usable where an iterator would not.
    for (size_t i = 0; i < Preferences.size(); ++i) {
        CCPreference* preference = Preferences[i];
        preference->Load();
        SyncFrom(preference);
    }
}

// With duplicate ids the first one added is found.
CCPreference* CCPreferenceManager::Find(uint16_t id) {
    for (CCPreference* preference : Preferences) {
        if (preference->Id == id)
            return preference;
    }
    return nullptr;
}

bool CCPreferenceManager::SetValue(uint16_t id, double value, bool save) {
    CCPreference* preference = Find(id);
    return preference ? preference->SetValue(value, save) : false;
}

// Nothing is saved here, so a copy under another manager's key changes in memory only. The handler
// receives the source, not this manager's own preference, and is called even when the types allow
// no copy, as from data to a number.
void CCPreferenceManager::SyncFrom(CCPreference* source) {
    if (!source)
        return;
    CCPreference* target = Find(source->Id);
    if (!target)
        return;
    // The value goes over in the target's own type; a preference never copies onto itself.
    if (target != source) {
        switch (source->Type) {
        case CCPREF_INT:
            target->StoreValue(source->GetInt());
            break;
        case CCPREF_FLOAT:
            // A float of 2.9 arrives in an int preference as 2.
            target->StoreValue(source->GetFloat());
            break;
        case CCPREF_STRING:
            if (const char* text = source->GetString())
                target->StoreData(text, 0);
            break;
        case CCPREF_DATA:
            if (target->Type == CCPREF_DATA && source->GetData())
                target->StoreData(source->GetData(),
                                  source->Size == target->Size ? 0 : source->Size);
            break;
        default:
            break;
        }
    }
    OnPreferenceChanged(source);
}

// Setting id 7 to 5 in one manager stores 5 in every listed manager's first preference with id 7
// and calls their handlers; managers without that id are passed over in SyncFrom.
void CCPreferenceManager::Broadcast(CCPreference* preference) {
    if (!preference)
        return;
    bool ownReached = false;
    if (ManagerList()) {
        // A handler may add or remove managers: walk a copy and skip the ones that left.
        const std::vector<CCPreferenceManager*> managers = *ManagerList();
        for (CCPreferenceManager* manager : managers) {
            if (!ManagerList() || std::find(ManagerList()->begin(), ManagerList()->end(),
                                            manager) == ManagerList()->end())
                continue;
            manager->SyncFrom(preference);
            if (manager == preference->Manager)
                ownReached = true;
        }
    }
    // A manager made outside the framework's lifetime still hears of its own preferences.
    if (!ownReached && preference->Manager)
        preference->Manager->SyncFrom(preference);
}

// Null for an unknown id and also for a data preference, which has no text form. The pointer
// belongs to the preference.
const char* CCPreferenceManager::GetPrefString(uint16_t id) {
    CCPreference* preference = Find(id);
    return preference ? preference->GetString() : nullptr;
}

int32_t CCPreferenceManager::GetPrefInt(uint16_t id) {
    CCPreference* preference = Find(id);
    return preference ? preference->GetInt() : 0;
}

const uint8_t* CCPreferenceManager::GetPrefData(uint16_t id) {
    CCPreference* preference = Find(id);
    return preference && preference->Type == CCPREF_DATA ? preference->GetData() : nullptr;
}

// An unknown id gives 0, which is also CCPREF_INT; Find tells the two apart.
int32_t CCPreferenceManager::GetPrefType(uint16_t id) {
    CCPreference* preference = Find(id);
    return preference ? preference->Type : 0;
}

int32_t CCPreferenceManager::GetPrefExtra(uint16_t id) {
    CCPreference* preference = Find(id);
    return preference ? preference->Extra : 0;
}

bool CCPreferenceManager::SetPrefData(uint16_t id, const void* data, bool save, uint32_t size) {
    CCPreference* preference = Find(id);
    return preference ? preference->SetData(data, save, size) : false;
}

void CCCreatePreferenceManagerList() {
    if (!ManagerList())
        ManagerList() = std::make_unique<std::vector<CCPreferenceManager*>>();
}

// Only the list goes; the managers live on, and a later broadcast reaches just the preference's
// own manager.
void CCDestroyPreferenceManagerList() {
    ManagerList().reset();
}

int32_t ReadRegistryInt(const char* keyPath, const char* valueName) {
    if (!keyPath || !valueName)
        return 0;
    // One byte more than the query may fill, so that a text of the full 256 bytes still ends in a
    // zero.
    char buffer[257] = {};
    platform::ValueType type{};
    uint32_t size = 0;
    if (platform::SettingsStore::User().QueryValue(keyPath, valueName, type, buffer, 256, size) !=
            platform::StoreResult::Ok ||
        type != platform::ValueType::String)
        return 0;
    return ParseInt(buffer);
}
