#pragma once

#include <cstdint>
#include <map>
#include <mutex>
#include <span>
#include <utility>

// The program's resources (skin bitmaps, cursors, font files, the firmware image) are looked up
// by type and numeric id. A lookup that finds nothing gives an empty span whose data() is null.
namespace resources {

enum class ResourceType : uint16_t {
    Cursor = 1,
    Bitmap = 2,
    Icon = 3, // encoded as the cursors are, the hot spot unused
    Font = 8,
    Firmware = 10,
};

// One table of resources. The program has its own (ProgramModule); tests and tools may build
// others and hand them to the bitmap cache, which searches them first.
class ResourceModule {
public:
    ResourceModule() = default;
    ResourceModule(const ResourceModule&) = delete;
    ResourceModule& operator=(const ResourceModule&) = delete;

    // The bytes are not copied: they must outlive the module (static data or a test fixture).
    // Adding an id that is already there replaces it.
    void Add(ResourceType type, uint32_t id, std::span<const uint8_t> bytes);
    void Remove(ResourceType type, uint32_t id);
    std::span<const uint8_t> Find(ResourceType type, uint32_t id) const;

private:
    mutable std::mutex Lock;
    std::map<std::pair<ResourceType, uint32_t>, std::span<const uint8_t>> Entries;
};

// The program's own resources, filled with everything embedded at build time on first use.
ResourceModule& ProgramModule();

std::span<const uint8_t> FindResource(ResourceType type, uint32_t id);

// One resource compiled into the program by the build's embedding step.
struct EmbeddedResource {
    ResourceType Type;
    uint32_t Id;
    const uint8_t* Data;
    uint32_t Size;
};

// Generated at build time.
std::span<const EmbeddedResource> EmbeddedResources();

} // namespace resources
