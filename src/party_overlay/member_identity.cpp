#include "party_overlay/member_identity.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <set>
#include <system_error>
#include <tuple>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "base/utf8.hpp"
#include "imaging/png_io.hpp"

namespace vessik::party {

namespace fs = std::filesystem;

namespace {

// A picture prepared for correlation. Gray is the mean of R, G and B; the correlation does
// not change when every value is scaled, so the sum R+G+B stands in for it and all sums
// stay whole numbers: exact, so the same pair always scores the same to the last bit, and
// cheap to add up.
struct GrayCrop {
    int width = 0;
    int height = 0;
    std::vector<std::int16_t> values;  // R+G+B, 0..765, row-major
    std::vector<std::int64_t> row_sums;
    std::vector<std::int64_t> row_squares;

    const std::int16_t* row(int y) const {
        return values.data() + static_cast<std::size_t>(y) * static_cast<std::size_t>(width);
    }
};

GrayCrop gray_of(const imaging::RgbImage& crop) {
    GrayCrop g;
    g.width = crop.width();
    g.height = crop.height();
    if (crop.empty()) {
        g.width = g.height = 0;
        return g;
    }
    g.values.resize(static_cast<std::size_t>(g.width) * static_cast<std::size_t>(g.height));
    g.row_sums.resize(static_cast<std::size_t>(g.height));
    g.row_squares.resize(static_cast<std::size_t>(g.height));
    for (int y = 0; y < g.height; ++y) {
        const imaging::Rgb* src = crop.row(y);
        std::int16_t* dst = g.values.data() + static_cast<std::size_t>(y) * static_cast<std::size_t>(g.width);
        std::int64_t sum = 0;
        std::int64_t squares = 0;
        for (int x = 0; x < g.width; ++x) {
            const int v = src[x].r + src[x].g + src[x].b;
            dst[x] = static_cast<std::int16_t>(v);
            sum += v;
            squares += static_cast<std::int64_t>(v) * v;
        }
        g.row_sums[static_cast<std::size_t>(y)] = sum;
        g.row_squares[static_cast<std::size_t>(y)] = squares;
    }
    return g;
}

// Running sums down the rows of a crop's first `w` columns: entry y is the sum over rows
// 0..y-1, so any band of rows costs one subtraction. Reused from pair to pair.
struct RunningSums {
    std::vector<std::int64_t> sum;
    std::vector<std::int64_t> squares;

    // A row's sums over its first `w` columns are the whole row's less the few columns past
    // `w` (the width gate keeps those to a handful).
    void fill(const GrayCrop& g, int w) {
        sum.resize(static_cast<std::size_t>(g.height) + 1);
        squares.resize(static_cast<std::size_t>(g.height) + 1);
        sum[0] = squares[0] = 0;
        for (int y = 0; y < g.height; ++y) {
            std::int64_t s = g.row_sums[static_cast<std::size_t>(y)];
            std::int64_t q = g.row_squares[static_cast<std::size_t>(y)];
            const std::int16_t* r = g.row(y);
            for (int x = w; x < g.width; ++x) {
                s -= r[x];
                q -= static_cast<std::int64_t>(r[x]) * r[x];
            }
            sum[static_cast<std::size_t>(y) + 1] = sum[static_cast<std::size_t>(y)] + s;
            squares[static_cast<std::size_t>(y) + 1] = squares[static_cast<std::size_t>(y)] + q;
        }
    }
    std::int64_t band_sum(int top, int h) const {
        return sum[static_cast<std::size_t>(top + h)] - sum[static_cast<std::size_t>(top)];
    }
    std::int64_t band_squares(int top, int h) const {
        return squares[static_cast<std::size_t>(top + h)] - squares[static_cast<std::size_t>(top)];
    }
};

struct PairScratch {
    RunningSums a;
    RunningSums b;
};

// Rows multiplied and added eight columns at a time in 32-bit lanes; a run of DOT_RUN
// columns adds up to at most 2048 × 765² < 2³¹, so even the lanes' total fits.
constexpr int DOT_RUN = 2048;

inline std::int64_t row_dot(const std::int16_t* a, const std::int16_t* b, int w) {
    std::int64_t total = 0;
    int x = 0;
#if defined(__SSE2__)
    while (x + 8 <= w) {
        const int stop = std::min(w, x + DOT_RUN);
        __m128i run = _mm_setzero_si128();
        for (; x + 8 <= stop; x += 8) {
            const __m128i va = _mm_loadu_si128(reinterpret_cast<const __m128i*>(a + x));
            const __m128i vb = _mm_loadu_si128(reinterpret_cast<const __m128i*>(b + x));
            run = _mm_add_epi32(run, _mm_madd_epi16(va, vb));
        }
        run = _mm_add_epi32(run, _mm_shuffle_epi32(run, _MM_SHUFFLE(1, 0, 3, 2)));
        run = _mm_add_epi32(run, _mm_shuffle_epi32(run, _MM_SHUFFLE(2, 3, 0, 1)));
        total += _mm_cvtsi128_si32(run);
    }
#endif
    for (; x < w; ++x) total += static_cast<std::int32_t>(a[x]) * static_cast<std::int32_t>(b[x]);
    return total;
}

// Products of crop-sized sums: 128 bits, so no crop size can overflow them.
__extension__ typedef __int128 Wide;

// NCC floor on the product of the two norms, in gray units.
constexpr double MIN_NORM_PRODUCT = 1e-6;

double correlate(const GrayCrop& a, const GrayCrop& b, PairScratch& scratch) {
    const int w = std::min(a.width, b.width);
    const int shortest = std::min(a.height, b.height);
    if (w <= 0 || shortest < IDENTITY_MIN_OVERLAP_ROWS) return 0.0;
    scratch.a.fill(a, w);
    scratch.b.fill(b, w);
    double best = 0.0;
    for (int dy = -IDENTITY_Y_SLACK_PX; dy <= IDENTITY_Y_SLACK_PX; ++dy) {
        const int h = shortest - std::abs(dy);
        if (h < IDENTITY_MIN_OVERLAP_ROWS) continue;
        const int a0 = std::max(0, dy);
        const int b0 = std::max(0, -dy);
        std::int64_t sab = 0;
        for (int k = 0; k < h; ++k) sab += row_dot(a.row(a0 + k), b.row(b0 + k), w);
        const std::int64_t sa = scratch.a.band_sum(a0, h), saa = scratch.a.band_squares(a0, h);
        const std::int64_t sb = scratch.b.band_sum(b0, h), sbb = scratch.b.band_squares(b0, h);
        // n times the centred sums (n·Σab − Σa·Σb and the like).
        const Wide n = static_cast<Wide>(h) * w;
        const double cov = static_cast<double>(n * sab - static_cast<Wide>(sa) * sb);
        const double var_a = static_cast<double>(n * saa - static_cast<Wide>(sa) * sa);
        const double var_b = static_cast<double>(n * sbb - static_cast<Wide>(sb) * sb);
        const double scaled = std::sqrt(var_a * var_b);
        // Back to gray units (values a third of ours, centred sums divided by n) for the floor.
        if (!(scaled / (9.0 * static_cast<double>(n)) >= MIN_NORM_PRODUCT)) continue;
        best = std::max(best, cov / scaled);
    }
    return best;
}

std::string mint_id(std::mt19937_64& random) {
    // A version-4 UUID's 16 bytes; its first 12 hex digits are the id.
    std::array<std::uint8_t, 16> bytes{};
    for (int half = 0; half < 2; ++half) {
        std::uint64_t bits = random();
        for (int i = 0; i < 8; ++i, bits >>= 8) bytes[static_cast<std::size_t>(half * 8 + i)] = bits & 0xFF;
    }
    bytes[6] = static_cast<std::uint8_t>((bytes[6] & 0x0F) | 0x40);  // version 4
    bytes[8] = static_cast<std::uint8_t>((bytes[8] & 0x3F) | 0x80);  // RFC 4122 variant
    static constexpr char HEX[] = "0123456789abcdef";
    std::string id;
    for (std::size_t i = 0; i < 6; ++i) {
        id += HEX[bytes[i] >> 4];
        id += HEX[bytes[i] & 0x0F];
    }
    return id;
}

std::mt19937_64 seeded_generator() {
    std::random_device device;
    std::seed_seq seed{device(), device(), device(), device(), device(), device(), device(), device()};
    return std::mt19937_64(seed);
}

}  // namespace

struct PartyIdentityStore::Member {
    imaging::RgbImage crop;
    GrayCrop gray;
};

bool is_member_id(std::string_view text) {
    return text.size() == 12 &&
           std::all_of(text.begin(), text.end(), [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); });
}

double compare_crops(const imaging::RgbImage& a, const imaging::RgbImage& b) {
    PairScratch scratch;
    return correlate(gray_of(a), gray_of(b), scratch);
}

PartyIdentityStore::PartyIdentityStore(fs::path cache_root) : root_(std::move(cache_root)), random_(seeded_generator()) {
    std::error_code ec;
    fs::create_directories(root_, ec);
    if (ec) {
        open_error_ = "cannot create the member folder " + path_to_utf8(root_) + ": " + ec.message();
        log_.error(open_error_ + " — members are kept only until the program ends");
        return;
    }
    fs::directory_iterator it(root_, ec);
    if (ec) {
        open_error_ = "cannot list the member folder " + path_to_utf8(root_) + ": " + ec.message();
        log_.error(open_error_ + " — members are kept only until the program ends");
        return;
    }
    for (; it != fs::directory_iterator(); it.increment(ec)) {
        const fs::path& file = it->path();
        if (file.extension() != ".png") continue;
        // A stray file name must never become an id: ids are compared, written back and
        // shown as they stand.
        const std::string id = path_to_utf8(file.stem());
        if (!is_member_id(id)) continue;
        std::error_code type_ec;
        if (!it->is_regular_file(type_ec)) continue;
        auto crop = imaging::read_image_rgb(file);
        if (!crop) {
            log_.warning("member picture skipped (" + crop.error() + ")");
            continue;
        }
        auto member = std::make_shared<Member>();
        member->gray = gray_of(*crop);
        member->crop = std::move(*crop);
        members_.emplace(id, std::move(member));
    }
    if (ec) log_.warning("could not list every member picture in " + path_to_utf8(root_) + " (" + ec.message() + ")");
}

std::vector<std::string> PartyIdentityStore::known_ids() const {
    std::vector<std::string> ids;
    ids.reserve(members_.size());
    for (const auto& [id, member] : members_) ids.push_back(id);
    return ids;  // the map keeps them sorted
}

const imaging::RgbImage* PartyIdentityStore::crop_for(const std::string& member_id) const {
    const auto found = members_.find(member_id);
    return found == members_.end() ? nullptr : &found->second->crop;
}

bool PartyIdentityStore::forget(const std::string& member_id) {
    if (members_.erase(member_id) == 0) return false;
    std::error_code ec;
    fs::remove(root_ / (member_id + ".png"), ec);
    if (ec) log_.warning("could not delete the picture of member " + member_id + " (" + ec.message() + ")");
    return true;
}

namespace {

template <class Members>
std::vector<Candidate> candidates_of(const Members& members, const GrayCrop& crop) {
    std::vector<Candidate> kept;
    PairScratch scratch;
    for (const auto& [id, member] : members) {
        if (std::abs(member->gray.width - crop.width) > WIDTH_GATE_PX) continue;
        const double score = correlate(crop, member->gray, scratch);
        if (score > IDENTITY_MIN_NCC) kept.emplace_back(score, id);
    }
    std::sort(kept.begin(), kept.end(), std::greater<>());
    return kept;
}

}  // namespace

std::vector<Candidate> PartyIdentityStore::candidates(const imaging::RgbImage& crop) const {
    return candidates_of(members_, gray_of(crop));
}

std::vector<MemberMatch> PartyIdentityStore::match_reading(const std::vector<const imaging::RgbImage*>& crops) {
    struct Claim {
        double score;
        std::size_t row;
        std::string id;
        bool operator>(const Claim& o) const { return std::tie(score, row, id) > std::tie(o.score, o.row, o.id); }
    };
    std::vector<Claim> claims;
    for (std::size_t row = 0; row < crops.size(); ++row) {
        if (!crops[row]) continue;
        for (auto& [score, id] : candidates(*crops[row])) claims.push_back({score, row, std::move(id)});
    }
    std::sort(claims.begin(), claims.end(), std::greater<>());

    // Two rows of one reading are never the same person: each id goes to one row at most.
    std::vector<MemberMatch> matches(crops.size());
    std::vector<bool> granted(crops.size(), false);
    std::set<std::string> taken;
    for (Claim& claim : claims) {
        if (granted[claim.row] || taken.count(claim.id)) continue;
        granted[claim.row] = true;
        taken.insert(claim.id);
        matches[claim.row] = {std::move(claim.id), false};
    }
    static const imaging::RgbImage no_crop;
    for (std::size_t row = 0; row < crops.size(); ++row)
        if (!granted[row]) matches[row] = {register_crop(crops[row] ? *crops[row] : no_crop), true};
    return matches;
}

MemberMatch PartyIdentityStore::match_or_register(const imaging::RgbImage& crop) {
    auto found = candidates(crop);
    if (!found.empty()) return {std::move(found.front().second), false};
    return {register_crop(crop), true};
}

std::string PartyIdentityStore::register_crop(const imaging::RgbImage& crop) {
    std::string id;
    do id = mint_id(random_);
    while (members_.count(id));
    auto member = std::make_shared<Member>();
    member->crop = crop;
    member->gray = gray_of(crop);
    members_.emplace(id, std::move(member));
    // Written at once so the picker lists the member after a restart; when the write fails
    // the id still stands for this run and the member is registered again next time.
    const Status written = imaging::write_png(root_ / (id + ".png"), crop);
    if (!written) log_.warning("could not save the picture of new member " + id + " (" + written.error() + ")");
    return id;
}

}  // namespace vessik::party
