// Build tool: draws every skin bitmap, the cursors, the window's icon and the carried firmware
// image into a folder, bitmaps enciphered with the program's keys, and writes the list of them
// for EmbedFiles. The desktop's icons (PNG at each installed size, and SVG) go to its icons/.
// Usage: SkinGenerator <output folder>
#include <cairo-svg.h>
#include <cairo.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <string>

#include "framework/CCBitmap.h"
#include "framework/CCBitmapDecipher.h"
#include "resources/CursorFile.h"
#include "resources/FirmwareImage.h"
#include "resources/ResourceIds.h"
#include "resources/SkinIds.h"
#include "resources/skin/SkinArt.h"
#include "resources/skin/SkinDib.h"

namespace {

// The stream is tested only after the close, because buffered bytes may reach the disk just then.
// A failed open sets the same fail state, so this one test also covers a path that can't be
// opened. The output folder isn't created here and must exist already.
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

// The icon as the desktop's icon themes take it: PNG files of the sizes installed, and SVG.
bool WriteDesktopIcons(const std::string& folder) {
    // The error code overload keeps a failure from throwing. Its result isn't read: a folder that
    // couldn't be made shows up as a failed PNG write below.
    std::error_code error;
    std::filesystem::create_directories(folder, error);
    for (int side : resources::DesktopIconSizes) {
        cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, side, side);
        cairo_t* cr = cairo_create(surface);
        skin::PaintIcon(cr, side);
        cairo_destroy(cr);
        const std::string path = folder + "/brisko-" + std::to_string(side) + ".png";
        // Cairo keeps errors inside its objects, so a failed surface creation also surfaces in
        // this status.
        const cairo_status_t status = cairo_surface_write_to_png(surface, path.c_str());
        // Released before the status is tested, so the failure return doesn't leak it.
        cairo_surface_destroy(surface);
        if (status != CAIRO_STATUS_SUCCESS) {
            std::cerr << "SkinGenerator: cannot write " << path << "\n";
            return false;
        }
    }
    const std::string svg = folder + "/brisko.svg";
    cairo_surface_t* surface = cairo_svg_surface_create(svg.c_str(), 256, 256);
    cairo_t* cr = cairo_create(surface);
    skin::PaintIcon(cr, 256);
    cairo_destroy(cr);
    // Finishing the surface completes the SVG output, so the status has to be read after this call
    // and before the surface is destroyed.
    cairo_surface_finish(surface);
    const cairo_status_t status = cairo_surface_status(surface);
    cairo_surface_destroy(surface);
    if (status != CAIRO_STATUS_SUCCESS) {
        std::cerr << "SkinGenerator: cannot write " << svg << "\n";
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
    // One line per resource, as kind, id and path. Paths start with the folder argument as given,
    // so a relative argument leaves relative paths in the list.
    std::string manifest;

    for (const resources::BitmapLayout& layout : resources::SkinBitmaps) {
        const uint32_t id = resources::ToId(layout.Id);
        std::optional<skin::Image> image = skin::DrawBitmap(id);
        // The layout table fixes each bitmap's size, so a drawing that is absent or differs in
        // width or height stops the build.
        if (!image || image->Width != layout.Width || image->Height != layout.Height) {
            std::cerr << "SkinGenerator: bitmap " << id << " is not drawn at its size\n";
            return 1;
        }
        std::vector<uint8_t> dib = skin::ToPackedDib(*image, layout.BitCount);
        // This header only tells the cipher the bit depth and the byte count; it is not the one
        // stored in the file. All bytes after the DIB header count as image bytes and are
        // enciphered in place, while the header in front stays readable.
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

    // The window's icon goes through the same encoder as the cursors, hence the extension.
    const std::string icon = folder + "/icon-" + std::to_string(resources::WindowIconId) + ".cur";
    // The desktop icons are written only if the window icon was, and they get no manifest line.
    if (!WriteFile(icon, resources::EncodeCursor(skin::DrawIcon(resources::WindowIconSide))) ||
        !WriteDesktopIcons(folder + "/icons"))
        return 1;
    manifest += "icon " + std::to_string(resources::WindowIconId) + " " + icon + "\n";

    const std::string firmware = folder + "/firmware.kfu";
    if (!WriteFile(firmware, skin::MakeFirmwareImage()))
        return 1;
    manifest += "firmware " + std::to_string(resources::FirmwareImageId) + " " + firmware + "\n";

    // Written last, so a run that fails earlier returns without writing a new list.
    const std::string list = folder + "/manifest.txt";
    if (!WriteFile(list, std::vector<uint8_t>(manifest.begin(), manifest.end())))
        return 1;
    return 0;
}
