#include "framework/CCFramework.h"

#include <map>
#include <memory>
#include <mutex>

#include "framework/CCDrawAdapter.h"
#include "framework/CCPlatform.h"
#include "framework/CCPreference.h"

namespace {

struct StringTableState {
    std::mutex Mutex;
    uint32_t Uses = 0;
    std::unique_ptr<std::map<int32_t, std::string>> Texts;
};

StringTableState& TableState() {
    // Built on first use, so it outlives every handle, the static one included.
    static StringTableState state;
    return state;
}

// The application name titles every message box.
std::string ApplicationName() {
    return CCStringTable::Get(0);
}

struct FrameworkState {
    uint32_t Uses = 0;
    std::unique_ptr<CCStringTable> Strings;
};

FrameworkState& Framework() {
    static FrameworkState state;
    return state;
}

const CCStringTable StaticStrings;

} // namespace

CCStringTable::CCStringTable() {
    StringTableState& state = TableState();
    std::lock_guard<std::mutex> guard(state.Mutex);
    if (state.Uses++ == 0)
        state.Texts = std::make_unique<std::map<int32_t, std::string>>();
}

CCStringTable::~CCStringTable() {
    StringTableState& state = TableState();
    std::lock_guard<std::mutex> guard(state.Mutex);
    if (state.Uses > 0 && --state.Uses == 0)
        state.Texts.reset();
}

void CCStringTable::Set(int32_t key, const std::string& text) {
    StringTableState& state = TableState();
    std::lock_guard<std::mutex> guard(state.Mutex);
    if (state.Texts)
        (*state.Texts)[key] = text;
}

std::string CCStringTable::Get(int32_t key) {
    StringTableState& state = TableState();
    std::lock_guard<std::mutex> guard(state.Mutex);
    if (!state.Texts)
        return {};
    auto it = state.Texts->find(key);
    return it == state.Texts->end() ? std::string() : it->second;
}

uint32_t CCStringTable::UseCount() {
    StringTableState& state = TableState();
    std::lock_guard<std::mutex> guard(state.Mutex);
    return state.Uses;
}

void InitFramework() {
    FrameworkState& framework = Framework();
    if (framework.Uses == 0) {
        // Nothing stands in for the graphics start-up and the timer resolution: the drawing is
        // our own and the clock already counts single milliseconds.
        CCStartRenderer();
        if (!framework.Strings)
            framework.Strings = std::make_unique<CCStringTable>();
        CCCreatePreferenceManagerList();
        SetApplicationNameSource(&ApplicationName);
    }
    ++framework.Uses;
}

void ExitFramework() {
    FrameworkState& framework = Framework();
    // An unbalanced stop must not wrap the count, or every later start would act as nested.
    if (framework.Uses == 0)
        return;
    if (--framework.Uses != 0)
        return;
    CCStopRenderer();
    framework.Strings.reset();
    CCDestroyPreferenceManagerList();
}

uint32_t GetFrameworkUseCount() {
    return Framework().Uses;
}
