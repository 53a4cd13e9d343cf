/*
 * Answers the platform calls for single instance, settings, folders and programs with fixed
 * results and does no real work. Settings reads and deletes report NoKey while creating and
 * writing report Failed, so a caller takes its path for an absent setting or a refused write.
 * Nothing is kept between calls, and no order of calls matters.
 */
#include "platform/Folders.h"
#include "platform/Programs.h"
#include "platform/SettingsStore.h"
#include "platform/SingleInstance.h"

namespace platform {

// Empty, but it must be complete before the destructor below, where unique_ptr deletes it.
struct SingleInstance::Listener {};
// Roles keeps its initial Failed, so Role() answers neither First nor Second.
SingleInstance::SingleInstance(const std::string&) {}
SingleInstance::~SingleInstance() = default;
void SingleInstance::SetActivateHandler(std::function<void()>) {}
std::string SingleInstance::SocketName(const std::string& className) {
    return className;
}

SettingsStore& SettingsStore::User() {
    static SettingsStore store("/dev/null");
    return store;
}
SettingsStore::SettingsStore(std::filesystem::path file) : Path(std::move(file)) {}
StoreResult SettingsStore::CreateKey(std::string_view) {
    return StoreResult::Failed;
}
StoreResult SettingsStore::OpenKey(std::string_view) {
    return StoreResult::NoKey;
}
// The type and size outputs stay as the caller set them; only the result tells that nothing was
// read.
StoreResult SettingsStore::QueryValue(std::string_view, std::string_view, ValueType&, void*,
                                      uint32_t, uint32_t&) {
    return StoreResult::NoKey;
}
StoreResult SettingsStore::ReadValue(std::string_view, std::string_view, ValueType,
                                     std::vector<uint8_t>&, uint32_t) {
    return StoreResult::NoKey;
}
StoreResult SettingsStore::SetValue(std::string_view, std::string_view, ValueType, const void*,
                                    uint32_t) {
    return StoreResult::Failed;
}
StoreResult SettingsStore::DeleteValue(std::string_view, std::string_view) {
    return StoreResult::NoKey;
}
StoreResult SettingsStore::ReadDword(std::string_view, std::string_view, uint32_t&) {
    return StoreResult::NoKey;
}
StoreResult SettingsStore::SetDword(std::string_view, std::string_view, uint32_t) {
    return StoreResult::Failed;
}
StoreResult SettingsStore::ReadString(std::string_view, std::string_view, std::string&, uint32_t) {
    return StoreResult::NoKey;
}
StoreResult SettingsStore::SetString(std::string_view, std::string_view, std::string_view) {
    return StoreResult::Failed;
}

bool GetAppDataFolder(std::string& path) {
    // Cleared so that a caller ignoring the false result holds no old path.
    path.clear();
    return false;
}
bool OpenWebAddress(const std::string&) {
    return false;
}
RunResult RunAndWait(const std::string&, const std::vector<std::string>&) {
    return {};
}

} // namespace platform
