// "vessik-tool replay REPORT.zip": a player's Buff Tracker report read again here. The three
// reads run on the report's frame with its settings and learned pictures, and the status
// line they give is set beside the one the report holds, so whoever receives the report
// sees what the tracker saw without the player's PC.
//
// What the frame cannot tell (the Set up message of the moment, the capture self-test, a
// refused scale measurement) is taken from the report's own line and named in the output.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <random>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include <zlib.h>

#include "base/utf8.hpp"
#include "base/whole_file.hpp"
#include "buff_tracker/inventory_reader.hpp"
#include "buff_tracker/learned_rows.hpp"
#include "buff_tracker/own_row.hpp"
#include "buff_tracker/own_row_store.hpp"
#include "buff_tracker/poll.hpp"
#include "buff_tracker/potion_row.hpp"
#include "buff_tracker/settings.hpp"
#include "buff_tracker/status.hpp"
#include "imaging/file_bytes.hpp"
#include "imaging/png_io.hpp"
#include "overlay_common/logging.hpp"
#include "tool_command.hpp"

namespace vessik::tool {
namespace {

namespace fs = std::filesystem;
using namespace vessik::buff_tracker;
using Bytes = std::vector<std::uint8_t>;

// ------------------------------------------------------------------ zip reading

// No entry of a report comes near this; a larger size is a damaged or hostile archive.
constexpr std::uint64_t MAX_ENTRY_BYTES = std::uint64_t{512} << 20;

// Little-endian reads. The caller must keep at + 1 (or at + 3) inside b. The top byte is widened
// before the 24-bit shift so it cannot overflow int; for example, bytes 50 4b 05 06 read as
// 0x06054b50.
std::uint32_t le16(const Bytes& b, std::size_t at) { return b[at] | (b[at + 1] << 8); }
std::uint32_t le32(const Bytes& b, std::size_t at) {
    return b[at] | (b[at + 1] << 8) | (b[at + 2] << 16) | (std::uint32_t(b[at + 3]) << 24);
}

// Every entry of a zip by name, read through its central directory (the entries' own
// headers may leave the sizes to a trailing descriptor). Stored and deflated entries only.
struct ZipEntries {
    // Keyed by entry name. A repeated name keeps the later entry's bytes.
    std::map<std::string, Bytes> entries;
    std::string error;  // empty: read
};

// Window bits of -15 select raw deflate with no zlib header, as zip entries store it. out is sized
// to the stated uncompressed size, so one Z_FINISH call must end the stream. Only an exact
// Z_STREAM_END with total_out equal to size counts as read, and inflateEnd runs on every path
// after init.
std::string inflate_raw(const Bytes& zip, std::size_t at, std::uint32_t packed, std::uint32_t size, Bytes& out) {
    out.assign(size, 0);
    z_stream z{};
    if (inflateInit2(&z, -15) != Z_OK) return "cannot start the inflater";
    z.next_in = const_cast<Bytef*>(zip.data() + at);
    z.avail_in = packed;
    z.next_out = out.data();
    z.avail_out = size;
    const int rc = inflate(&z, Z_FINISH);
    const bool whole = rc == Z_STREAM_END && z.total_out == size;
    inflateEnd(&z);
    return whole ? std::string() : std::string("damaged compressed data");
}

// Finds the end record, then walks count central headers of 46 fixed bytes each from the stated
// offset. For each it jumps to the local header, because its name and extra lengths can differ
// from the central ones. The data is copied or inflated and its CRC checked. The first problem
// stops the walk with out.error set, and the caller then ignores entries.
ZipEntries read_zip(const Bytes& zip) {
    ZipEntries out;
    constexpr std::size_t END_SIZE = 22;
    if (zip.size() < END_SIZE) {
        out.error = "not a zip file (too short)";
        return out;
    }
    // The end record sits after at most a 64 KiB comment.
    std::optional<std::size_t> end;
    // The search runs backward from size - 22 down to lowest inclusive, so the last signature
    // wins. For a 100-byte file lowest is 0, and every offset 78 down to 0 is tried.
    const std::size_t lowest = zip.size() >= END_SIZE + 0xffff ? zip.size() - END_SIZE - 0xffff : 0;
    for (std::size_t at = zip.size() - END_SIZE + 1; at-- > lowest;) {
        if (le32(zip, at) == 0x06054b50) {
            end = at;
            break;
        }
    }
    if (!end) {
        out.error = "not a zip file (no end of central directory)";
        return out;
    }
    // Entry count and directory offset come from the end record's fields at +10 and +16. The count
    // is 16 bits, so at most 65535 entries are read.
    const std::uint32_t count = le16(zip, *end + 10);
    std::size_t at = le32(zip, *end + 16);
    for (std::uint32_t i = 0; i < count; ++i) {
        // Bounds-checked before any fixed field is read. The name, extra and comment skip is not
        // checked here, but the next pass's check covers it.
        if (at + 46 > zip.size() || le32(zip, at) != 0x02014b50) {
            out.error = "damaged zip file (central directory)";
            return out;
        }
        // Fields of the central header: method, CRC, compressed and uncompressed sizes, the three
        // variable lengths, and the local header's offset at +42.
        const std::uint32_t method = le16(zip, at + 10);
        const std::uint32_t crc = le32(zip, at + 16);
        const std::uint32_t packed = le32(zip, at + 20);
        const std::uint32_t size = le32(zip, at + 24);
        const std::size_t name_len = le16(zip, at + 28);
        const std::size_t skip = name_len + le16(zip, at + 30) + le16(zip, at + 32);
        const std::size_t local = le32(zip, at + 42);
        if (at + 46 + name_len > zip.size()) {
            out.error = "damaged zip file (entry name)";
            return out;
        }
        const std::string name(reinterpret_cast<const char*>(zip.data() + at + 46), name_len);
        at += 46 + skip;

        if (local + 30 > zip.size() || le32(zip, local) != 0x04034b50) {
            out.error = "damaged zip file (entry " + name + ")";
            return out;
        }
        // Data starts after the 30-byte local header plus the local name and extra lengths.
        const std::size_t data = local + 30 + le16(zip, local + 26) + le16(zip, local + 28);
        // The size cap keeps inflate_raw from allocating more than MAX_ENTRY_BYTES from a forged
        // size.
        if (data + packed > zip.size() || size > MAX_ENTRY_BYTES) {
            out.error = "damaged zip file (entry " + name + " runs past the end)";
            return out;
        }
        Bytes bytes;
        // Method 0 is stored, and its compressed and uncompressed sizes must match. Method 8 is
        // deflate. Any other method fails.
        if (method == 0) {
            if (packed != size) {
                out.error = "damaged zip file (entry " + name + ")";
                return out;
            }
            bytes.assign(zip.begin() + std::ptrdiff_t(data), zip.begin() + std::ptrdiff_t(data + size));
        } else if (method == 8) {
            if (std::string e = inflate_raw(zip, data, packed, size, bytes); !e.empty()) {
                out.error = "entry " + name + ": " + e;
                return out;
            }
        } else {
            out.error = "entry " + name + " uses a compression this tool does not read";
            return out;
        }
        // Every entry's bytes are checked against the directory's CRC-32 before being kept.
        if (crc32(0L, bytes.data(), static_cast<uInt>(bytes.size())) != crc) {
            out.error = "entry " + name + " fails its checksum";
            return out;
        }
        out.entries[name] = std::move(bytes);
    }
    return out;
}

// ------------------------------------------------------------------ the replayed window

// The game window as the report's frame: every capture is a piece of that one picture.
class FramePort final : public screen::CapturePort {
public:
    // find_client reports one window, handle 1, at 0,0 with the frame's size. print_window hands
    // back the whole frame only when asked for exactly that size. A window rectangle is cropped
    // only when it lies wholly inside the frame. Screen rectangles always fail.
    explicit FramePort(imaging::RgbImage frame) : frame_(std::move(frame)) {}
    std::optional<screen::ClientWindow> find_client() override {
        return screen::ClientWindow{1, 0, 0, frame_.width(), frame_.height()};
    }
    std::optional<imaging::RgbImage> print_window(screen::WindowHandle, int w, int h) override {
        if (w != frame_.width() || h != frame_.height()) return std::nullopt;
        return frame_;
    }
    std::optional<imaging::RgbImage> blit_window_rect(screen::WindowHandle, int x, int y, int w, int h) override {
        const imaging::Rect area = imaging::Rect::from_size(x, y, w, h);
        // The intersection differs from area whenever any part of area lies outside the frame.
        if (imaging::intersect(area, frame_.bounds()) != area) return std::nullopt;
        return imaging::crop(frame_, area);
    }
    std::optional<imaging::RgbImage> blit_screen_rect(int, int, int, int) override { return std::nullopt; }

private:
    imaging::RgbImage frame_;
};

// A scratch state folder for the report's files, gone when the replay ends.
class ScratchState {
public:
    // The folder name joins two random_device draws. The throwing overloads of temp_directory_path
    // and create_directories may throw, which run_replay catches around emplace.
    ScratchState() {
        std::random_device seed;
        path_ = fs::temp_directory_path() / ("vessik_replay_" + std::to_string(seed()) + std::to_string(seed()));
        fs::create_directories(path_);
    }
    // remove_all takes an error code, so the destructor never throws if removal fails.
    ~ScratchState() {
        std::error_code ec;
        fs::remove_all(path_, ec);
    }
    // Copying is deleted, so exactly one object removes the folder.
    ScratchState(const ScratchState&) = delete;
    ScratchState& operator=(const ScratchState&) = delete;
    const fs::path& path() const { return path_; }

private:
    fs::path path_;
};

// The learned pictures' folders a report may hold; any other entry is not copied out.
bool picture_entry(const std::string& name) {
    for (const PictureKind* kind : {&OWN_ROW_PICTURES, &MANA_ROW_PICTURES, &HEAL_ROW_PICTURES}) {
        const std::string prefix = std::string(kind->folder) + "/";
        if (name.rfind(prefix, 0) != 0) continue;
        const std::string file = name.substr(prefix.size());
        return !file.empty() && file != "." && file != ".." && file.find_first_of("/\\:") == std::string::npos;
    }
    return false;
}

// ------------------------------------------------------------------ the line's other parts

std::vector<std::string> segments_of(const std::string& line) {
    // Splits on STATUS_SEPARATOR. Adjacent separators give empty parts and an empty line gives one
    // empty part, so the result always has at least one element.
    std::vector<std::string> parts;
    std::size_t from = 0;
    for (std::size_t at; (at = line.find(STATUS_SEPARATOR, from)) != std::string::npos; from = at + STATUS_SEPARATOR.size())
        parts.push_back(line.substr(from, at - from));
    parts.push_back(line.substr(from));
    return parts;
}

// Returns the whole first part beginning with head, head included.
std::optional<std::string> segment_starting(const std::vector<std::string>& parts, std::string_view head) {
    for (const std::string& part : parts)
        if (part.rfind(head, 0) == 0) return part;
    return std::nullopt;
}

// ------------------------------------------------------------------ output

Json potion_json(const PotionReading& r) {
    // Each found row is written as [item, marks, score]. item is null when the reading has none.
    Json rows = Json::array();
    for (const FoundRow& f : r.rows) rows.push_back(Json::array({f.item, f.marks, f.score}));
    return Json{{"state", state_name(r.state)},
                {"marks", r.marks},
                {"item", r.item ? Json(*r.item) : Json(nullptr)},
                {"score", r.score},
                {"rows", rows},
                {"reason", r.reason}};
}

// stat is null when the reading has none.
Json buffs_json(const own_row::BuffReading& b) {
    return Json{{"found", b.found},
                {"tags", b.tags},
                {"stat", b.stat ? Json(*b.stat) : Json(nullptr)},
                {"reflective_armor", b.reflective_armor},
                {"magic_reflection", b.magic_reflection},
                {"score", b.score},
                {"unread_tail", b.unread_tail},
                {"reason", b.reason}};
}

// Copies the bytes unchanged into a string.
std::string text_of(const Bytes& bytes) { return std::string(bytes.begin(), bytes.end()); }

// Unpacks the report, lays its settings and learned pictures out in a scratch state folder, and
// runs the tracker's reads on the report's frame. It builds the status line, borrowing from the
// report what the frame cannot show, and prints both lines with the reads.
int run_replay(const Args& args) {
    constexpr std::string_view name = "replay";
    ParsedArgs parsed;
    if (std::string err = parse_args(args, {}, {}, parsed); !err.empty()) return usage_error(name, err);
    if (parsed.positional.size() != 1) return usage_error(name, "expected one REPORT.zip");
    const fs::path zip_path = path_from_utf8(parsed.positional[0]);
    const std::string shown = path_to_utf8(zip_path);

    auto bytes = imaging::read_file_bytes(zip_path);
    if (!bytes.ok()) return unreadable("cannot read " + shown + ": " + bytes.error());
    const ZipEntries zip = read_zip(bytes.value());
    if (!zip.error.empty()) return unreadable(shown + ": " + zip.error);
    // Returns a pointer into zip.entries, or null when the name is absent. zip lives until the
    // function returns.
    const auto entry = [&](const std::string& key) -> const Bytes* {
        const auto found = zip.entries.find(key);
        return found == zip.entries.end() ? nullptr : &found->second;
    };

    const Bytes* frame_png = entry("frame.png");
    if (!frame_png)
        return unreadable(shown + " holds no frame.png: the tracker could not capture the game window when the "
                                  "report was written, so there is nothing to replay");
    const Bytes* settings_bytes = entry("settings.json");
    if (!settings_bytes)
        return unreadable(shown + " holds no settings.json: the player's settings file was missing, so the "
                                  "boxes to read are unknown");
    const Bytes* status_bytes = entry("status.txt");
    if (!status_bytes) return unreadable(shown + " holds no status.txt: not a Buff Tracker report");

    // Decoding is bounded by MAX_SCREEN_PIXELS.
    auto frame = imaging::decode_image_rgb(*frame_png, imaging::MAX_SCREEN_PIXELS);
    if (!frame.ok()) return unreadable(shown + ": frame.png: " + frame.error());

    // Trailing CR and LF are stripped, so a file ending in a newline can still compare equal to
    // the rebuilt line.
    std::string report_line = text_of(*status_bytes);
    while (!report_line.empty() && (report_line.back() == '\n' || report_line.back() == '\r')) report_line.pop_back();

    // The readers take their files from a state folder: the report's, laid out again.
    std::optional<ScratchState> state;
    // emplace sits in the try because ScratchState's constructor can throw.
    try {
        state.emplace();
    } catch (const std::exception& e) {
        return unreadable(std::string("cannot make a scratch folder: ") + e.what());
    }
    const fs::path settings_file = state->path() / SETTINGS_FILE_NAME;
    if (auto s = write_whole_file(settings_file, text_of(*settings_bytes)); !s.ok())
        return unreadable("cannot copy the settings out: " + s.error());
    // Only learned-picture entries are written out. A failed create_directories is ignored here
    // and shows up as the write's error.
    for (const auto& [key, content] : zip.entries) {
        if (!picture_entry(key)) continue;
        const fs::path target = state->path() / path_from_utf8(key);
        std::error_code ec;
        fs::create_directories(target.parent_path(), ec);
        if (auto s = write_whole_file(target, text_of(content)); !s.ok())
            return unreadable("cannot copy " + key + " out: " + s.error());
    }

    // The readers log as they go; the replay's output is its one JSON document.
    set_log_sink([](const std::string&) {});
    // A settings load error does not stop the replay. It is printed afterwards as settings_error.
    SettingsStore store = make_settings_store();
    store.load(settings_file);
    const Settings& s = store.values();

    // own stays null when no own-row picture exists for the settings' character.
    std::shared_ptr<const imaging::RgbImage> own;
    if (auto picture = own_row::load(state->path(), s.character))
        own = std::make_shared<const imaging::RgbImage>(std::move(*picture));
    // Indexed by index_of(kind). A slot stays null when that potion's picture was not learned.
    std::array<std::shared_ptr<const Vocabulary>, 2> learned;
    for (const PotionTrack& track : POTION_TRACKS) {
        if (auto picture = potion_row::load(state->path(), s.character, track.kind)) {
            const std::string_view item =
                track.kind == potion_row::Kind::mana ? potion_row::MANA_ITEM : potion_row::HEAL_ITEM;
            learned[index_of(track.kind)] =
                std::make_shared<const Vocabulary>(potion_row::as_vocabulary(picture, item));
        }
    }

    // The poll's inputs as the tracker freezes them from the same settings and pictures.
    PollInputs in;
    // shown and box are read from the settings through the track's member pointers.
    for (const PotionTrack& track : POTION_TRACKS) {
        PotionInputs& potion = in.potions[index_of(track.kind)];
        potion.shown = s.*track.shown;
        potion.box = s.*track.box;
        potion.vocabulary = learned[index_of(track.kind)];
    }
    // Only mana falls back to the shipped templates when nothing was learned. Healing instead gets
    // not_learned from heal_not_learned.
    PotionInputs& mana = in.potions[index_of(potion_row::Kind::mana)];
    if (!mana.vocabulary)
        mana.vocabulary = std::make_shared<const Vocabulary>(
            load_vocabulary(shipped_data_dir() / "buff_tracker" / "templates"));
    in.potions[index_of(potion_row::Kind::heal)].not_learned = heal_not_learned(s.character);
    in.party_box = s.party_region;
    in.character = s.character;
    // A stored scale of 0 is treated as unset and replaced by the reference scale.
    in.ui_scale = s.ui_scale != 0.0 ? s.ui_scale : screen::REFERENCE_UI_SCALE;
    in.poll_interval_s = s.poll_interval_s;
    in.own_picture = own;

    // The frame moves into the port, and every capture the reads make is cut from it.
    FramePort port(std::move(frame.value()));
    TrackerReads reads(port, shipped_data_dir() / "party_overlay" / std::string(own_row::TAG_TEMPLATES_FOLDER));
    const Readings readings = reads.read(in);

    StatusInputs status;
    // Whether setup is needed depends on which of the own, mana and heal pictures were loaded.
    status.setup_needed = setup_needed_text(s, own != nullptr, learned[index_of(potion_row::Kind::mana)] != nullptr,
                                            learned[index_of(potion_row::Kind::heal)] != nullptr);
    status.settings = &s;
    status.readings = &readings;
    Json taken = Json::array();
    const std::vector<std::string> report_parts = segments_of(report_line);
    // The Set up message is borrowed only when it is the report line's first segment.
    if (const auto set_up = segment_starting(report_parts, "Set up: "); set_up && report_parts.front() == *set_up) {
        status.setup_message = set_up->substr(std::strlen("Set up: "));
        taken.push_back("Set up message");
    }
    // "capture: fast" becomes a passed self-test, and "capture: slower — X" becomes a failed one
    // with reason X. Any other capture text leaves self_test unset and is not listed in taken.
    if (const auto capture = segment_starting(report_parts, "capture: ")) {
        constexpr std::string_view slower = "capture: slower — ";
        screen::CheckResult check;
        if (*capture == "capture: fast") {
            check.passed = true;
            status.self_test = check;
        } else if (capture->rfind(slower, 0) == 0) {
            check.reason = capture->substr(slower.size());
            status.self_test = check;
        }
        if (status.self_test) taken.push_back("capture self-test");
    }
    std::string line = status_line(status);
    // The scale segment differs from the settings' only after a refused measurement.
    const auto report_scale = segment_starting(report_parts, "scale: ");
    // If the report has no scale segment, nothing changes. Otherwise a mismatch, including a
    // rebuilt line with no scale segment, rebuilds the line with a refused calibration carrying
    // the report's reason text.
    if (report_scale && report_scale != segment_starting(segments_of(line), "scale: ")) {
        screen::Calibration refused;
        refused.measured = false;
        refused.reason = report_scale->substr(std::strlen("scale: "));
        status.calibration = refused;
        line = status_line(status);
        taken.push_back("scale measurement");
    }

    Json out = Json::object();
    out["reads"] = Json{{"potions", potion_json(readings.potion(potion_row::Kind::mana))},
                        {"healing", potion_json(readings.potion(potion_row::Kind::heal))},
                        {"buffs", buffs_json(readings.buffs)}};
    out["status_line"] = line;
    out["report_status_line"] = report_line;
    // same is an exact string comparison of the rebuilt line with the report's trimmed line.
    out["same"] = line == report_line;
    out["taken_from_report"] = std::move(taken);
    // settings_error appears only when the settings store recorded an error.
    if (!store.last_error().empty()) out["settings_error"] = store.last_error();
    print_json(out);
    return EXIT_OK;
}

VESSIK_TOOL_COMMAND("replay", "REPORT.zip", run_replay);

}  // namespace
}  // namespace vessik::tool
