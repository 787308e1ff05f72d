// The own party row: the party locator, the name picture, identity by the learned picture,
// the tags after the name and the unread tail, the own-row learner and its store, on
// stand-in party windows at every supported UI scale.
#include "buff_tracker/own_row.hpp"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "buff_tracker/own_row_store.hpp"
#include "imaging/array_ops.hpp"
#include "imaging/png_io.hpp"
#include "overlay_common/logging.hpp"
#include "screen_reading/ui_scale.hpp"
#include "stand_in_client/scene/render_scene.hpp"

#include "scratch_folder.hpp"

namespace vessik::buff_tracker::own_row {

// Readable failures.
void PrintTo(const BuffReading& r, std::ostream* os) {
    *os << "{found " << r.found << ", reason \"" << r.reason << "\", score " << r.score << ", tags";
    for (const auto& t : r.tags) *os << " " << t;
    *os << ", unread " << r.unread_cols << "}";
}

namespace {

namespace fs = std::filesystem;
using imaging::Rect;
using imaging::RgbImage;
using stand_in::PartyMember;

const imaging::Font& ui_font() { return stand_in::source_tree_font(); }

// The shipped tag pictures in the source tree.
fs::path shipped_tags() {
    return stand_in::source_tree_data_dir() / "party_overlay" / "party_tag_templates";
}

using TempDir = vessik::testing::ScratchFolder;

// Log lines written while it lives.
class LogCapture {
public:
    LogCapture() {
        set_log_sink([this](const std::string& line) { lines.push_back(line); });
    }
    ~LogCapture() { set_log_sink({}); }
    std::vector<std::string> lines;
};

stand_in::Scenario party_of(std::vector<PartyMember> members, std::optional<stand_in::PartyCursor> cursor = {}) {
    stand_in::Scenario s;
    s.client = {520, 360, 0, 0};
    stand_in::PartyWindow party;
    party.position = {40, 10};
    party.width = 220;
    party.members = std::move(members);
    party.cursor = cursor;
    s.party = party;
    return s;
}

// A party box's search crop: the party window's full width with a margin of desktop, and
// the rows from `first` to `last` with `pad` pixels above and below.
struct Box {
    RgbImage crop;
    Band band;  // the rows the box itself covers, in crop rows
};

Box box_over(const stand_in::RenderedScene& scene, int first, int last, double scale, int pad_ref = 30) {
    const Rect p = scene.layout.party;
    const int pad = screen::scaled(pad_ref, scale, 1);
    const auto& rows = scene.layout.party_rows;
    const int band_px = screen::scaled(19, scale, 1);
    const int top = rows.at(first).top - pad;
    const int bottom = rows.at(last).top + band_px + pad;
    Box b;
    b.crop = imaging::crop(scene.image, Rect{p.left - 12, top, p.right + 12, bottom});
    b.band = {rows.at(first).top - top, rows.at(last).top + band_px - 1 - top};
    return b;
}

stand_in::RenderedScene render(const stand_in::Scenario& s, double scale) {
    return stand_in::render_scene_with_layout(s, scale, ui_font());
}

const std::vector<PartyMember> ROSTER{
    {"Ilsabet Marrow", true, {"INT++"}},
    {"Tam", true, {"DEX+", "RA"}},
    {"Corwen", true, {"MR", "RA", "INT++"}},
    {"Oda Fenn", false, {}},
    {"Bryn", true, {"STR++"}},
};
constexpr int CORWEN = 2;

std::string scale_name(double s) { return "x" + std::to_string(static_cast<int>(s * 10 + 0.5)); }

// --- sizes and small pieces -------------------------------------------------------------

TEST(OwnRowSizes, DerivedTable) {
    struct Case {
        double scale;
        int name_x, lo, hi, online_half, band_half, gap, width_gate, unread;
    };
    for (const Case& c : {Case{1.0, 17, 4, 11, 7, 7, 10, 4, 17}, Case{1.1, 19, 4, 13, 7, 7, 11, 5, 19},
                          Case{1.2, 21, 4, 14, 8, 8, 12, 5, 21}, Case{1.3, 22, 5, 15, 9, 9, 13, 6, 22},
                          Case{1.4, 24, 5, 16, 10, 9, 14, 6, 24}, Case{1.5, 26, 5, 17, 10, 10, 15, 6, 26}}) {
        SCOPED_TRACE(c.scale);
        const OwnRowSizes z = OwnRowSizes::for_scale(c.scale);
        EXPECT_EQ(z.name_x, c.name_x);
        EXPECT_EQ(z.dot_strip, c.name_x);
        EXPECT_EQ(z.dot_run_lo, c.lo);
        EXPECT_EQ(z.dot_run_hi, c.hi);
        EXPECT_EQ(z.online_half, c.online_half);
        EXPECT_EQ(z.band_half, c.band_half);
        EXPECT_EQ(z.name_gap, c.gap);
        EXPECT_EQ(z.width_gate, c.width_gate);
        EXPECT_EQ(z.unread_min, c.unread);
    }
    const OwnRowSizes tiny = OwnRowSizes::for_scale(0.1);
    EXPECT_EQ(tiny.dot_strip, 4);
    EXPECT_EQ(tiny.dot_run_hi, 3);
    EXPECT_EQ(tiny.band_half, 2);
}

TEST(OwnRowPieces, NameEndStopsAtTheFirstWideBlank) {
    const auto cols = [](std::initializer_list<int> ink) {
        std::vector<bool> v(80, false);
        for (int x : ink) v[static_cast<std::size_t>(x)] = true;
        return v;
    };
    struct Case {
        std::vector<bool> ink;
        int start, gap, end;
    };
    for (const Case& c : {Case{cols({}), 24, 14, 24}, Case{cols({24, 25, 30, 31}), 24, 14, 31},
                          Case{cols({24, 25, 40, 41}), 24, 14, 41},   // a blank of exactly 14 joins
                          Case{cols({24, 25, 41, 42}), 24, 14, 25},   // 15 ends the name
                          Case{cols({10, 30, 31}), 24, 14, 31},        // ink left of the start is not looked at
                          Case{cols({50, 51, 60}), 24, 5, 51}}) {
        EXPECT_EQ(name_end(c.ink, c.start, c.gap), c.end);
    }
}

TEST(OwnRowPieces, StatLabels) {
    EXPECT_EQ(stat_of("INT_greater"), "INT");
    EXPECT_EQ(stat_of("DEX_lesser"), "DEX");
    EXPECT_EQ(stat_of("STR_lesser"), "STR");
    EXPECT_EQ(stat_of("RA"), std::nullopt);
    EXPECT_EQ(stat_of("WIS_greater"), std::nullopt) << "an unknown stem is not a stat";
    EXPECT_EQ(stat_of("Poison_curse"), std::nullopt);
}

TEST(OwnRowPieces, MayBeOwnRowWheneverSomeBoundaryWouldMatch) {
    // Random bands of ink and parchment, and learned pictures cut from them, smudged to
    // spread the scores around the minimum: the shortcut must say "may" exactly when some
    // boundary the tag scan could give makes a picture that passes the width gate and
    // scores at least 0.85.
    std::mt19937 rng(20261214);
    const auto uniform = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
    const auto shade = [&](int base) { return static_cast<std::uint8_t>(std::clamp(base + uniform(-15, 15), 0, 255)); };
    constexpr int START = 4;
    constexpr int GATE = 3;
    const RowRows rows{2, 12};
    int may = 0;
    for (int round = 0; round < 400; ++round) {
        RgbImage panel(40, 14);
        const int density = uniform(15, 85);
        for (int x = 0; x < panel.width(); ++x) {
            const bool inked = uniform(0, 99) < density;
            for (int y = 0; y < panel.height(); ++y) {
                const bool dark = inked && y >= rows.top && y < rows.bottom && uniform(0, 2) == 0;
                panel.at(x, y) = dark ? imaging::Rgb{shade(60), shade(45), shade(30)}
                                      : imaging::Rgb{shade(214), shade(196), shade(160)};
            }
        }
        const int own_top = rows.top + uniform(-1, 1);
        RgbImage own = imaging::crop(panel, Rect{START, own_top, START + uniform(1, 30), rows.bottom + uniform(-1, 1)});
        for (int n = uniform(0, 25); n > 0 && !own.empty(); --n)
            own.at(uniform(0, own.width() - 1), uniform(0, own.height() - 1)) = imaging::Rgb{shade(120), shade(100), shade(80)};

        bool expected = false;
        for (int boundary = START + 1; boundary <= panel.width() && !expected; ++boundary) {
            int last = boundary - 1;
            const auto inked = [&](int x) {
                for (int y = rows.top; y < rows.bottom; ++y)
                    if (imaging::lum(panel.at(x, y)) < screen::TEXT_INK_SUM_MAX) return true;
                return false;
            };
            while (last >= START && !inked(last)) --last;
            if (last < START) continue;
            const RgbImage picture = imaging::crop(panel, Rect{START, rows.top, last + 1, rows.bottom});
            expected = std::abs(picture.width() - own.width()) <= GATE && name_similarity(picture, own) >= OWN_ROW_MIN_NCC;
        }
        ASSERT_EQ(may_be_own_row(panel, rows, START, own, GATE), expected) << "round " << round;
        may += expected ? 1 : 0;
    }
    EXPECT_GT(may, 40);
    EXPECT_LT(may, 360);
}

// --- at every scale ---------------------------------------------------------------------

class OwnRowAtScale : public ::testing::TestWithParam<double> {
protected:
    double scale() const { return GetParam(); }
    screen::TagVocabulary vocab{shipped_tags()};

    RgbImage learn(const stand_in::RenderedScene& scene, int row) {
        const Box box = box_over(scene, row, row, scale());
        const LearnResult learned =
            learn_from_region(box.crop, box.band, vocab, scale(), [](const RgbImage&) { return true; });
        EXPECT_EQ(learned.message, "learned your row");
        return learned.picture.value_or(RgbImage{});
    }
};

TEST_P(OwnRowAtScale, LocatesTheMemberRows) {
    const stand_in::RenderedScene scene = render(party_of(ROSTER), scale());
    const Box box = box_over(scene, 0, 4, scale());
    const auto panel = locate_panel(box.crop, scale());
    ASSERT_TRUE(panel);
    const int crop_top = scene.layout.party_rows[0].top - screen::scaled(30, scale(), 1);
    EXPECT_EQ(panel->left, 12);
    EXPECT_EQ(panel->right, scene.layout.party.width() + 12);
    ASSERT_EQ(panel->row_centres.size(), ROSTER.size());
    for (std::size_t i = 0; i < ROSTER.size(); ++i) {
        const Rect dot = scene.layout.party_rows[i].dot;
        EXPECT_NEAR(panel->row_centres[i] + crop_top, (dot.top + dot.bottom) / 2.0, 1.5) << i;
        const RgbImage p = imaging::crop(box.crop, Rect{panel->left, 0, panel->right, box.crop.height()});
        EXPECT_EQ(row_is_online(p, panel->row_centres[i], scale()), ROSTER[i].online) << i;
    }
    // The UI scale meter can use it as its party locator.
    const auto measured = screen::measure_panel(box.crop, locate_panel);
    ASSERT_TRUE(measured);
    EXPECT_NEAR(*measured, scale(), 0.02);
}

TEST_P(OwnRowAtScale, DesktopAboveTheWindowIsNoRow) {
    // The search crop reaches above the party window onto the client's dark desktop, by as
    // many rows as a dot is tall.
    const stand_in::RenderedScene scene = render(party_of(ROSTER), scale());
    const Rect p = scene.layout.party;
    const OwnRowSizes z = OwnRowSizes::for_scale(scale());
    const int desktop = (z.dot_run_lo + z.dot_run_hi) / 2;
    const int bottom = scene.layout.party_rows[2].top + screen::scaled(19, scale(), 1);
    const RgbImage crop = imaging::crop(scene.image, Rect{p.left - 12, p.top - desktop, p.right + 12, bottom});
    const auto panel = locate_panel(crop, scale());
    ASSERT_TRUE(panel);
    ASSERT_EQ(panel->row_centres.size(), 3u);
    EXPECT_NEAR(panel->row_centres[0], scene.layout.party_rows[0].top - (p.top - desktop) + 9 * scale() / 1.4, 1.5);
}

TEST_P(OwnRowAtScale, ReadsTheOwnRowWhereverItMoves) {
    const RgbImage own = learn(render(party_of(ROSTER), scale()), CORWEN);
    ASSERT_FALSE(own.empty());

    // Read over the whole roster: found at its row, tags left to right.
    stand_in::RenderedScene scene = render(party_of(ROSTER), scale());
    Box box = box_over(scene, 0, 4, scale());
    BuffReading r = read_own_row(box.crop, own, vocab, scale());
    ASSERT_TRUE(r.found) << r.reason;
    EXPECT_EQ(r.reason, "ok");
    EXPECT_EQ(r.tags, (std::vector<std::string>{"MR", "RA", "INT_greater"}));
    EXPECT_EQ(r.stat, "INT");
    EXPECT_TRUE(r.reflective_armor);
    EXPECT_TRUE(r.magic_reflection);
    EXPECT_GE(r.score, OWN_ROW_MIN_NCC);
    EXPECT_FALSE(r.unread_tail);
    const auto centres = locate_panel(box.crop, scale())->row_centres;
    EXPECT_EQ(r.row_y, centres[CORWEN]);
    const BuffReading same = read_own_row(box.crop, own, vocab, scale(), r.row_y);
    EXPECT_EQ(same, r) << "the hint path reads the same";

    // The row moves from the third place to the first and the buffs run out: the hint
    // names another member's row now, and the full scan finds it at its new place.
    std::vector<PartyMember> moved = ROSTER;
    std::swap(moved[0], moved[CORWEN]);
    moved[0].tags = {};
    scene = render(party_of(moved), scale());
    box = box_over(scene, 0, 4, scale());
    const BuffReading after = read_own_row(box.crop, own, vocab, scale(), r.row_y);
    ASSERT_TRUE(after.found) << after.reason;
    EXPECT_EQ(after.row_y, locate_panel(box.crop, scale())->row_centres[0]);
    EXPECT_TRUE(after.tags.empty());
    EXPECT_EQ(after.stat, std::nullopt);
    EXPECT_FALSE(after.reflective_armor || after.magic_reflection);
    EXPECT_EQ(after.unread_cols, 0);
}

TEST_P(OwnRowAtScale, NamePictureIsTheSameBuffedOrNotAndWithTheCursorAside) {
    std::vector<PartyMember> plain = ROSTER;
    plain[CORWEN].tags = {};
    const RgbImage buffed = learn(render(party_of(ROSTER), scale()), CORWEN);
    const RgbImage unbuffed = learn(render(party_of(plain), scale()), CORWEN);
    EXPECT_EQ(buffed, unbuffed);
    // The cursor parked in the empty parchment 40 px (at 1.4) right of the name.
    const stand_in::SceneLayout layout = render(party_of(plain), scale()).layout;
    const int name_right = layout.party_rows[CORWEN].name.ink.right - layout.party.left;
    const int cursor_units =
        static_cast<int>(std::ceil((name_right + screen::scaled(40, scale(), 1)) / scale()));
    const RgbImage with_cursor =
        learn(render(party_of(plain, stand_in::PartyCursor{CORWEN, cursor_units}), scale()), CORWEN);
    EXPECT_EQ(with_cursor, unbuffed);
}

TEST_P(OwnRowAtScale, RefusesALookAlike) {
    const RgbImage own = learn(render(party_of(ROSTER), scale()), CORWEN);
    // The same roster with the user gone and "Morvan" in his place: a name of the same
    // width (within the gate at every scale) in other letters.
    std::vector<PartyMember> others = ROSTER;
    others[CORWEN].name = "Morvan";
    const stand_in::RenderedScene scene = render(party_of(others), scale());
    const Box box = box_over(scene, 0, 4, scale());
    const BuffReading r = read_own_row(box.crop, own, vocab, scale(), locate_panel(box.crop, scale())->row_centres[CORWEN]);
    EXPECT_EQ(r, BuffReading::not_found("can't find your row in that box")) << "never that member's buffs";
}

TEST_P(OwnRowAtScale, CountsTheUnreadTailAfterTheLastTag) {
    const RgbImage own = learn(render(party_of(ROSTER), scale()), CORWEN);
    const int unread_min = OwnRowSizes::for_scale(scale()).unread_min;
    struct Case {
        std::vector<std::string> tags;
        bool found;
        std::vector<std::string> read;
        bool tail;
    };
    // "(WIS++)" has no picture. After a read tag its ink is a tail, counted against the
    // minimum. With no tag read there is no boundary before it: it follows the name closely
    // and joins the name picture, which then fails the width gate, so the row is refused
    // rather than read as unbuffed.
    for (const Case& c : {Case{{"RA", "WIS++"}, true, {"RA"}, true}, Case{{"RA", "Q"}, true, {"RA"}, false},
                          Case{{"WIS++"}, false, {}, false}}) {
        SCOPED_TRACE(c.tags.back());
        std::vector<PartyMember> roster = ROSTER;
        roster[CORWEN].tags = c.tags;
        const stand_in::RenderedScene scene = render(party_of(roster), scale());
        const Box box = box_over(scene, CORWEN, CORWEN, scale());
        const BuffReading r = read_own_row(box.crop, own, vocab, scale());
        if (!c.found) {
            EXPECT_EQ(r, BuffReading::not_found("can't find your row in that box"));
            continue;
        }
        ASSERT_TRUE(r.found) << r.reason;
        EXPECT_EQ(r.tags, c.read);
        EXPECT_GT(r.unread_cols, 0);
        EXPECT_LE(r.unread_cols, scene.layout.party_rows[CORWEN].tags.back().ink.width());
        EXPECT_EQ(r.unread_tail, c.tail) << r.unread_cols << " columns against " << unread_min;
        EXPECT_EQ(r.unread_tail, r.unread_cols >= unread_min);
        EXPECT_EQ(r.reason, c.tail ? "more on the row than the pictures can read" : "ok");
    }
}

// The reading done the plain way, as a yardstick for read_own_row's shortcuts: every row's
// name picture cut after its full tag scan (the pictures do not depend on the learned one,
// so they are cut once per crop), then the first row with the highest score of 0.85 or more
// among those within the width gate, its tags and the ink after them.
class PlainReader {
public:
    PlainReader(const RgbImage& crop, screen::TagVocabulary& vocab, double scale) : scale_(scale) {
        located_ = locate_panel(crop, scale);
        if (!located_) return;
        panel_ = imaging::crop(crop, Rect{located_->left, 0, located_->right, crop.height()});
        for (int y : located_->row_centres) {
            Row row{y, name_span(panel_, y, vocab, scale), std::nullopt};
            const RowRows band = row_band(y, panel_.height(), scale);
            if (row.span) row.picture = imaging::crop(panel_, Rect{row.span->first, band.top, row.span->last + 1, band.bottom});
            rows_.push_back(std::move(row));
        }
    }

    const RgbImage& panel() const { return panel_; }
    std::vector<int> centres() const { return located_ ? located_->row_centres : std::vector<int>{}; }
    // The name picture of the i-th row, if it has one.
    const std::optional<RgbImage>& picture(std::size_t i) const { return rows_.at(i).picture; }

    BuffReading read(const RgbImage& own, std::optional<int> hint) const {
        if (!located_) return BuffReading::not_found("can't see the party list in that box");
        std::vector<const Row*> order;
        const auto hinted = std::find_if(rows_.begin(), rows_.end(), [&](const Row& r) { return hint == r.y; });
        if (hinted != rows_.end()) order.push_back(&*hinted);
        for (const Row& r : rows_)
            if (hinted == rows_.end() || &r != &*hinted) order.push_back(&r);
        const Row* best = nullptr;
        double best_score = 0.0;
        for (const Row* r : order) {
            if (!r->picture || std::abs(r->picture->width() - own.width()) > OwnRowSizes::for_scale(scale_).width_gate)
                continue;
            const double score = name_similarity(*r->picture, own);
            if (!best || score > best_score) {
                best = r;
                best_score = score;
            }
            if (hinted != rows_.end() && r == &*hinted && best_score >= 0.85) break;
        }
        if (!best || best_score < 0.85) return BuffReading::not_found("can't find your row in that box");
        BuffReading out;
        out.found = true;
        out.score = best_score;
        out.row_y = best->y;
        int tail_from = -1;
        for (const TagHit& t : best->span->tags) {
            out.tags.push_back(t.label);
            if (auto stat = stat_of(t.label)) out.stat = stat;
            out.reflective_armor = out.reflective_armor || t.label == "RA";
            out.magic_reflection = out.magic_reflection || t.label == "MR";
            tail_from = std::max(tail_from, t.end);
        }
        if (tail_from >= 0) {
            const RowRows band = row_band(best->y, panel_.height(), scale_);
            for (int x = tail_from; x < panel_.width(); ++x) {
                bool ink = false;
                for (int y = band.top; y < band.bottom; ++y) {
                    const imaging::Rgb p = panel_.at(x, y);
                    ink = ink || p.r + p.g + p.b < 420;
                }
                out.unread_cols += ink ? 1 : 0;
            }
        }
        out.unread_tail = out.unread_cols >= OwnRowSizes::for_scale(scale_).unread_min;
        out.reason = out.unread_tail ? "more on the row than the pictures can read" : "ok";
        return out;
    }

private:
    struct Row {
        int y;
        std::optional<NameSpan> span;
        std::optional<RgbImage> picture;
    };
    double scale_;
    std::optional<screen::LocatedPanel> located_;
    RgbImage panel_;
    std::vector<Row> rows_;
};

TEST_P(OwnRowAtScale, ReadsAsThePlainWayOnEveryRow) {
    // Each scene's every row is taken as the user's: its own name picture, the same picture
    // narrowed or widened to either side of the width gate, with no hint, every row as the
    // hint and a hint that is no row. Two members share a name in one scene (the first in
    // the reading order wins the tie); another has a tag no picture reads, a cursor sits
    // beside a name, and in one scene no row carries a tag (every scan runs its extra
    // offsets).
    std::vector<PartyMember> plain = ROSTER;
    for (PartyMember& m : plain) m.tags = {};
    std::vector<PartyMember> twins = ROSTER;
    twins[0].name = "Corwen";
    twins[0].tags = {};
    twins[CORWEN].name = "Morvan";
    twins[4].tags = {"RA", "WIS++"};
    const std::vector<stand_in::Scenario> scenes{party_of(ROSTER), party_of(plain), party_of(twins),
                                                 party_of(plain, stand_in::PartyCursor{1, 60})};
    const int gate = OwnRowSizes::for_scale(scale()).width_gate;
    int found = 0;
    for (std::size_t si = 0; si < scenes.size(); ++si) {
        const Box box = box_over(render(scenes[si], scale()), 0, 4, scale());
        const PlainReader plain_reader(box.crop, vocab, scale());
        const std::vector<int> centres = plain_reader.centres();
        ASSERT_EQ(centres.size(), 5u);
        std::vector<std::optional<int>> hints{std::nullopt, centres[0] + 1};
        hints.insert(hints.end(), centres.begin(), centres.end());
        for (std::size_t row = 0; row < centres.size(); ++row) {
            const std::optional<RgbImage>& picture = plain_reader.picture(row);
            if (!picture) continue;
            const RgbImage& panel = plain_reader.panel();
            const auto widened = [&](int extra) {
                const int left = OwnRowSizes::for_scale(scale()).name_x;
                const RowRows band = row_band(centres[row], panel.height(), scale());
                return imaging::crop(panel, Rect{left, band.top, std::min(panel.width(), left + picture->width() + extra),
                                                 band.bottom});
            };
            const auto narrowed = [&](int fewer) {
                return imaging::crop(*picture, Rect{0, 0, std::max(1, picture->width() - fewer), picture->height()});
            };
            std::vector<std::pair<RgbImage, std::vector<std::optional<int>>>> owns{
                {*picture, hints},        {narrowed(1), {std::nullopt}},    {narrowed(gate), {std::nullopt}},
                {narrowed(gate + 1), {std::nullopt}}, {widened(gate), {std::nullopt}}, {widened(gate + 1), {std::nullopt}}};
            for (const auto& [own, own_hints] : owns) {
                for (const std::optional<int>& hint : own_hints) {
                    SCOPED_TRACE(::testing::Message() << "scene " << si << ", row " << row << ", own " << own.width()
                                                      << " px of " << picture->width() << ", hint "
                                                      << (hint ? std::to_string(*hint) : "none"));
                    const BuffReading expected = plain_reader.read(own, hint);
                    EXPECT_EQ(read_own_row(box.crop, own, vocab, scale(), hint), expected);
                    found += expected.found ? 1 : 0;
                }
            }
        }
    }
    EXPECT_GT(found, 0);
}

INSTANTIATE_TEST_SUITE_P(Scales, OwnRowAtScale, ::testing::Values(1.0, 1.1, 1.2, 1.3, 1.4, 1.5),
                         [](const auto& info) { return scale_name(info.param); });

// --- refusals -----------------------------------------------------------------------------

TEST(OwnRowRead, ReasonsForNotFinding) {
    screen::TagVocabulary vocab(shipped_tags());
    const stand_in::RenderedScene scene = render(party_of(ROSTER), 1.4);
    const Box box = box_over(scene, 0, 4, 1.4);
    const RgbImage own = imaging::crop(scene.image, Rect::from_size(70, 90, 30, 19));
    EXPECT_EQ(read_own_row(RgbImage{}, own, vocab, 1.4), BuffReading::not_found("no picture of the game yet"));
    // The desktop alone, and the party list cut off on its right side.
    const RgbImage desktop = imaging::crop(scene.image, Rect{0, 300, 520, 360});
    EXPECT_EQ(read_own_row(desktop, own, vocab, 1.4).reason, "can't see the party list in that box");
    const RgbImage cut = imaging::crop(box.crop, Rect{0, 0, box.crop.width() - 40, box.crop.height()});
    EXPECT_EQ(read_own_row(cut, own, vocab, 1.4).reason, "can't see the party list in that box");
    EXPECT_EQ(read_own_row(box.crop, RgbImage{}, vocab, 1.4).reason, "can't find your row in that box");
}

// --- the learner and its store ------------------------------------------------------------

TEST(OwnRowLearner, EveryRefusalAndOutcome) {
    screen::TagVocabulary vocab(shipped_tags());
    std::vector<PartyMember> roster = ROSTER;
    roster.push_back({"", true, {}});  // a member row with no name drawn
    const stand_in::RenderedScene scene = render(party_of(roster), 1.4);
    const auto keep = [](const RgbImage&) { return true; };
    const auto lose = [](const RgbImage&) { return false; };
    const Box one = box_over(scene, CORWEN, CORWEN, 1.4);
    const Box two = box_over(scene, 1, 2, 1.4);
    const Box three = box_over(scene, 1, 3, 1.4);
    const Box offline = box_over(scene, 3, 3, 1.4);
    const Box nameless = box_over(scene, 5, 5, 1.4);
    const RgbImage desktop = imaging::crop(scene.image, Rect{0, 300, 520, 360});

    struct Case {
        std::string what;
        const RgbImage* crop;
        std::optional<Band> band;
        bool saves;
        bool learned;
        std::string message;
    };
    const RgbImage none;
    const std::vector<Case> cases{
        {"no crop", &none, std::nullopt, true, false, "couldn't see the game"},
        {"no panel", &desktop, std::nullopt, true, false, "couldn't see the party list in that box"},
        {"band between rows", &one.crop, Band{0, 3}, true, false,
         "no party row inside that box — move it onto your own row"},
        {"three rows", &three.crop, three.band, true, false,
         "that box covers 3 rows — make it thin enough for just YOUR row, then click Done again"},
        {"offline", &offline.crop, offline.band, true, false,
         "that row is offline — your own row never is; after a UI-scale change the rows move, so drag the box "
         "onto YOUR row, then click Done again"},
        {"no name", &nameless.crop, nameless.band, true, false, "couldn't read a name on that row"},
        {"not saved", &one.crop, one.band, false, true,
         "learned your row, but couldn't save it — it'll be forgotten on restart"},
        {"one row", &one.crop, one.band, true, true, "learned your row"},
        {"two rows", &two.crop, two.band, true, true, "learned your row"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const LearnResult r = learn_from_region(*c.crop, c.band, vocab, 1.4, c.saves ? keep : lose);
        EXPECT_EQ(r.message, c.message);
        EXPECT_EQ(r.picture.has_value(), c.learned);
    }
    // Of two rows, the one nearest the box's middle; on a tie the upper one.
    const LearnResult upper = learn_from_region(two.crop, two.band, vocab, 1.4, keep);
    const Box tam_box = box_over(scene, 1, 1, 1.4);
    const LearnResult tam = learn_from_region(tam_box.crop, tam_box.band, vocab, 1.4, keep);
    ASSERT_TRUE(upper.picture && tam.picture);
    EXPECT_EQ(*upper.picture, *tam.picture);
    const Band lower_half{two.band.top + 12, two.band.bottom};
    const LearnResult lower = learn_from_region(two.crop, lower_half, vocab, 1.4, keep);
    ASSERT_TRUE(lower.picture);
    EXPECT_NE(*lower.picture, *tam.picture);
}

TEST(OwnRowStore, FileNamesPerCharacter) {
    const fs::path state = "state";
    EXPECT_EQ(cache_path(state, " Ann Lee "), state / "own_row" / "Ann_Lee~a36e143c.png");
    EXPECT_EQ(cache_path(state, "Ann_Lee"), state / "own_row" / "Ann_Lee.png");
    EXPECT_EQ(cache_path(state, "..."), state / "own_row" / "character~ab5df625.png");
    EXPECT_EQ(cache_path(state, ""), state / "own_row" / "own.png");
    EXPECT_EQ(cache_path(state, "  "), state / "own_row" / "own.png");
}

TEST(OwnRowStore, SavesLoadsAndKeepsThePictureOnARefusal) {
    TempDir dir;
    screen::TagVocabulary vocab(shipped_tags());
    EXPECT_EQ(load(dir.path(), "Corwen"), std::nullopt);

    const stand_in::RenderedScene scene = render(party_of(ROSTER), 1.4);
    const Box one = box_over(scene, CORWEN, CORWEN, 1.4);
    const LearnResult learned = learn_from_region(one.crop, one.band, vocab, 1.4, dir.path(), "Corwen");
    ASSERT_TRUE(learned.picture);
    EXPECT_EQ(load(dir.path(), "Corwen"), learned.picture);
    EXPECT_TRUE(fs::exists(dir.path() / "own_row" / "Corwen.png"));

    const Box three = box_over(scene, 1, 3, 1.4);
    EXPECT_FALSE(learn_from_region(three.crop, three.band, vocab, 1.4, dir.path(), "Corwen").picture);
    EXPECT_EQ(load(dir.path(), "Corwen"), learned.picture) << "a refusal leaves the learned picture alone";

    LogCapture log;
    std::ofstream(cache_path(dir.path(), "Broken"), std::ios::binary) << "not a picture";
    EXPECT_EQ(load(dir.path(), "Broken"), std::nullopt);
    ASSERT_EQ(log.lines.size(), 1u);
    EXPECT_NE(log.lines[0].find("own-row crop unreadable ("), std::string::npos);
    EXPECT_NE(log.lines[0].find(") — treating it as unlearned"), std::string::npos);

    // A state folder that cannot hold the picture: learned, not saved, and said so.
    const fs::path blocked = dir.path() / "blocked";
    std::ofstream(blocked) << "a file where the folder should be";
    const LearnResult unsaved = learn_from_region(one.crop, one.band, vocab, 1.4, blocked, "Corwen");
    EXPECT_TRUE(unsaved.picture);
    EXPECT_EQ(unsaved.message, "learned your row, but couldn't save it — it'll be forgotten on restart");
    EXPECT_NE(log.lines.back().find("could not cache the own-row crop: "), std::string::npos);
}

}  // namespace
}  // namespace vessik::buff_tracker::own_row
