/*
 * Keeps a table of resource bytes by type and id under a lock, and fills the program's own from
 * the embedded list on first use. It stores views, not copies, so the bytes must outlive their
 * entries.
 */
#include "resources/Resources.h"

namespace resources {

void ResourceModule::Add(ResourceType type, uint32_t id, std::span<const uint8_t> bytes) {
    // Adding a type and id again replaces the earlier entry.
    std::lock_guard guard(Lock);
    Entries[{type, id}] = bytes;
}

void ResourceModule::Remove(ResourceType type, uint32_t id) {
    std::lock_guard guard(Lock);
    Entries.erase({type, id});
}

std::span<const uint8_t> ResourceModule::Find(ResourceType type, uint32_t id) const {
    std::lock_guard guard(Lock);
    auto found = Entries.find({type, id});
    // An unknown resource gives an empty span, not an error.
    if (found == Entries.end())
        return {};
    return found->second;
}

ResourceModule& ProgramModule() {
    static ResourceModule* module = [] {
        static ResourceModule program;
        for (const EmbeddedResource& entry : EmbeddedResources())
            program.Add(entry.Type, entry.Id, {entry.Data, entry.Size});
        return &program;
    }();
    return *module;
}

std::span<const uint8_t> FindResource(ResourceType type, uint32_t id) {
    return ProgramModule().Find(type, id);
}

} // namespace resources
