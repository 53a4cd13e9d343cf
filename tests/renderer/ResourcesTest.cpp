/*
 * Checks the lookup of resources by type and id, both for entries added at run time and for the
 * fonts built into the program.
 */
#include <gtest/gtest.h>

#include "resources/ResourceIds.h"
#include "resources/Resources.h"

namespace {

using resources::ResourceType;

// Comparing data pointers shows that a lookup returns the registered memory itself and not a copy,
// so registered bytes must outlive their entry. The program module is shared, so the test removes
// its entry at the end.
TEST(Resources, LookupIsByTypeAndIdAndMissingGivesNull) {
    static const uint8_t skin[] = {1, 2, 3, 4};
    static const uint8_t other[] = {9};
    resources::ResourceModule& program = resources::ProgramModule();
    EXPECT_EQ(resources::FindResource(ResourceType::Bitmap, 4242).data(), nullptr);
    program.Add(ResourceType::Bitmap, 4242, skin);
    const auto found = resources::FindResource(ResourceType::Bitmap, 4242);
    EXPECT_EQ(found.data(), skin);
    EXPECT_EQ(found.size(), sizeof skin);
    EXPECT_EQ(resources::FindResource(ResourceType::Cursor, 4242).data(), nullptr);
    program.Add(ResourceType::Bitmap, 4242, other); // a later registration replaces
    EXPECT_EQ(resources::FindResource(ResourceType::Bitmap, 4242).data(), other);
    program.Remove(ResourceType::Bitmap, 4242);
    EXPECT_EQ(resources::FindResource(ResourceType::Bitmap, 4242).data(), nullptr);
}

TEST(Resources, EmbeddedFontsAreTrueTypeFiles) {
    for (const auto& entry : resources::EmbeddedResources()) {
        if (entry.Type != ResourceType::Font)
            continue;
        // An assertion that stops the test, because the lines below index into the data.
        ASSERT_GE(entry.Size, 4u) << entry.Id;
        // The sfnt version of a TrueType file.
        EXPECT_EQ(entry.Data[0], 0) << entry.Id;
        EXPECT_EQ(entry.Data[1], 1) << entry.Id;
        // The lookup must lead to the same bytes the table lists.
        EXPECT_EQ(resources::FindResource(ResourceType::Font, entry.Id).data(), entry.Data);
    }
    // The two display weights must be separate files; one registered under both ids would pass the
    // checks above.
    EXPECT_NE(
        resources::FindResource(ResourceType::Font,
                                resources::ToId(resources::FontId::DisplayRegular))
            .data(),
        resources::FindResource(ResourceType::Font, resources::ToId(resources::FontId::DisplayBold))
            .data());
}

} // namespace
