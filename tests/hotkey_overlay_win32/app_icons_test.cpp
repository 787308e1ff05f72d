// Every shipped program icon, opened the way Windows opens it: the loader must find a frame
// of each size the tray, the rail, the taskbar and Explorer ask for, with its colour and alpha.
#include <windows.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "base/utf8.hpp"

namespace {

namespace fs = std::filesystem;

// Collects each .ico file in the icons/app folder of every program directory under the data
// directory. Programs without that folder are skipped, and the order is whatever the directory
// iterator yields.
std::vector<fs::path> shipped_icons() {
    std::vector<fs::path> icons;
    for (const auto& program : fs::directory_iterator(vessik::path_from_utf8(VESSIK_DATA_DIR))) {
        const fs::path app = program.path() / "icons" / "app";
        if (!fs::is_directory(app)) continue;
        for (const auto& file : fs::directory_iterator(app)) {
            if (file.path().extension() == ".ico") icons.push_back(file.path());
        }
    }
    return icons;
}

// The frame's own size and whether any pixel of it is opaque, read back from the icon handle.
struct FrameSeen {
    int width = 0;
    int height = 0;
    bool has_colour = false;
    bool some_opaque = false;
};

// Reads the icon's colour bitmap back as 32-bit pixels. If GetIconInfo fails, the result keeps its
// zeros; an icon with no colour bitmap leaves has_colour false.
FrameSeen look_at(HICON icon) {
    FrameSeen seen;
    ICONINFO info{};
    if (!GetIconInfo(icon, &info)) return seen;
    BITMAP colour{};
    // GetObjectW must fill the whole BITMAP; otherwise width and height stay zero.
    if (info.hbmColor != nullptr && GetObjectW(info.hbmColor, sizeof colour, &colour) == sizeof colour) {
        seen.has_colour = true;
        seen.width = colour.bmWidth;
        seen.height = colour.bmHeight;
        BITMAPINFO request{};
        request.bmiHeader.biSize = sizeof request.bmiHeader;
        request.bmiHeader.biWidth = colour.bmWidth;
        // A negative height asks for top-down rows. At 32 bits per pixel every row ends on a word
        // boundary, so width x height words hold the image with no row padding.
        request.bmiHeader.biHeight = -colour.bmHeight;
        request.bmiHeader.biPlanes = 1;
        request.bmiHeader.biBitCount = 32;
        request.bmiHeader.biCompression = BI_RGB;
        std::vector<std::uint32_t> pixels(static_cast<std::size_t>(colour.bmWidth) * colour.bmHeight);
        const HDC screen = GetDC(nullptr);
        if (GetDIBits(screen, info.hbmColor, 0, static_cast<UINT>(colour.bmHeight), pixels.data(), &request,
                      DIB_RGB_COLORS) != 0) {
            // The top byte of each pixel is alpha, and one nonzero alpha anywhere in the frame
            // sets some_opaque.
            for (const std::uint32_t p : pixels) seen.some_opaque = seen.some_opaque || (p >> 24) != 0;
        }
        ReleaseDC(nullptr, screen);
    }
    // GetIconInfo hands back bitmaps that the caller must delete, even when reading the colour
    // bitmap failed.
    if (info.hbmColor != nullptr) DeleteObject(info.hbmColor);
    if (info.hbmMask != nullptr) DeleteObject(info.hbmMask);
    return seen;
}

TEST(AppIcons, EveryIconLoadsAtEverySizeItCarries) {
    const std::vector<fs::path> icons = shipped_icons();
    // The count is fixed, so adding or removing a program's icon changes it.
    ASSERT_EQ(icons.size(), 5u) << "one .ico per program";
    for (const fs::path& icon_file : icons) {
        for (const int size : {16, 24, 32, 48, 256}) {
            SCOPED_TRACE(vessik::path_to_utf8(icon_file) + " at " + std::to_string(size) + " px");
            const auto icon = static_cast<HICON>(
                LoadImageW(nullptr, icon_file.c_str(), IMAGE_ICON, size, size, LR_LOADFROMFILE));
            ASSERT_NE(icon, nullptr) << "LoadImage failed (" << GetLastError() << ")";
            const FrameSeen seen = look_at(icon);
            // look_at has already copied everything the checks need, so the handle is released
            // before they run.
            DestroyIcon(icon);
            EXPECT_TRUE(seen.has_colour);
            EXPECT_EQ(seen.width, size);
            EXPECT_EQ(seen.height, size);
            EXPECT_TRUE(seen.some_opaque) << "a frame with nothing drawn";
        }
    }
}

}  // namespace
