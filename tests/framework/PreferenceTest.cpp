/*
 * Checks how preferences are loaded, stored and kept in step between managers, using a settings
 * store in a temporary folder. Adding a preference reads its stored value, or writes the default
 * when there is none or the stored one is refused, and the manager then hears of it through
 * OnPreferenceChanged. SetValue takes the same way out and also reaches other managers that hold
 * the same id. The fixture starts the framework before a test creates its managers and stops it
 * after they are gone.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <unistd.h>
#include <utility>
#include <vector>

#include "framework/CCFramework.h"
#include "framework/CCPreference.h"
#include "platform/SettingsStore.h"

namespace {

constexpr const char* Key = "SOFTWARE\\Kestro\\Brisko\\1.00";

// The application's two preferences, as its own manager creates them.
class Prefs : public CCPreferenceManager {
public:
    Prefs(platform::SettingsStore& store, const char* key = Key)
        : CCPreferenceManager(key, nullptr, &store) {}
    void CreatePreferences() override {
        // The fourth argument is the default that a first start stores: 0 for 298 and 1 for 297.
        AddPreference(new CCIntPreference(298, "Topmost", this, 0, 0));
        AddPreference(new CCIntPreference(297, "Pot Control", this, 1, 0));
    }
    void OnPreferenceChanged(CCPreference* preference) override {
        // Also notes whether the preference belongs to this manager, since other managers may hold
        // a copy under the same id.
        Changes.emplace_back(preference->Id, preference->Manager == this);
    }
    int ChangesOf(uint16_t id) const {
        int n = 0;
        for (const auto& change : Changes)
            n += change.first == id;
        return n;
    }
    std::vector<std::pair<uint16_t, bool>> Changes;
};

class PreferenceTest : public ::testing::Test {
protected:
    PreferenceTest()
        : Folder(std::filesystem::temp_directory_path() /
                 ("brisko-prefs-" + std::to_string(::getpid()) + "-" +
                  ::testing::UnitTest::GetInstance()->current_test_info()->name())),
          Store(Folder / "settings.reg") {
        std::filesystem::create_directories(Folder);
        InitFramework();
    }
    ~PreferenceTest() override {
        ExitFramework();
        std::filesystem::remove_all(Folder);
    }
    // The raw bytes and type of a stored value.
    std::pair<platform::ValueType, std::string> Stored(const char* name, const char* key = Key) {
        // Larger than the longest text stored here, 65 characters, so that values which the
        // preferences refuse can still be read back.
        char buffer[512] = {};
        platform::ValueType type{};
        uint32_t size = 0;
        // A missing value comes back as a double word with a marker text, which cannot equal the
        // string pairs the tests expect.
        if (Store.QueryValue(key, name, type, buffer, sizeof buffer, size) !=
            platform::StoreResult::Ok)
            return {platform::ValueType::Dword, "<none>"};
        // Built from the reported size and not up to a zero byte, so a terminator written to the
        // store would show as an extra character.
        return {type, std::string(buffer, size)};
    }
    void Put(const char* name, const std::string& text) {
        Store.SetValue(Key, name, platform::ValueType::String, text.data(),
                       static_cast<uint32_t>(text.size()));
    }

    // Must stay declared before Store: members are initialised in order of declaration, and the
    // store's path is made from this one.
    std::filesystem::path Folder;
    platform::SettingsStore Store;
};

TEST_F(PreferenceTest, AFirstStartWritesTheDefaultsAsTextsWithoutTerminator) {
    Prefs prefs(Store);
    prefs.CreatePreferences();
    EXPECT_EQ(Stored("Topmost"), std::make_pair(platform::ValueType::String, std::string("0")));
    EXPECT_EQ(Stored("Pot Control"), std::make_pair(platform::ValueType::String, std::string("1")));
    EXPECT_EQ(prefs.ChangesOf(298), 1);
    EXPECT_EQ(prefs.ChangesOf(297), 1);
}

TEST_F(PreferenceTest, StoredTextsLoadByTheRulesOfAtoiAndDamagedValuesAreRewritten) {
    struct Case {
        std::string Stored;
        int32_t Loaded;
    };
    // Reading stops at the first character that does not fit, so "12abc" gives 12 and "abc" gives
    // 0. Numbers too large for 32 bits end at 2147483647, as the 64 sevens do.
    for (const Case& c :
         {Case{"12abc", 12}, Case{"abc", 0}, Case{" -7", -7}, Case{"99999999999999", 2147483647},
          // Exactly the read buffer's size, so no terminator fits after it.
          Case{std::string(64, '7'), 2147483647}}) {
        Put("Pot Control", c.Stored);
        Prefs prefs(Store);
        prefs.CreatePreferences();
        EXPECT_EQ(prefs.GetPrefInt(297), c.Loaded) << c.Stored;
        EXPECT_EQ(Stored("Pot Control").second, c.Stored); // accepted: left as it was
    }
    // A double word and a text too long for the buffer are refused and replaced.
    for (int variant = 0; variant < 2; ++variant) {
        if (variant == 0)
            Store.SetDword(Key, "Pot Control", 5);
        else
            Put("Pot Control", std::string(65, '3'));
        Prefs prefs(Store);
        prefs.CreatePreferences();
        EXPECT_EQ(prefs.GetPrefInt(297), 1);
        EXPECT_EQ(Stored("Pot Control"),
                  std::make_pair(platform::ValueType::String, std::string("1")));
        EXPECT_EQ(prefs.ChangesOf(297), 1);
    }
}

TEST_F(PreferenceTest, SettingAValueWritesItAndTellsTheManagerOnce) {
    Prefs prefs(Store);
    prefs.CreatePreferences();
    // Loading has already reported each preference once, so the list is emptied to count the
    // change alone. The unknown id 123 further down must return false and add nothing.
    prefs.Changes.clear();
    EXPECT_TRUE(prefs.SetValue(298, 1, true));
    EXPECT_EQ(Stored("Topmost").second, "1");
    EXPECT_EQ(prefs.Changes, (std::vector<std::pair<uint16_t, bool>>{{298, true}}));
    EXPECT_FALSE(prefs.SetValue(123, 1, true));
    EXPECT_EQ(prefs.Changes.size(), 1u);
}

TEST_F(PreferenceTest, TwoManagersKeepTheirCopiesInStepAndTheirOwnKeys) {
    class Five : public CCPreferenceManager {
    public:
        Five(platform::SettingsStore& store, const char* key, bool asFloat)
            : CCPreferenceManager(key, nullptr, &store), AsFloat(asFloat) {}
        void CreatePreferences() override {
            if (AsFloat)
                AddPreference(new CCFloatPreference(5, "Five", this, 0.5f, 0));
            else
                AddPreference(new CCIntPreference(5, "Five", this, 3, 0));
        }
        void OnPreferenceChanged(CCPreference*) override { ++Told; }
        bool AsFloat;
        int Told = 0;
    };
    Five first(Store, "SOFTWARE\\One", false);
    first.CreatePreferences();
    Five second(Store, "SOFTWARE\\Two", false);
    second.CreatePreferences(); // its default reaches the first as well
    EXPECT_EQ(first.GetPrefInt(5), 3);
    first.Told = second.Told = 0;

    // Each manager is told once: the copy that follows in the second does not send the change back
    // to the first.
    first.SetValue(5, 9, true);
    EXPECT_EQ(second.GetPrefInt(5), 9);
    EXPECT_EQ(first.Told, 1);
    EXPECT_EQ(second.Told, 1);
    second.SetValue(5, 4, true);
    EXPECT_EQ(first.GetPrefInt(5), 4);
    // Each wrote under its own key.
    EXPECT_EQ(Stored("Five", "SOFTWARE\\One").second, "9");
    EXPECT_EQ(Stored("Five", "SOFTWARE\\Two").second, "4");

    // A float copy of the same setting takes the number in its own type.
    Five third(Store, "SOFTWARE\\Three", true);
    third.CreatePreferences();
    // The integer copies drop the fraction, so 2.75 becomes 2 and not 3, while the float copy
    // keeps it. The other way round, 6 arrives as 6.0.
    third.SetValue(5, 2.75, false);
    EXPECT_EQ(first.GetPrefInt(5), 2);
    EXPECT_FLOAT_EQ(third.Find(5)->GetFloat(), 2.75f);
    first.SetValue(5, 6, false);
    EXPECT_FLOAT_EQ(third.Find(5)->GetFloat(), 6.0f);
}

TEST_F(PreferenceTest, DataPreferencesKeepTheirBytesAndSize) {
    class Blob : public CCPreferenceManager {
    public:
        explicit Blob(platform::SettingsStore& store) : CCPreferenceManager(Key, nullptr, &store) {}
        void CreatePreferences() override {
            const uint8_t initial[4] = {1, 2, 3, 4};
            AddPreference(new CCDataPreference(40, "Fixed", this, initial, 4));
            // Declared without bytes and with size 0, it takes whatever length is stored, here six
            // bytes. The four-byte one above finds nothing in the store and writes its initial
            // bytes.
            AddPreference(new CCDataPreference(41, "Any", this, nullptr, 0));
        }
    };
    const uint8_t stored[6] = {9, 8, 7, 6, 5, 4};
    Store.SetValue(Key, "Any", platform::ValueType::Binary, stored, 6);
    Blob blob(Store);
    blob.CreatePreferences();
    EXPECT_EQ(Stored("Fixed").second, std::string("\x01\x02\x03\x04", 4));
    CCPreference* any = blob.Find(41);
    ASSERT_NE(any->GetData(), nullptr);
    EXPECT_EQ(any->Size, 6u);
    EXPECT_EQ(std::memcmp(any->GetData(), stored, 6), 0);
}

} // namespace
