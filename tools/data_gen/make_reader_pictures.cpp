// make_reader_pictures [--data DIR] [--font DejaVuSans.ttf]
// Cuts the screen readers' shipped pictures (potion names, buff tags) out of the stand-in
// client's rendering at UI scale 1.4 and writes them below the data folder (by default the
// source tree's data/). Every PNG in the generated folders is replaced, so a picture whose
// item was dropped does not linger; running it again writes the same bytes.
#include <cstdio>
#include <filesystem>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include <fmt/format.h>

#include "data_gen/reader_pictures.hpp"
#include "imaging/png_io.hpp"
#include "base/utf8.hpp"
#include "stand_in_client/scene/render_scene.hpp"

namespace {

int fail(const std::string& message) {
    std::fprintf(stderr, "make_reader_pictures: %s\n", message.c_str());
    return 1;
}

}  // namespace

int main(int argc, char** argv) {
    using namespace vessik;
    std::filesystem::path data_dir = path_from_utf8(VESSIK_SOURCE_DATA_DIR);
    std::vector<std::filesystem::path> fonts;
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        if ((arg == "--data" || arg == "--font") && i + 1 < argc) {
            const std::filesystem::path value = path_from_utf8(argv[++i]);
            if (arg == "--data") {
                data_dir = value;
            } else {
                fonts.push_back(value);
            }
        } else {
            std::fprintf(stderr, "usage: make_reader_pictures [--data DIR] [--font DejaVuSans.ttf]\n");
            return 2;
        }
    }
    fonts.push_back(stand_in::source_tree_ui_font());
    auto font = stand_in::load_ui_font(fonts);
    if (!font) return fail(font.error());
    auto pictures = data_gen::cut_reader_pictures(*font);
    if (!pictures) return fail(pictures.error());

    for (const auto& folder : data_gen::generated_folders()) {
        std::error_code ec;
        const std::filesystem::path root = data_dir / folder;
        if (!std::filesystem::exists(root, ec)) continue;
        std::vector<std::filesystem::path> stale;
        for (auto it = std::filesystem::recursive_directory_iterator(root, ec);
             !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec)) {
            if (it->is_regular_file(ec) && it->path().extension() == ".png") stale.push_back(it->path());
        }
        if (ec) return fail(fmt::format("cannot list {}: {}", path_to_utf8(root), ec.message()));
        for (const auto& file : stale) std::filesystem::remove(file, ec);
    }
    for (const auto& picture : *pictures) {
        const std::filesystem::path file = data_dir / picture.relative;
        std::error_code ec;
        std::filesystem::create_directories(file.parent_path(), ec);
        if (ec) return fail(fmt::format("cannot create {}: {}", path_to_utf8(file.parent_path()), ec.message()));
        if (auto written = imaging::write_png(file, picture.image); !written) return fail(written.error());
        std::printf("%s (%d x %d)\n", path_to_utf8(file).c_str(), picture.image.width(), picture.image.height());
    }
    return 0;
}
