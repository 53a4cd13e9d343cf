// Build tool: draws every skin bitmap, the cursors and the carried firmware image into a folder,
// bitmaps enciphered with the program's keys, and writes the list of them for EmbedFiles.
// Usage: SkinGenerator <output folder>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <string>

#include "framework/CCBitmap.h"
#include "framework/CCBitmapDecipher.h"
#include "resources/CursorFile.h"
#include "resources/FirmwareImage.h"
#include "resources/SkinIds.h"
#include "resources/skin/SkinArt.h"
#include "resources/skin/SkinDib.h"

namespace {

bool WriteFile(const std::string& path, const std::vector<uint8_t>& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    out.close();
    if (!out) {
        std::cerr << "SkinGenerator: cannot write " << path << "\n";
        return false;
    }
    return true;
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::cerr << "usage: SkinGenerator <output folder>\n";
        return 2;
    }
    const std::string folder = argv[1];
    std::string manifest;

    for (const resources::BitmapLayout& layout : resources::SkinBitmaps) {
        const uint32_t id = resources::ToId(layout.Id);
        std::optional<skin::Image> image = skin::DrawBitmap(id);
        if (!image || image->Width != layout.Width || image->Height != layout.Height) {
            std::cerr << "SkinGenerator: bitmap " << id << " is not drawn at its size\n";
            return 1;
        }
        std::vector<uint8_t> dib = skin::ToPackedDib(*image, layout.BitCount);
        CCBitmapInfoHeader header;
        header.biBitCount = layout.BitCount;
        header.biSizeImage = static_cast<uint32_t>(dib.size() - skin::DibHeaderSize);
        EncipherBitmapBits(dib.data() + skin::DibHeaderSize, &header);
        const std::string path = folder + "/bitmap-" + std::to_string(id) + ".dib";
        if (!WriteFile(path, dib))
            return 1;
        manifest += "bitmap " + std::to_string(id) + " " + path + "\n";
    }

    for (resources::CursorId which : resources::SkinCursors) {
        const uint32_t id = resources::ToId(which);
        std::optional<resources::CursorPixels> cursor = skin::DrawCursor(id);
        if (!cursor) {
            std::cerr << "SkinGenerator: cursor " << id << " is not drawn\n";
            return 1;
        }
        const std::string path = folder + "/cursor-" + std::to_string(id) + ".cur";
        if (!WriteFile(path, resources::EncodeCursor(*cursor)))
            return 1;
        manifest += "cursor " + std::to_string(id) + " " + path + "\n";
    }

    const std::string firmware = folder + "/firmware.kfu";
    if (!WriteFile(firmware, skin::MakeFirmwareImage()))
        return 1;
    manifest += "firmware " + std::to_string(resources::FirmwareImageId) + " " + firmware + "\n";

    const std::string list = folder + "/manifest.txt";
    if (!WriteFile(list, std::vector<uint8_t>(manifest.begin(), manifest.end())))
        return 1;
    return 0;
}
