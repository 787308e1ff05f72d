#pragma once
// Pictures of the stand-in client's party window for the reader's tests, at any UI scale,
// with the layout that says where everything was drawn.
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "imaging/text.hpp"
#include "party_overlay/party_geometry.hpp"
#include "screen_reading/tag_reader.hpp"
#include "stand_in_client/scene/render_scene.hpp"

namespace vessik::party::test {

inline const imaging::Font& ui_font() { return stand_in::source_tree_font(); }

inline std::filesystem::path shipped_tags() {
    return std::filesystem::path(VESSIK_DATA_DIR) / "party_overlay" / "party_tag_templates";
}

inline stand_in::PartyMember member(std::string name, bool online, std::vector<std::string> tags = {}) {
    return stand_in::PartyMember{std::move(name), online, std::move(tags)};
}

// A client area of the given size holding only the party window, at `position` (units).
inline stand_in::Scenario party_scenario(std::vector<stand_in::PartyMember> members, stand_in::UnitPoint position = {200, 80},
                                         int width_units = 200, stand_in::ClientArea client = {1000, 800, 0, 0}) {
    stand_in::Scenario s;
    s.client = client;
    stand_in::PartyWindow party;
    party.position = position;
    party.width = width_units;
    party.members = std::move(members);
    s.party = party;
    return s;
}

inline stand_in::RenderedScene render(const stand_in::Scenario& s, double scale) {
    return stand_in::render_scene_with_layout(s, scale, ui_font());
}

// The config's corner of the drawn party window, in picture coordinates.
inline Point drawn_corner(const stand_in::RenderedScene& scene) {
    return {scene.layout.party.left, scene.layout.party.top};
}

// The label a drawn tag text should read as: "INT++" -> "INT_greater", "RA" -> "RA".
inline std::string label_for(const std::string& shown) {
    const auto plus = shown.find('+');
    if (plus == std::string::npos) return shown;
    return shown.substr(0, plus) + (shown.size() - plus == 2 ? "_greater" : "_lesser");
}

inline std::string scale_name(const ::testing::TestParamInfo<double>& info) {
    return "x" + std::to_string(static_cast<int>(info.param * 10 + 0.5));
}

}  // namespace vessik::party::test
