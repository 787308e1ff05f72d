#pragma once
// The settings window's control ids and window class names, shared with its tests so they
// can find a control without relying on its text.
namespace vessik::pack::settings_ids {

inline constexpr wchar_t WINDOW_CLASS[] = L"VessikVazurodoSettings";
inline constexpr wchar_t PANEL_CLASS[] = L"VessikVazurodoSettingsPanel";
inline constexpr wchar_t PAGE_CLASS[] = L"VessikVazurodoSettingsPage";
inline constexpr wchar_t CHECK_CLASS[] = L"VessikVazurodoSettingsCheck";

inline constexpr int QUIT = 100;
inline constexpr int RUN_BASE = 200;  // + the overlay's index in the app table
inline constexpr int RUN_STATUS_BASE = 220;
inline constexpr int LOG_DIR_EDIT = 300;
inline constexpr int LOG_DIR_CHOOSE = 301;
inline constexpr int CHARACTER_COMBO = 302;
inline constexpr int UNLOCK = 303;
inline constexpr int AUTOSTART = 304;
inline constexpr int CHECK_UPDATES = 305;
inline constexpr int UPDATE_BUTTON = 306;
inline constexpr int LINK_NOTES = 307;
inline constexpr int LINK_DOWNLOAD = 308;
inline constexpr int REPORT_BUTTON = 309;
inline constexpr int UPDATE_WORDS = 310;
inline constexpr int REPORT_WORDS = 311;
inline constexpr int SHARED_STATUS = 312;
inline constexpr int GUARD_NOTE = 313;
inline constexpr int CHARACTER_NOTE = 314;

// An overlay tab's controls: APP_BASE + index * APP_STRIDE + one of these.
inline constexpr int APP_BASE = 1000;
inline constexpr int APP_STRIDE = 200;
inline constexpr int APP_SAVE = 1;
inline constexpr int APP_RESTART = 2;
inline constexpr int APP_RELOAD = 3;
inline constexpr int APP_STATUS = 4;       // the bottom status line
inline constexpr int APP_APP_STATUS = 5;   // the overlay's own status line
inline constexpr int APP_TITLE = 6;
inline constexpr int APP_MODE = 10;        // + mode index
inline constexpr int APP_ACTION = 30;      // + action index
inline constexpr int APP_FIELD = 50;       // + field index: the input
inline constexpr int APP_FIELD_CHOOSE = 100;  // + field index
inline constexpr int APP_FIELD_HINT = 150;    // + field index

constexpr int app_id_base(int app_index) { return APP_BASE + app_index * APP_STRIDE; }

}  // namespace vessik::pack::settings_ids
