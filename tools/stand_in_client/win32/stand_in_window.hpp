#pragma once
// The stand-in client's main window, titled "Vessik Client": it shows the scene of its
// scenario file, follows that file as a test rewrites it, and keeps the game's files.
#include <windows.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "imaging/text.hpp"
#include "overlay_common/logging.hpp"
#include "overlay_common/watched_file.hpp"
#include "stand_in_client/scene/game_files.hpp"
#include "stand_in_client/scene/scenario.hpp"
#include "win32/base_window.hpp"

namespace vessik::stand_in {

inline constexpr std::wstring_view CLIENT_WINDOW_TITLE = L"Vessik Client";

class StandInWindow : public win32::BaseWindow<StandInWindow> {
public:
    static constexpr const wchar_t* CLASS_NAME = L"VessikStandInClient";

    // quit_on_close: closing the window ends the thread's message loop (the program's case).
    StandInWindow(std::filesystem::path scenario_file, Scenario scenario, imaging::Font ui_font,
                  std::filesystem::path local_app_data, bool quit_on_close = true);

    // Creates and shows the window; empty on success, else why it failed.
    [[nodiscard]] std::string open();

    LRESULT handle_message(UINT message, WPARAM wparam, LPARAM lparam) noexcept;

private:
    void reload_if_changed();
    void apply_scenario(bool first);
    void place_window();
    void render();
    void paint(HDC dc, int x, int y) const;
    void print(HDC dc, LPARAM flags);
    void report(const std::vector<std::string>& problems) const;
    double clock_s() const;

    std::filesystem::path scenario_file_;
    bool quit_on_close_ = true;
    WatchedFile watch_;
    Scenario scenario_;
    imaging::Font ui_font_;
    GameFileWriter files_;
    Logger log_{"stand_in_client.app"};

    // The picture, as rows of 32-bit blue-green-red-unused pixels, top row first.
    std::vector<std::uint32_t> pixels_;
    int picture_width_ = 0;
    int picture_height_ = 0;
};

}  // namespace vessik::stand_in
