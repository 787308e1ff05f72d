// The map's shell against its real windows, under Wine: how a close of the map window ends
// the program.
#include "map_overlay/win32/map_window.hpp"

#include <windows.h>

#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include "base/utf8.hpp"
#include "map_overlay/app.hpp"

namespace vessik::map {
namespace {

namespace fs = std::filesystem;

// One still 1920 x 1040 desk with the game in front.
class StillDesktop : public DesktopPort {
public:
    double now_s() override { return 1000.0; }
    LocalTime local_now() override { return make_local_time(LocalDate{std::chrono::year{2026} / 12 / 14}, 9, 30, 0); }
    bool overlay_may_show() override { return true; }
    std::optional<GameWindow> game_window() override { return std::nullopt; }
    WorkArea primary_work_area() override { return AREA; }
    WorkArea work_area_near(int, int, int, int) override { return AREA; }
    double display_scale_near(int, int, int, int) override { return 1.0; }
    std::optional<double> windows_display_scale() override { return 1.0; }
    void open_folder(const fs::path&) override {}

private:
    static constexpr WorkArea AREA{0, 0, 1920, 1040};
};

// Alt+F4 on the map window is the header's quit: the app saves and ends at its next tick,
// rather than the program being closed around it.
TEST(MapShell, AltF4OnTheMapTakesTheQuitPathWithItsSave) {
    const fs::path state = fs::temp_directory_path() / ("vessik_map_shell_" + std::to_string(GetCurrentProcessId()));
    fs::remove_all(state);
    fs::create_directories(state);
    {
        StillDesktop desktop;
        MapAssets assets;
        assets.load_error = "no picture in this test";
        MapShell shell(nullptr, path_from_utf8(VESSIK_DATA_DIR) / "map_overlay", imaging::Font::builtin(12));
        MapApp app(state, std::move(assets), desktop, shell);
        ASSERT_EQ(shell.create(app), "");
        shell.apply(app.tick());
        ASSERT_NE(shell.map_handle(), nullptr);

        // What Alt+F4 sends to the focused window.
        SendMessageW(shell.map_handle(), WM_SYSCOMMAND, SC_CLOSE, 0);
        EXPECT_TRUE(app.quitting());
        EXPECT_TRUE(app.tick().quit) << "the next tick saves and closes the program";
        shell.detach();
    }
    fs::remove_all(state);
}

}  // namespace
}  // namespace vessik::map
