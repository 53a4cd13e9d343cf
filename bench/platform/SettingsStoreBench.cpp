// The settings store with a large file: parsing it, the first read through a store (the file is
// read and parsed), and a read of one value from a file that has not changed since (served from
// the parsed copy). Run: build/bench/platform/settings_store_bench

#include "platform/SettingsData.h"
#include "platform/SettingsStore.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>

using namespace platform;

namespace {

constexpr int Count = 80000;

// 80,000 keys of one short value each (about 2.6 MB), or one key of 80,000 values.
std::string LargeText(bool manyKeys) {
    SettingsData data;
    const uint8_t value = 'x';
    for (int i = 0; i < Count; ++i) {
        const std::string n = std::to_string(i);
        if (manyKeys)
            data.MakeKey("K\\" + n).Set("", ValueType::String, &value, 1);
        else
            data.MakeKey("SOFTWARE\\Kestro\\Brisko").Set("v" + n, ValueType::String, &value, 1);
    }
    return data.Serialise();
}

// A private folder holding the large file, removed at the end.
struct LargeFile {
    explicit LargeFile(bool manyKeys) {
        std::string pattern = (std::filesystem::temp_directory_path() / "brisko-bench-XXXXXX");
        if (mkdtemp(pattern.data()))
            Folder = pattern;
        Text = LargeText(manyKeys);
        Path = Folder / "settings.reg";
        std::ofstream(Path, std::ios::binary) << Text;
    }
    ~LargeFile() {
        std::error_code error;
        std::filesystem::remove_all(Folder, error);
    }
    std::filesystem::path Folder;
    std::filesystem::path Path;
    std::string Text;
};

void Parse(benchmark::State& state, bool manyKeys) {
    const std::string text = LargeText(manyKeys);
    for (auto _ : state) {
        auto data = SettingsData::Parse(text);
        benchmark::DoNotOptimize(data);
    }
    state.counters["bytes"] = static_cast<double>(text.size());
}

// A store that has not seen the file yet: open, read and parse, then the lookup.
void FirstRead(benchmark::State& state, bool manyKeys) {
    LargeFile file(manyKeys);
    const char* key = manyKeys ? "K\\40000" : "SOFTWARE\\Kestro\\Brisko";
    const char* name = manyKeys ? "" : "v40000";
    for (auto _ : state) {
        SettingsStore store(file.Path);
        std::string value;
        if (store.ReadString(key, name, value) != StoreResult::Ok)
            state.SkipWithError("value not found");
    }
    state.counters["bytes"] = static_cast<double>(file.Text.size());
}

void ReadUnchanged(benchmark::State& state, bool manyKeys) {
    LargeFile file(manyKeys);
    SettingsStore store(file.Path);
    const char* key = manyKeys ? "K\\40000" : "SOFTWARE\\Kestro\\Brisko";
    const char* name = manyKeys ? "" : "v40000";
    std::string value;
    store.ReadString(key, name, value);
    for (auto _ : state) {
        if (store.ReadString(key, name, value) != StoreResult::Ok)
            state.SkipWithError("value not found");
    }
}

// One change to the large file: read afresh under the lock, written whole.
void Change(benchmark::State& state, bool manyKeys) {
    LargeFile file(manyKeys);
    SettingsStore store(file.Path);
    uint32_t n = 0;
    for (auto _ : state)
        if (store.SetDword("SOFTWARE\\Kestro\\Brisko", "Changed", ++n) != StoreResult::Ok)
            state.SkipWithError("change failed");
}

} // namespace

BENCHMARK_CAPTURE(Parse, keys, true)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Parse, values, false)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(FirstRead, keys, true)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(FirstRead, values, false)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(ReadUnchanged, keys, true)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(ReadUnchanged, values, false)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(Change, keys, true)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
