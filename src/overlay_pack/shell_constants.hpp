#pragma once
// The pack shell's timings and the fixed texts of its tray and pill.
#include <string_view>

namespace vessik::pack {

inline constexpr int POLL_MS = 500;                  // refresh of children, pill and window
inline constexpr int QUEUE_MS = 150;                 // drain of the command queue
inline constexpr int UPDATE_CHECK_DELAY_MS = 10000;  // start to the automatic update check
inline constexpr int DRAG_THRESHOLD_PX = 4;          // travel before a press on the pill drags
inline constexpr int MENU_FOCUS_CHECK_MS = 200;      // the character menu's foreground check
inline constexpr int QUIT_DESTROY_DELAY_MS = 50;     // quit to the root window's end

inline constexpr std::string_view CLIENT_WINDOW_TITLE = "Vessik Client";
inline constexpr std::string_view ROOT_WINDOW_TITLE = "Vessik Vazurodo";
inline constexpr std::string_view COG_WINDOW_TITLE = "VessikVazurodoCog";
inline constexpr std::string_view SINGLE_INSTANCE_MUTEX = "VessikOverlayPack_single_instance";
inline constexpr std::string_view ALREADY_RUNNING_LINE =
    "another Vessik Vazurodo instance is already running — exiting";

inline constexpr std::string_view TRAY_NAME = "vessik_vazurodo";
inline constexpr std::string_view TRAY_SETTINGS_ITEM = "Settings…";
inline constexpr std::string_view TRAY_QUIT_ITEM = "Quit Vessik Vazurodo";
inline constexpr std::string_view PICK_CHARACTER_TEXT = "pick character";
// The tray image's size when the gear has to stand in for pack.png.
inline constexpr int TRAY_GEAR_PX = 64;

// What the pill shows for the current character.
constexpr std::string_view pill_text(std::string_view character) {
    return character.empty() ? PICK_CHARACTER_TEXT : character;
}

// Whether a press that has moved (dx, dy) is a drag yet: both under the threshold is not.
constexpr bool is_drag(int dx, int dy) {
    return !(dx > -DRAG_THRESHOLD_PX && dx < DRAG_THRESHOLD_PX && dy > -DRAG_THRESHOLD_PX &&
             dy < DRAG_THRESHOLD_PX);
}

}  // namespace vessik::pack
