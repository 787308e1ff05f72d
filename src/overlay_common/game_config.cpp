/*
 * Reads the game client's key=value options file from the local app data folder and answers the
 * overlays' questions about it. Raw bytes go through decode_utf8_lossy and parse_config into a
 * GameConfig map. read_config adds the file read and its size cap, and the typed getters look
 * values up in that map. The bootstrap file may name another folder, and resolve_config_path,
 * read_map_game_options and read_report_game_config each decide on their own whether that redirect
 * is followed and what comes back when it is not.
 */
#include "overlay_common/game_config.hpp"

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <iterator>
#include <system_error>

#include "base/utf8.hpp"
#include "base/whole_file.hpp"

namespace vessik {

namespace fs = std::filesystem;

namespace {

// A variable that is missing and one set to the empty string both come back empty, so callers
// treat them alike.
std::string env_value(const Environment& env, const char* name) {
    const auto it = env.find(name);
    return it == env.end() ? std::string() : it->second;
}

// Only a to z change; every byte of a multi-byte UTF-8 sequence is at or above 0x80 and passes
// through untouched.
std::string upper_ascii(std::string_view s) {
    std::string out(s);
    for (char& c : out)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
    return out;
}

// Blanks, ASCII control white space and the information separators that Python-style
// line splitting and trimming treat as white space.
bool is_config_space(char c) {
    return c == ' ' || (c >= '\t' && c <= '\r') || (c >= '\x1c' && c <= '\x1f');
}

std::string_view trim_config(std::string_view s) {
    size_t b = 0, e = s.size();
    while (b < e && is_config_space(s[b])) ++b;
    while (e > b && is_config_space(s[e - 1])) --e;
    return s.substr(b, e - b);
}

// Length of the line break starting at s[i], 0 when none: LF, CR, CR LF, VT, FF, FS, GS,
// RS, NEL (U+0085), LS (U+2028), PS (U+2029).
size_t line_break_at(std::string_view s, size_t i) {
    const char c = s[i];
    // CR LF counts as one break of length 2, so a Windows line ending does not leave an empty line
    // between two lines.
    if (c == '\r') return (i + 1 < s.size() && s[i + 1] == '\n') ? 2 : 1;
    if (c == '\n' || c == '\v' || c == '\f' || c == '\x1c' || c == '\x1d' || c == '\x1e') return 1;
    if (c == '\xC2' && i + 1 < s.size() && s[i + 1] == '\x85') return 2;
    if (c == '\xE2' && i + 2 < s.size() && s[i + 1] == '\x80' &&
        (s[i + 2] == '\xA8' || s[i + 2] == '\xA9'))
        return 3;
    return 0;
}

const std::string* find_key(const GameConfig& cfg, const char* key) {
    const auto it = cfg.find(key);
    return it == cfg.end() ? nullptr : &it->second;
}

// A whole number as Python's int() takes it from trimmed text: optional sign, digits.
std::optional<int> parse_int(std::string_view s) {
    s = trim_config(s);
    // Only one sign is stripped: "+5" is 5, but "++5" still starts with '+' and is refused. A
    // leading '-' is left for from_chars, which takes it, so "-3" gives -3. A number outside int
    // range, or text after the digits, gives none.
    if (!s.empty() && s.front() == '+') s.remove_prefix(1);
    if (s.empty() || s.front() == '+') return std::nullopt;
    int v = 0;
    const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
    if (ec != std::errc() || end != s.data() + s.size()) return std::nullopt;
    return v;
}

}  // namespace

Environment process_environment() {
#ifdef _WIN32
    // On Windows the home-folder variables are read too, because local_app_data_dir falls back to
    // them when LOCALAPPDATA is empty.
    return read_environment({"LOCALAPPDATA", "USERPROFILE", "HOMEDRIVE", "HOMEPATH", "HOME"});
#else
    return read_environment({"LOCALAPPDATA", "HOME"});
#endif
}

fs::path local_app_data_dir(const Environment& env) {
    const std::string local = env_value(env, "LOCALAPPDATA");
    if (!local.empty()) return path_from_utf8(local);
    std::string home;
#ifdef _WIN32
    home = env_value(env, "USERPROFILE");
    // Example: with USERPROFILE empty, HOMEDRIVE "C:" and HOMEPATH "\Users\x" give
    // C:\Users\x\AppData\Local.
    if (home.empty()) home = env_value(env, "HOMEDRIVE") + env_value(env, "HOMEPATH");
#endif
    if (home.empty()) home = env_value(env, "HOME");
    // With every variable empty this is the relative path AppData/Local.
    return path_from_utf8(home) / "AppData" / "Local";
}

fs::path game_dir(const Environment& env) { return local_app_data_dir(env) / BOOTSTRAP_DIR; }

fs::path bootstrap_config_path(const Environment& env) { return game_dir(env) / CONFIG_FILENAME; }

std::string decode_utf8_lossy(std::string_view s) {
    std::string out;
    out.reserve(s.size());
    for (size_t i = 0; i < s.size();) append_utf8(out, next_code_point(s, i));
    return out;
}

GameConfig parse_config(std::string_view raw) {
    std::string text = decode_utf8_lossy(raw);
    std::string_view view = text;
    // A byte-order mark would otherwise become part of the first key.
    if (view.substr(0, 3) == "\xEF\xBB\xBF") view.remove_prefix(3);
    GameConfig cfg;
    size_t start = 0;
    // The key is cut at the first '=', so a value may hold more: "A = b=c" stores key "A" with
    // value "b=c". Assignment through operator[] lets a later duplicate key replace an earlier
    // one.
    auto take_line = [&](std::string_view line) {
        line = trim_config(line);
        if (line.empty() || line.front() == '#' || line.front() == ';') return;
        const size_t eq = line.find('=');
        if (eq == std::string_view::npos) return;
        cfg[std::string(trim_config(line.substr(0, eq)))] = std::string(trim_config(line.substr(eq + 1)));
    };
    size_t i = 0;
    // start marks the first byte of the current line. Each break hands the text before it to
    // take_line and moves start past the break, so a multi-byte break such as CR LF is skipped
    // whole.
    while (i < view.size()) {
        const size_t br = line_break_at(view, i);
        if (br == 0) {
            ++i;
            continue;
        }
        take_line(view.substr(start, i - start));
        i += br;
        start = i;
    }
    // A file that does not end in a break has a last line with nothing after it; without this step
    // that line would be dropped.
    if (start < view.size()) take_line(view.substr(start));
    return cfg;
}

Result<GameConfig> read_config(const fs::path& file) {
    const auto bytes = read_whole_file(file, MAX_CONFIG_BYTES);  // a folder is an error too
    if (!bytes) return Result<GameConfig>::failure(bytes.error());
    return parse_config(*bytes);
}

bool is_truthy(std::string_view value) {
    const std::string v = upper_ascii(trim_config(value));
    // Example: " yes " trims and upper-cases to "YES" and counts; "on" and "2" do not.
    return v == "1" || v == "YES" || v == "OPEN" || v == "TRUE";
}

fs::path resolve_config_path(const Environment& env) {
    const fs::path bootstrap = bootstrap_config_path(env);
    const auto cfg = read_config(bootstrap);
    if (!cfg) return bootstrap;
    const std::string* on = find_key(*cfg, "USE_OPTIONAL_PATH");
    if (!on || !is_truthy(*on)) return bootstrap;
    const std::string* folder = find_key(*cfg, "OPTIONAL_PATH");
    if (!folder || trim_config(*folder).empty()) return bootstrap;
    const fs::path live = path_from_utf8(trim_config(*folder)) / CONFIG_FILENAME;
    std::error_code ec;
    // The redirect target only has to exist here, not to be readable. An error while checking
    // counts as absent and keeps the bootstrap.
    return fs::exists(live, ec) ? live : bootstrap;
}

GameConfig load_config(const fs::path& file) {
    auto cfg = read_config(file);
    return cfg ? std::move(*cfg) : GameConfig{};
}

GameConfig load_config() { return load_config(resolve_config_path()); }

double ui_scale(const GameConfig& cfg) {
    const std::string* v = find_key(cfg, "OPTION_UI_SCALE");
    if (!v) return DEFAULT_UI_SCALE;
    std::string_view s = trim_config(*v);
    if (!s.empty() && s.front() == '+') s.remove_prefix(1);
    // from_chars for double does not take a leading '+', hence the strip above. A '-' is refused
    // here, so no negative scale parses, and "1.25x" fails the end check and gives the default.
    if (s.empty() || s.front() == '+' || s.front() == '-') return DEFAULT_UI_SCALE;
    double d = 0;
    const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), d);
    if (ec != std::errc() || end != s.data() + s.size()) return DEFAULT_UI_SCALE;
    // Every scaled pixel constant divides by or multiplies with the scale: a zero, infinite
    // or NaN scale would turn them all into nonsense.
    if (!std::isfinite(d) || d <= 0) return DEFAULT_UI_SCALE;
    return d;
}

bool party_window_open(const GameConfig& cfg) {
    const std::string* v = find_key(cfg, "PARTY_WINDOW");
    return v && upper_ascii(trim_config(*v)) == "OPEN";
}

std::optional<std::pair<int, int>> party_window_position(const GameConfig& cfg) {
    const std::string* v = find_key(cfg, "PARTY_WINDOW_POSITION");
    if (!v) return std::nullopt;
    const std::string_view s = *v;
    const size_t comma = s.find(',');
    // Exactly one comma is required: "10,20" and " 10 , 20 " give (10, 20), while "1,2,3" and "10"
    // give none.
    if (comma == std::string_view::npos || s.find(',', comma + 1) != std::string_view::npos)
        return std::nullopt;
    const auto x = parse_int(s.substr(0, comma));
    const auto y = parse_int(s.substr(comma + 1));
    if (!x || !y) return std::nullopt;
    return std::pair{*x, *y};
}

std::optional<bool> MapGameOptions::log_text_on() const {
    // None rather than false lets callers tell an unknown setting from one that is switched off.
    if (!bootstrap_read) return std::nullopt;
    const std::string* v = find_key(options, "OPTION_LOG_TEXT");
    if (!v) return std::nullopt;
    return is_truthy(*v);
}

MapGameOptions read_map_game_options(const Environment& env) {
    MapGameOptions out;
    out.bootstrap_path = bootstrap_config_path(env);
    const auto bootstrap = read_config(out.bootstrap_path);
    if (!bootstrap) return out;
    out.bootstrap_read = true;
    if (const std::string* on = find_key(*bootstrap, "USE_OPTIONAL_PATH")) out.redirect_on = is_truthy(*on);
    if (const std::string* folder = find_key(*bootstrap, "OPTIONAL_PATH"))
        out.redirect_folder = std::string(trim_config(*folder));
    // The bootstrap's values stand until a redirected file is actually read. Unlike
    // resolve_config_path, the target must be read here, not just exist. A failed read leaves
    // options and options_config on the bootstrap, while redirect_on and redirect_folder still
    // record what was asked.
    out.options = *bootstrap;
    out.options_config = out.bootstrap_path;
    if (out.redirect_on && !out.redirect_folder.empty()) {
        const fs::path live = path_from_utf8(out.redirect_folder) / CONFIG_FILENAME;
        if (auto redirected = read_config(live)) {
            out.options = std::move(*redirected);
            out.options_config = live;
        }
    }
    return out;
}

ReportGameConfig read_report_game_config(const Environment& env) {
    const fs::path bootstrap_path = bootstrap_config_path(env);
    auto bootstrap = read_config(bootstrap_path);
    if (!bootstrap) return {};
    const std::string* on = find_key(*bootstrap, "USE_OPTIONAL_PATH");
    const std::string_view sw = on ? trim_config(*on) : std::string_view("0");
    // The switch is compared as written, without upper-casing, so "YES", "TRUE" and "OPEN" do not
    // redirect here even though is_truthy accepts them.
    const bool redirect = sw == "1" || sw == "true" || sw == "True";
    std::string_view folder;
    if (const std::string* f = find_key(*bootstrap, "OPTIONAL_PATH")) {
        // Every leading and trailing double quote is stripped, so a folder written in quotes names
        // the same folder as one written without them.
        folder = trim_config(*f);
        while (!folder.empty() && folder.front() == '"') folder.remove_prefix(1);
        while (!folder.empty() && folder.back() == '"') folder.remove_suffix(1);
    }
    if (redirect && !folder.empty()) {
        const fs::path live = path_from_utf8(folder) / CONFIG_FILENAME;
        // A redirect whose file cannot be read falls back to the bootstrap's path and values.
        if (auto redirected = read_config(live)) return {live, std::move(*redirected)};
    }
    return {bootstrap_path, std::move(*bootstrap)};
}

}  // namespace vessik
