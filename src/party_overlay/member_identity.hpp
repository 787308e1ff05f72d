#pragma once
// Who is who in the party window. Names are never decoded as text: a member is the picture
// of their name, the crop the reader cuts from the row. The store matches each row's crop
// against every crop seen before and answers with a stable member id; a crop that matches
// nothing is a newcomer, gets a new id at once, and its crop is written to
// party_members/<id>.png straight away, so the member picker lists them after a restart.
//
// GUI thread only: the panel's tick and the picker both call it there.
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <random>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "imaging/image.hpp"
#include "overlay_common/logging.hpp"

namespace vessik::party {

inline constexpr std::string_view MEMBERS_FOLDER = "party_members";
// A cached crop is a candidate only when its width is within this of the row's crop: width
// (the number and width of the glyphs) is what tells two short names apart, and resizing
// one crop to the other's width would destroy it. Not scaled with the UI scale.
inline constexpr int WIDTH_GATE_PX = 6;
inline constexpr double IDENTITY_MIN_NCC = 0.75;  // a candidate scores strictly above
inline constexpr int IDENTITY_Y_SLACK_PX = 2;     // vertical shifts tried each way
inline constexpr int IDENTITY_MIN_OVERLAP_ROWS = 5;

// 12 lowercase hexadecimal characters: anything else in the folder is not a member.
bool is_member_id(std::string_view text);

// (score, member id).
using Candidate = std::pair<double, std::string>;

// (member id, registered just now).
struct MemberMatch {
    std::string member_id;
    bool is_new = false;
    friend bool operator==(const MemberMatch&, const MemberMatch&) = default;
};

// The best correlation of two crops' gray pictures over vertical shifts of up to
// IDENTITY_Y_SLACK_PX each way, over their common width and the rows both have at that
// shift (at least IDENTITY_MIN_OVERLAP_ROWS); 0.0 when nothing correlates positively.
double compare_crops(const imaging::RgbImage& a, const imaging::RgbImage& b);

class PartyIdentityStore {
public:
    // Opens the store over `cache_root` (created with its parents): every *.png there is a
    // known member, its file name the id; pictures that cannot be read are skipped.
    explicit PartyIdentityStore(std::filesystem::path cache_root);

    const std::filesystem::path& cache_root() const { return root_; }
    // Why the folder could not be made or listed at open; empty when it was fine. The store
    // still works in memory (members are registered again after a restart).
    const std::string& open_error() const { return open_error_; }

    std::vector<std::string> known_ids() const;  // sorted
    const imaging::RgbImage* crop_for(const std::string& member_id) const;
    // True when the member was known: gone from memory, its file deleted (a failed delete
    // is logged and otherwise ignored).
    bool forget(const std::string& member_id);

    // Every cached member within the width gate scoring above IDENTITY_MIN_NCC, best first
    // (a tie in score goes to the greater id).
    std::vector<Candidate> candidates(const imaging::RgbImage& crop) const;

    // One match per crop, in row order, with all rows of one reading at once: every claim
    // of every row pooled and granted best first, so one id goes to at most one row and a
    // lookalike falls back to its next candidate once the true owner took its picture.
    // Rows that keep no claim are registered as new.
    std::vector<MemberMatch> match_reading(const std::vector<const imaging::RgbImage*>& crops);
    // One crop on its own; it cannot see another row owning the id it returns.
    MemberMatch match_or_register(const imaging::RgbImage& crop);

private:
    std::string register_crop(const imaging::RgbImage& crop);

    std::filesystem::path root_;
    std::string open_error_;
    Logger log_{"party_overlay.app"};
    // Cached crops with their gray pictures, computed once.
    struct Member;
    std::map<std::string, std::shared_ptr<const Member>> members_;
    std::mt19937_64 random_;
};

}  // namespace vessik::party
