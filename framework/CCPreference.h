#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace platform {
class SettingsStore;
}

class CCPreferenceManager;

enum : int32_t {
    CCPREF_INT = 0,
    CCPREF_FLOAT = 1,
    CCPREF_STRING = 2,
    CCPREF_DATA = 3,
};

// A named, typed setting kept in the settings store under its manager's key. Values go in as
// numbers (converted to the preference's own type) or as bytes and texts.
class CCPreference {
public:
    static constexpr size_t MaxNameLength = 33;

    int32_t Type = CCPREF_INT;
    uint32_t Size = 0;
    uint16_t Id = 0;
    std::string Name;
    CCPreferenceManager* Manager = nullptr;
    int32_t Extra = 0;

    CCPreference(uint16_t id, const char* name, CCPreferenceManager* manager, int32_t extra);
    CCPreference(const CCPreference&) = delete;
    CCPreference& operator=(const CCPreference&) = delete;

    virtual const char* GetString() { return nullptr; }
    virtual int32_t GetInt() { return 0; }
    virtual float GetFloat() { return 0.0f; }
    virtual const uint8_t* GetData() { return nullptr; }
    virtual bool HasVariableSize() { return false; }
    virtual float GetDefaultFloat() { return 0.0f; }
    virtual int32_t GetDefaultInt() { return 0; }
    virtual ~CCPreference() = default;
    virtual bool SetValue(double value, bool save);
    virtual bool SetData(const void* data, bool save, uint32_t size);
    virtual void StoreValue(double value) { (void)value; }
    virtual void StoreData(const void* data, uint32_t size) {
        (void)data;
        (void)size;
    }

    bool Save();
    bool Load();
};

class CCIntPreference : public CCPreference {
public:
    int32_t Value = 0;
    int32_t Default = 0;
    char TextBuffer[64] = {};

    CCIntPreference(uint16_t id, const char* name, CCPreferenceManager* manager,
                    int32_t defaultValue, int32_t extra);

    const char* GetString() override;
    int32_t GetInt() override { return Value; }
    int32_t GetDefaultInt() override { return Default; }
    void StoreValue(double value) override;
    void StoreData(const void* data, uint32_t size) override;
};

class CCFloatPreference : public CCIntPreference {
public:
    float FloatValue = 0.0f;
    float FloatDefault = 0.0f;

    CCFloatPreference(uint16_t id, const char* name, CCPreferenceManager* manager,
                      float defaultValue, int32_t extra);

    const char* GetString() override;
    int32_t GetInt() override;
    float GetFloat() override { return FloatValue; }
    float GetDefaultFloat() override { return FloatDefault; }
    int32_t GetDefaultInt() override { return 0; }
    void StoreValue(double value) override;
    void StoreData(const void* data, uint32_t size) override;
};

class CCStringPreference : public CCPreference {
public:
    // The read size of a text value.
    static constexpr uint32_t TextSize = 256;
    std::string Text;

    CCStringPreference(uint16_t id, const char* name, CCPreferenceManager* manager,
                       const char* defaultText, int32_t extra);

    const char* GetString() override { return Text.c_str(); }
    int32_t GetInt() override;
    void StoreData(const void* data, uint32_t size) override;
};

class CCDataPreference : public CCPreference {
public:
    std::vector<uint8_t> Data;
    uint8_t VariableSize = 0;

    // A size of 0 makes it variable-size, with no block yet.
    CCDataPreference(uint16_t id, const char* name, CCPreferenceManager* manager, const void* data,
                     uint32_t size);

    const uint8_t* GetData() override { return Data.empty() ? nullptr : Data.data(); }
    bool HasVariableSize() override { return VariableSize != 0; }
    void StoreData(const void* data, uint32_t size) override;
};

// Owns a set of preferences under one key of the settings store and hears of every change of a
// preference that has the id of one of its own.
class CCPreferenceManager {
public:
    std::vector<CCPreference*> Preferences;
    void* Owner = nullptr;
    // Each manager keeps its own key, so that two managers never write into each other's.
    std::string KeyPath;

    // store: null for the user's settings store.
    CCPreferenceManager(const char* keyPath, void* owner, platform::SettingsStore* store = nullptr);
    virtual ~CCPreferenceManager();
    CCPreferenceManager(const CCPreferenceManager&) = delete;
    CCPreferenceManager& operator=(const CCPreferenceManager&) = delete;

    virtual void CreatePreferences() = 0;
    virtual void OnPreferenceChanged(CCPreference* preference) { (void)preference; }

    bool AddPreference(CCPreference* preference);
    void LoadAll();
    CCPreference* Find(uint16_t id);
    bool SetValue(uint16_t id, double value, bool save);
    void SyncFrom(CCPreference* source);
    // Every live manager that holds the preference's id takes its value and is told.
    static void Broadcast(CCPreference* preference);

    const char* GetPrefString(uint16_t id);
    int32_t GetPrefInt(uint16_t id);
    const uint8_t* GetPrefData(uint16_t id);
    int32_t GetPrefType(uint16_t id);
    int32_t GetPrefExtra(uint16_t id);
    bool SetPrefData(uint16_t id, const void* data, bool save, uint32_t size);

    platform::SettingsStore& GetStore() const;

private:
    platform::SettingsStore* Store;
};

// The process-wide list of live managers, from framework start to framework stop.
void CCCreatePreferenceManagerList();
void CCDestroyPreferenceManagerList();

// A text value of at most 256 bytes read as a decimal integer; 0 on any failure.
int32_t ReadRegistryInt(const char* keyPath, const char* valueName);
