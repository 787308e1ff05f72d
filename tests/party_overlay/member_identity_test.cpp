/*
 * Tests how name crops are compared and how the party's member store matches, registers, saves,
 * reloads and forgets them. Each test builds its crops from seeded gray noise or from names drawn
 * in a font, so it can predict their scores, and then puts them through compare_crops, candidates,
 * match_or_register or match_reading. Each store lives on a scratch folder, and reopening a
 * PartyIdentityStore on the same root shows what reached the disk. The fixture gathers every log
 * line, so a test can check that a skipped file or a failed write was reported.
 */
#include "party_overlay/member_identity.hpp"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <random>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "imaging/draw.hpp"
#include "imaging/png_io.hpp"
#include "imaging/text.hpp"
#include "overlay_common/logging.hpp"
#include "scratch_folder.hpp"

namespace vessik::party {
namespace {

namespace fs = std::filesystem;
using imaging::Rgb;
using imaging::RgbImage;
using testing::ScratchFolder;

// The dark ink on a light ground gives each crop a real spread of gray, so inverting a crop yields
// a correlation of -1 rather than none.
constexpr Rgb PARCHMENT{214, 181, 132};
constexpr Rgb INK{38, 26, 14};

// A member's name as the reader cuts it: dark ink on parchment, the row band's height.
RgbImage name_crop(const std::string& name, int ink_top = 4, int height = 19) {
    // The static is built once and used for all crops, so drawing the same name twice gives the
    // same pixels.
    static const imaging::Font font =
        imaging::Font::load_or_builtin(fs::path(VESSIK_DATA_DIR) / "fonts" / "DejaVuSans.ttf", 13.0);
    const imaging::TextBox box = imaging::text_bbox(font, name);
    // The text is drawn from x = 1 and the crop is the text box plus two columns, which leaves a
    // parchment margin on each side; ink_top moves the name down the band without changing the
    // crop's size.
    RgbImage crop(box.width() + 2, height, PARCHMENT);
    imaging::draw_text_ink_at(crop, 1, ink_top, name, font, INK);
    return crop;
}

// Gray noise around mid-gray: unrelated pictures correlate near 0, and mixtures of them
// correlate as their weights say, which lets a test set up scores it can reason about.
std::vector<double> noise(int count, unsigned seed) {
    // A fixed seed gives the same sequence each time, so two pictures that share a seed share that
    // noise and correlate by their weights.
    std::mt19937 random(seed);
    std::normal_distribution<double> normal(0.0, 1.0);
    std::vector<double> values(static_cast<std::size_t>(count));
    for (double& v : values) v = normal(random);
    return values;
}

// One noise source in a gray_picture: the seed picks the noise and the weight scales it before the
// sources are summed.
struct Mix {
    unsigned seed;
    double weight;
};

// Each pixel is 128 + 20 × the weighted sum of the noises, clamped to 0..255. A sum of 1.0 gives
// 148; a sum of -7 would give -12 and is clamped to 0. At unit weight clamping is rare, so
// correlations stay close to their ideal values.
RgbImage gray_picture(int width, int height, const std::vector<Mix>& mix) {
    std::vector<double> sum(static_cast<std::size_t>(width * height), 0.0);
    for (const Mix& m : mix) {
        const auto n = noise(width * height, m.seed);
        for (std::size_t i = 0; i < sum.size(); ++i) sum[i] += m.weight * n[i];
    }
    RgbImage image(width, height);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            // The index y * width + x reads the sum in row-major order, the same order the noise
            // was made in.
            const double v = std::clamp(128.0 + 20.0 * sum[static_cast<std::size_t>(y * width + x)], 0.0, 255.0);
            const auto g = static_cast<std::uint8_t>(std::lround(v));
            image.at(x, y) = {g, g, g};
        }
    return image;
}

// rows_of keeps every column and cuts a band of rows; columns_of keeps every row and cuts the
// leftmost columns.
RgbImage rows_of(const RgbImage& image, int top, int height) {
    return imaging::crop(image, imaging::Rect::from_size(0, top, image.width(), height));
}
RgbImage columns_of(const RgbImage& image, int width) {
    return imaging::crop(image, imaging::Rect::from_size(0, 0, width, image.height()));
}

// The sink is reset to empty in TearDown, so no later test writes into the log_ of a fixture that
// no longer exists.
class IdentityStore : public ::testing::Test {
protected:
    void SetUp() override {
        set_log_sink([this](const std::string& line) { log_.push_back(line); });
    }
    void TearDown() override { set_log_sink({}); }

    // A member known to the store, its crop registered as it would be at a first sighting.
    static std::string registered(PartyIdentityStore& store, const RgbImage& crop) {
        const MemberMatch m = store.match_or_register(crop);
        EXPECT_TRUE(m.is_new);
        return m.member_id;
    }
    // Crops that would match one another, made members all at once: in one reading on an
    // empty store every row is a newcomer.
    static std::vector<std::string> registered_together(PartyIdentityStore& store,
                                                        const std::vector<const RgbImage*>& crops) {
        // In one reading on an empty store, rows do not match one another, so identical crops here
        // get separate ids.
        std::vector<std::string> ids;
        for (const MemberMatch& m : store.match_reading(crops)) {
            EXPECT_TRUE(m.is_new);
            ids.push_back(m.member_id);
        }
        return ids;
    }
    bool logged(const std::string& part) const {
        return std::any_of(log_.begin(), log_.end(), [&](const std::string& l) { return l.find(part) != std::string::npos; });
    }

    ScratchFolder scratch_;
    std::vector<std::string> log_;
};

// An id must be exactly twelve characters from 0-9a-f: uppercase, eleven or thirteen characters, a
// non-hex letter, a space or an empty string are all refused.
TEST(MemberId, TwelveLowercaseHexOnly) {
    const struct {
        const char* text;
        bool ok;
    } cases[] = {{"0123456789ab", true}, {"abcdefabcdef", true},  {"0123456789AB", false},
                 {"0123456789a", false}, {"0123456789abc", false}, {"0123456789ag", false},
                 {"", false},            {"notes-012345", false},  {"01234 6789ab", false}};
    for (const auto& c : cases) EXPECT_EQ(is_member_id(c.text), c.ok) << '"' << c.text << '"';
}

TEST(CompareCrops, ScoresOnlyPositiveCorrelation) {
    const RgbImage name = name_crop("Corwen");
    // Inverting each channel maps gray g to 255 - g, which gives a correlation of exactly -1; the
    // score must be 0 for it.
    RgbImage negative = name;
    for (Rgb& p : negative.pixels()) p = {static_cast<std::uint8_t>(255 - p.r), static_cast<std::uint8_t>(255 - p.g),
                                         static_cast<std::uint8_t>(255 - p.b)};
    // A one-colour crop has zero variance and so no norm to divide by; the score must be 0 rather
    // than NaN.
    const RgbImage flat(name.width(), name.height(), PARCHMENT);

    EXPECT_EQ(compare_crops(name, name), 1.0);
    EXPECT_EQ(compare_crops(name, negative), 0.0);  // a negative correlation never counts
    EXPECT_EQ(compare_crops(name, flat), 0.0);      // no norm, no correlation (never NaN)
    EXPECT_EQ(compare_crops(flat, flat), 0.0);
    EXPECT_EQ(compare_crops(name, RgbImage{}), 0.0);
    EXPECT_LT(compare_crops(name_crop("Corwen"), name_crop("Garrow")), IDENTITY_MIN_NCC);
}

TEST(CompareCrops, GrayIsTheMeanOfTheChannels) {
    // The same gray through different channels is the same picture.
    const RgbImage gray = gray_picture(40, 12, {{1, 1.0}});
    // The sum of the channels is kept while most of it moves to red. Gray 128 has total 384, so r
    // = min(255, 384 - 128) = 255, g = 64 and b = 65, still 384. Because the mean is unchanged,
    // the score is 1.
    RgbImage red_heavy = gray;
    for (Rgb& p : red_heavy.pixels()) {
        const int total = p.r + p.g + p.b;
        const int r = std::min(255, total - 2 * (total / 6));
        p = {static_cast<std::uint8_t>(r), static_cast<std::uint8_t>((total - r) / 2),
             static_cast<std::uint8_t>(total - r - (total - r) / 2)};
    }
    EXPECT_DOUBLE_EQ(compare_crops(gray, red_heavy), 1.0);
}

TEST(CompareCrops, OverTheCommonWidthOnly) {
    const RgbImage wide = gray_picture(80, 19, {{2, 1.0}});
    // Only the columns both crops have are compared: the first 60 or 74 columns of wide are
    // identical to the narrower crop, so both orders score 1.
    EXPECT_EQ(compare_crops(columns_of(wide, 60), wide), 1.0);
    EXPECT_EQ(compare_crops(wide, columns_of(wide, 74)), 1.0);
}

TEST(CompareCrops, VerticalShiftsOfUpToTwoRowsAlign) {
    // The same name drawn lower in the band: the shift search finds the alignment, and only
    // the rows both crops have are compared.
    const RgbImage base = name_crop("Ilsabet Marrow", 6);
    for (int dy : {-3, -2, -1, 1, 2, 3}) {
        const RgbImage moved = name_crop("Ilsabet Marrow", 6 + dy);
        const double score = compare_crops(base, moved);
        if (std::abs(dy) <= IDENTITY_Y_SLACK_PX)
            EXPECT_DOUBLE_EQ(score, 1.0) << "shift " << dy;
        else
            EXPECT_LT(score, 0.999) << "shift " << dy;
        EXPECT_DOUBLE_EQ(compare_crops(moved, base), score) << "shift " << dy;
    }
}

TEST(CompareCrops, ShortCropsTryFewerShifts) {
    // Crops cut from one noise picture `offset` rows apart line up only at that shift: a
    // 6 px crop tries shifts -1..1 (five rows overlap), a 5 px crop shift 0 only, and under
    // five rows nothing is compared at all.
    const RgbImage tall = gray_picture(60, 12, {{3, 1.0}});
    const struct {
        int height;
        int offset;
        bool aligned;
    } cases[] = {{6, 0, true},  {6, 1, true},  {6, 2, false}, {5, 0, true},
                 {5, 1, false}, {4, 0, false}, {3, 0, false}, {7, 2, true}};
    for (const auto& c : cases) {
        const RgbImage a = rows_of(tall, 0, c.height);
        const RgbImage b = rows_of(tall, c.offset, c.height);
        const double score = compare_crops(a, b);
        if (c.aligned)
            EXPECT_DOUBLE_EQ(score, 1.0) << c.height << " px, offset " << c.offset;
        else
            EXPECT_LT(score, 0.5) << c.height << " px, offset " << c.offset;
        // An exact 0 is required only when the crop is shorter than the minimum overlap, since
        // then no shift is compared at all.
        if (c.height < IDENTITY_MIN_OVERLAP_ROWS) {
            EXPECT_EQ(score, 0.0) << c.height << " px";
        }
    }
}

TEST_F(IdentityStore, CropsUnderFiveRowsAreAlwaysNew) {
    PartyIdentityStore store(scratch_ / "party_members");
    // Four rows is under the minimum overlap, so this crop is never compared: seeing it again
    // gives a new id and no candidates.
    const RgbImage thin = rows_of(name_crop("Thorn Aldric"), 6, 4);
    const std::string first = registered(store, thin);
    const auto again = store.match_reading({&thin});
    ASSERT_EQ(again.size(), 1u);
    EXPECT_TRUE(again[0].is_new);
    EXPECT_NE(again[0].member_id, first);
    EXPECT_TRUE(store.candidates(thin).empty());
}

TEST_F(IdentityStore, WidthGateKeepsCropsSixPixelsApartOrCloser) {
    // However alike, a crop is compared only with cached crops within six pixels of its width.
    const RgbImage pattern = gray_picture(80, 19, {{4, 1.0}});
    const RgbImage row = columns_of(pattern, 60);
    // Each cached crop is the left part of the same pattern, so a compared pair always scores 1.0.
    // 60 against 66 or 54 differs by six and passes the gate; 67, 53 and 80 do not.
    const struct {
        int cached_width;
        bool compared;
    } cases[] = {{60, true}, {66, true}, {67, false}, {54, true}, {53, false}, {80, false}};
    for (const auto& c : cases) {
        // A fresh folder for each case keeps the store holding only that case's cached crop.
        ScratchFolder folder;
        PartyIdentityStore store(folder / "party_members");
        const std::string cached = registered(store, columns_of(pattern, c.cached_width));
        const auto found = store.candidates(row);
        const auto matched = store.match_reading({&row});
        if (c.compared) {
            ASSERT_EQ(found.size(), 1u) << c.cached_width;
            EXPECT_EQ(found[0], Candidate(1.0, cached)) << c.cached_width;
            EXPECT_EQ(matched[0], (MemberMatch{cached, false})) << c.cached_width;
        } else {
            EXPECT_TRUE(found.empty()) << c.cached_width;
            EXPECT_TRUE(matched[0].is_new) << c.cached_width;
        }
    }
}

TEST_F(IdentityStore, CandidatesBestFirstTiesToTheGreaterId) {
    PartyIdentityStore store(scratch_ / "party_members");
    const RgbImage crop = gray_picture(50, 19, {{5, 1.0}});
    // The lookalike adds noise at weight 0.4, so it correlates with crop at about 1/√1.16 ≈ 0.93.
    // The unrelated picture scores near 0 and is left out, which leaves three candidates.
    const RgbImage lookalike = gray_picture(50, 19, {{5, 1.0}, {6, 0.4}});
    const RgbImage unrelated = gray_picture(50, 19, {{7, 1.0}});
    const auto ids = registered_together(store, {&crop, &crop, &lookalike, &unrelated});
    const std::string one = ids[0], two = ids[1], near = ids[2];
    ASSERT_NE(one, two);

    const auto found = store.candidates(crop);
    ASSERT_EQ(found.size(), 3u);
    // Both copies of crop score 1.0, and the tie puts the greater id first; match_or_register then
    // takes that first candidate.
    EXPECT_EQ(found[0], Candidate(1.0, std::max(one, two)));
    EXPECT_EQ(found[1], Candidate(1.0, std::min(one, two)));
    EXPECT_EQ(found[2].second, near);
    EXPECT_GT(found[2].first, IDENTITY_MIN_NCC);
    EXPECT_LT(found[2].first, 1.0);
    EXPECT_EQ(store.match_or_register(crop), (MemberMatch{std::max(one, two), false}));
}

TEST_F(IdentityStore, PooledClaimsGiveTheOwnerItsPictureAndTheLookalikeItsNextCandidate) {
    // A is X's own picture (1.000); B looks like X (about 0.89) and a little less like Y.
    const int w = 60, h = 19;
    const RgbImage x = gray_picture(w, h, {{10, 1.0}});
    const RgbImage y = gray_picture(w, h, {{10, 1.0}, {12, 0.55}});
    const RgbImage a = x;
    const RgbImage b = gray_picture(w, h, {{10, 1.0}, {11, 0.5}});

    // All four combinations must give the same answer: a claims x with 1.0 over b's 0.89 whatever
    // the row order, and b falls back to y when y is cached, otherwise becomes new.
    for (const bool y_cached : {true, false})
        for (const bool a_first : {true, false}) {
            SCOPED_TRACE(std::string(y_cached ? "Y cached" : "no Y") + (a_first ? ", A first" : ", B first"));
            ScratchFolder folder;
            PartyIdentityStore store(folder / "party_members");
            const auto ids = y_cached ? registered_together(store, {&x, &y}) : registered_together(store, {&x});
            const std::string x_id = ids[0];
            const std::string y_id = y_cached ? ids[1] : "";

            // What the rows claim, as the case assumes.
            const auto b_claims = store.candidates(b);
            ASSERT_EQ(b_claims.size(), y_cached ? 2u : 1u);
            EXPECT_EQ(b_claims[0].second, x_id);
            EXPECT_NEAR(b_claims[0].first, 0.885, 0.03);
            if (y_cached) {
                EXPECT_EQ(b_claims[1].second, y_id);
            }
            EXPECT_EQ(store.candidates(a).front(), Candidate(1.0, x_id));

            // The same two crops in both orders, so the pooling cannot rely on which row comes
            // first.
            const std::vector<const RgbImage*> reading = a_first ? std::vector{&a, &b} : std::vector{&b, &a};
            const auto matches = store.match_reading(reading);
            ASSERT_EQ(matches.size(), 2u);
            const MemberMatch& for_a = matches[a_first ? 0 : 1];
            const MemberMatch& for_b = matches[a_first ? 1 : 0];
            EXPECT_EQ(for_a, (MemberMatch{x_id, false}));
            if (y_cached) {
                EXPECT_EQ(for_b, (MemberMatch{y_id, false}));
            } else {
                EXPECT_TRUE(for_b.is_new);
                EXPECT_NE(for_b.member_id, x_id);
            }
        }
}

TEST_F(IdentityStore, SameCropOnTwoRowsGoesToTheHigherRowTheOtherIsNew) {
    PartyIdentityStore store(scratch_ / "party_members");
    const RgbImage crop = name_crop("Mirela");
    const RgbImage other = name_crop("Quillon Vyka");
    const std::string cached = registered(store, crop);
    const std::string other_id = registered(store, other);

    // Rows 0 and 2 both score 1.0 against the cached crop; the row at index 2 keeps the cached
    // member, and row 0 is registered at once as a new member with its own PNG.
    const auto matches = store.match_reading({&crop, &other, &crop});
    ASSERT_EQ(matches.size(), 3u);
    EXPECT_EQ(matches[2], (MemberMatch{cached, false}));
    EXPECT_EQ(matches[1], (MemberMatch{other_id, false}));
    EXPECT_TRUE(matches[0].is_new);
    EXPECT_NE(matches[0].member_id, cached);
    EXPECT_TRUE(fs::exists(store.cache_root() / (matches[0].member_id + ".png")));
    EXPECT_EQ(store.known_ids().size(), 3u);
}

TEST_F(IdentityStore, NewMemberIsWrittenAtOnceAndKnownAfterReopening) {
    // The constructor must create the missing parent folders too; open_error stays empty when it
    // does.
    const fs::path root = scratch_ / "state" / "party_overlay" / "party_members";  // parents made too
    const RgbImage crop = name_crop("Bran");
    std::string id;
    {
        PartyIdentityStore store(root);
        EXPECT_EQ(store.open_error(), "");
        EXPECT_TRUE(store.known_ids().empty());
        const auto matches = store.match_reading({&crop});
        ASSERT_EQ(matches.size(), 1u);
        ASSERT_TRUE(matches[0].is_new);
        id = matches[0].member_id;
        EXPECT_TRUE(is_member_id(id)) << id;

        // The new member's PNG is on disk before match_reading returns and holds the crop pixel
        // for pixel.
        const auto written = imaging::read_image_rgb(root / (id + ".png"));
        ASSERT_TRUE(written) << written.error();
        EXPECT_EQ(*written, crop);
    }
    // A second store on the same root must load the id and its crop from disk; an unknown id gives
    // nullptr, and the same crop matches as a known member.
    PartyIdentityStore reopened(root);
    EXPECT_EQ(reopened.known_ids(), std::vector<std::string>{id});
    ASSERT_NE(reopened.crop_for(id), nullptr);
    EXPECT_EQ(*reopened.crop_for(id), crop);
    EXPECT_EQ(reopened.crop_for("000000000000"), nullptr);
    EXPECT_EQ(reopened.match_reading({&crop}), std::vector<MemberMatch>{(MemberMatch{id, false})});
}

TEST_F(IdentityStore, MintedIdsAreDistinctAndListedSorted) {
    PartyIdentityStore store(scratch_ / "party_members");
    std::set<std::string> ids;
    // Forty different seeds give pictures that do not match one another, so each is a new member.
    // Comparing known_ids with the std::set's order checks that they are listed in ascending
    // order.
    for (unsigned i = 0; i < 40; ++i) ids.insert(registered(store, gray_picture(30, 19, {{100 + i, 1.0}})));
    EXPECT_EQ(ids.size(), 40u);
    for (const auto& id : ids) EXPECT_TRUE(is_member_id(id)) << id;
    EXPECT_EQ(store.known_ids(), std::vector<std::string>(ids.begin(), ids.end()));
}

TEST_F(IdentityStore, ForgottenMemberOnScreenComesBackUnderANewId) {
    const fs::path root = scratch_ / "party_members";
    PartyIdentityStore store(root);
    const RgbImage crop = name_crop("Garrow");
    const std::string id = registered(store, crop);
    ASSERT_TRUE(fs::exists(root / (id + ".png")));

    // forget removes both the PNG and the crop in memory; a second forget of the same id returns
    // false.
    EXPECT_TRUE(store.forget(id));
    EXPECT_FALSE(fs::exists(root / (id + ".png")));
    EXPECT_EQ(store.crop_for(id), nullptr);
    EXPECT_TRUE(store.known_ids().empty());
    EXPECT_FALSE(store.forget(id));

    // With the old crop gone, the same name is a newcomer under a new id, and a reopened store
    // sees only that id.
    const auto next = store.match_reading({&crop});
    ASSERT_EQ(next.size(), 1u);
    EXPECT_TRUE(next[0].is_new);
    EXPECT_NE(next[0].member_id, id);
    EXPECT_EQ(PartyIdentityStore(root).known_ids(), std::vector<std::string>{next[0].member_id});
}

TEST_F(IdentityStore, OpenSkipsStrayNamesAndUnreadablePicturesAndRemovesNothing) {
    const fs::path root = scratch_ / "party_members";
    fs::create_directories(root);
    const RgbImage crop = name_crop("Pell");
    ASSERT_TRUE(imaging::write_png(root / "0123456789ab.png", crop));
    // Each stray breaks the rule of twelve lowercase hex characters plus .png, so none of them is
    // loaded, even though each holds a valid picture.
    const std::vector<std::string> strays = {"notes.png", "ABCDEF012345.png", "abcdef01234.png", "abcdef0123456.png",
                                             "abcdef01234g.png", "abcdef012345.jpg", "abcdef012345.png.bak",
                                             "abcdef012345"};
    for (const auto& name : strays) ASSERT_TRUE(imaging::write_png(root / name, crop)) << name;
    // These names pass the rule but their contents do not decode, and the next line adds a folder
    // with such a name. All three are skipped without being deleted, and the unreadable one is
    // named in the log.
    testing::write_text(root / "fedcba987654.png", "not a picture");
    testing::write_text(root / "a1b2c3d4e5f6.png", "");
    fs::create_directories(root / "00000000aaaa.png");  // a folder, not a picture

    PartyIdentityStore store(root);
    EXPECT_EQ(store.open_error(), "");
    EXPECT_EQ(store.known_ids(), std::vector<std::string>{"0123456789ab"});
    EXPECT_TRUE(logged("fedcba987654.png")) << "the unreadable picture is named in the log";
    for (const auto& name : strays) EXPECT_TRUE(fs::exists(root / name)) << name;
    EXPECT_TRUE(fs::exists(root / "fedcba987654.png"));
    EXPECT_TRUE(fs::exists(root / "a1b2c3d4e5f6.png"));
    EXPECT_EQ(store.match_or_register(crop), (MemberMatch{"0123456789ab", false}));
}

TEST_F(IdentityStore, FolderThatCannotBeMadeLeavesAStoreInMemory) {
    // A plain file named state blocks creating the folder. The store then reports open_error but
    // still works in memory: it registers, matches and forgets, logs the failed write with the id,
    // and leaves the blocking file as it was.
    const fs::path blocked = scratch_.write("state", "a file where the folder should be");
    PartyIdentityStore store(blocked / "party_members");
    EXPECT_NE(store.open_error(), "");
    EXPECT_TRUE(store.known_ids().empty());

    const RgbImage crop = name_crop("Ashe");
    const auto first = store.match_reading({&crop});
    ASSERT_EQ(first.size(), 1u);
    EXPECT_TRUE(first[0].is_new);
    EXPECT_TRUE(logged(first[0].member_id)) << "the failed write is logged";
    EXPECT_EQ(store.match_reading({&crop}), std::vector<MemberMatch>{(MemberMatch{first[0].member_id, false})});
    EXPECT_TRUE(store.forget(first[0].member_id));
    EXPECT_EQ(testing::read_text(blocked), "a file where the folder should be");
}

TEST_F(IdentityStore, EmptyReadingAndEmptyCrop) {
    PartyIdentityStore store(scratch_ / "party_members");
    // An empty reading gives no matches, while an empty crop still gets a match of its own, marked
    // new.
    EXPECT_TRUE(store.match_reading({}).empty());
    const RgbImage empty;
    const auto m = store.match_reading({&empty});
    ASSERT_EQ(m.size(), 1u);
    EXPECT_TRUE(m[0].is_new);  // nothing to compare: a newcomer for this run
}

}  // namespace
}  // namespace vessik::party
