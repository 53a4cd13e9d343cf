// The settings file as the store parses it. Whatever parses must write out to a text that
// parses again to the same text, and every key and value read must be found by its name.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>

#include "platform/SettingsData.h"

using platform::SettingsData;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    std::optional<SettingsData> parsed = SettingsData::Parse(text);
    if (!parsed)
        return 0;
    for (const platform::SettingsKey& key : parsed->AllKeys()) {
        if (parsed->FindKey(key.GetName()) != &key || !parsed->KeyExists(key.GetName()))
            std::abort();
        for (const platform::SettingsValue& value : key.Values())
            if (key.Find(value.Name) != &value)
                std::abort();
    }
    const std::string written = parsed->Serialise();
    std::optional<SettingsData> again = SettingsData::Parse(written);
    if (!again || again->Serialise() != written)
        std::abort();
    return 0;
}
