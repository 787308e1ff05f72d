/*
 * Builds the lower-cased name maps behind the tile lookups and resolves hotkey bindings against
 * them. catalog() and pet_catalog() each build their map once, on first call, from the name
 * tables. resolve_binding sends ABILITY payloads to resolve_ability and everything else to
 * resolve_text, and both end in lookup, which yields the entry or the generic icon key. The class
 * tests walk a binding list through resolve_ability, so only ABILITY bindings decide whether the
 * bindings look like a caster, rogue or fighter.
 */
#include "hotkey_overlay/catalog.hpp"

#include <algorithm>

#include <fmt/format.h>

#include "hotkey_overlay/plain_text.hpp"
#include "overlay_common/day_log.hpp"
#include "overlay_common/logging.hpp"

namespace vessik::hotkey {

namespace {

// Keys are lower-cased so that lookups, which lower-case their input, ignore case. A later fill
// with the same key replaces the earlier entry, which is why the order of calls in build_catalog
// matters.
template <size_t N>
void fill(Catalog& map, const std::array<std::string_view, N>& names, std::string_view category) {
    for (std::string_view name : names)
        map[to_lower(name)] = CatalogEntry{slug(name), std::string(name), std::string(category)};
}

Catalog build_catalog() {
    Catalog map;
    fill(map, WIZARD_SPELLS, "wizard_spell");
    fill(map, CLERIC_SPELLS, "cleric_spell");
    // Potions carry the suffix in key, id and name, so "greater heal potion" never collides with
    // the spell key "greater heal".
    for (std::string_view name : POTIONS)
        map[to_lower(name) + " potion"] =
            CatalogEntry{slug(name) + "_potion", std::string(name) + " Potion", "potion"};
    fill(map, DRUID_SPELLS, "druid_spell");
    fill(map, FIGHTER_ABILITIES, "class_ability");
    fill(map, RANGER_ABILITIES, "class_ability");
    fill(map, ROGUE_ABILITIES, "class_ability");
    // Filled last on purpose: "provocation" is both a druid spell and a skill, and binds as
    // the skill.
    fill(map, SKILLS, "skill");
    return map;
}

Catalog build_pet_catalog() {
    Catalog map;
    for (std::string_view name : PET_COMMANDS)
        map[to_lower(name)] = CatalogEntry{"pet_" + slug(name), std::string(name), "pet_command"};
    return map;
}

Resolution lookup(const Catalog& map, std::string_view key) {
    // The map's transparent comparator lets a string_view key be found without building a string
    // first.
    if (auto it = map.find(key); it != map.end()) return {it->second.item_id, it->second};
    return {std::string(GENERIC_ID), std::nullopt};
}

// Upper-case every letter that follows a non-letter, lower-case the rest.
std::string title_case(std::string_view s) {
    std::string out(s);
    bool after_letter = false;
    for (char& c : out) {
        // after_letter is taken from the converted character, so "alchemy/cleric" becomes
        // "Alchemy/Cleric" and "detecting hidden" becomes "Detecting Hidden".
        c = after_letter ? lower(c) : upper(c);
        after_letter = is_alpha(c);
    }
    return out;
}

template <size_t N>
bool contains(const std::array<std::string_view, N>& names, std::string_view name) {
    return std::find(names.begin(), names.end(), name) != names.end();
}

template <typename Pred>
bool any_ability(const std::vector<HotkeyBinding>& bindings, Pred qualifies) {
    for (const HotkeyBinding& b : bindings) {
        // TEXT bindings never count here, even a slash command that names a spell.
        if (b.binding_type != "ABILITY") continue;
        const Resolution r = resolve_ability(b.payload);
        if (r.entry && qualifies(*r.entry)) return true;
    }
    return false;
}

}  // namespace

std::string slug(std::string_view name) {
    std::string out;
    out.reserve(name.size());
    for (char c : name) {
        // Apostrophes vanish rather than becoming underscores; every other character is only
        // lower-cased unless it is a separator.
        if (c == '\'') continue;
        out.push_back((c == '/' || c == '-' || c == ' ') ? '_' : lower(c));
    }
    return out;
}

const Catalog& catalog() {
    static const Catalog map = build_catalog();
    return map;
}

const Catalog& pet_catalog() {
    static const Catalog map = build_pet_catalog();
    return map;
}

Resolution resolve_ability(std::string_view action_name) {
    return lookup(catalog(), to_lower(trim(action_name)));
}

Resolution resolve_text(std::string_view payload) {
    const std::string_view text = trim(payload);
    // A slash command resolves against the main catalog by the trimmed words after the slash, so
    // "/ Fireball " looks up "fireball".
    if (text.starts_with('/')) return lookup(catalog(), to_lower(trim(text.substr(1))));

    // Chat drops its trailing exclamation marks first, so "Guard!!" and "guard" find the same pet
    // command.
    std::string_view chat = text;
    while (!chat.empty() && chat.back() == '!') chat.remove_suffix(1);
    const std::string lowered = to_lower(trim(chat));
    const std::vector<std::string_view> words = split_words(lowered);
    Resolution r = lookup(pet_catalog(), collapse_spaces(lowered));
    // A command that takes a pet's name falls back to its first word: "Claim Rex!" misses as
    // "claim rex", then resolves as "claim".
    if (!r.entry && words.size() > 1 && contains(PET_COMMANDS_WITH_NAME, words.front()))
        r = lookup(pet_catalog(), words.front());
    return r;
}

Resolution resolve_binding(const HotkeyBinding& binding) {
    return binding.binding_type == "ABILITY" ? resolve_ability(binding.payload)
                                             : resolve_text(binding.payload);
}

std::optional<std::string> unresolved_binding_warning(const HotkeyBinding& binding,
                                                      const Resolution& resolution) {
    if (resolution.entry) return std::nullopt;
    if (binding.binding_type == "ABILITY")
        return fmt::format("unknown ABILITY {} bound to {} \u2014 generic tile",
                           quoted_text(binding.payload), binding.key_label);
    if (trim(binding.payload).starts_with('/'))
        return fmt::format("unknown TEXT command {} bound to {} \u2014 generic tile",
                           quoted_text(binding.payload), binding.key_label);
    // Plain chat that is no pet command is an ordinary TEXT tile and produces no warning.
    return std::nullopt;
}

Resolution resolve_binding_logged(const HotkeyBinding& binding) {
    static const Logger log("hotkey_overlay.tile");
    Resolution r = resolve_binding(binding);
    if (std::optional<std::string> warning = unresolved_binding_warning(binding, r))
        log.warning(*warning);
    return r;
}

std::string category_caption(const std::optional<CatalogEntry>& entry,
                              std::string_view binding_type, std::string_view /*payload*/) {
    // Without an entry the caption falls back on the binding type alone.
    if (!entry) return binding_type == "TEXT" ? "Text" : "?";
    if (entry->category == "skill") return title_case(entry->display_name);
    constexpr std::string_view potion_suffix = " Potion";
    // "Greater Heal Potion" is captioned "Greater Heal".
    if (entry->category == "potion" && entry->display_name.ends_with(potion_suffix))
        return entry->display_name.substr(0, entry->display_name.size() - potion_suffix.size());
    return entry->display_name;
}

bool is_spell_category(std::string_view category) {
    return category == "wizard_spell" || category == "cleric_spell" || category == "druid_spell";
}

bool is_caster(const std::vector<HotkeyBinding>& bindings) {
    return any_ability(bindings,
                       [](const CatalogEntry& e) { return is_spell_category(e.category); });
}

bool is_rogue(const std::vector<HotkeyBinding>& bindings) {
    // Compares the entry's display name with the table, which matches because fill stores each
    // name exactly as the table writes it.
    return any_ability(bindings,
                       [](const CatalogEntry& e) { return contains(ROGUE_ABILITIES, e.display_name); });
}

bool is_fighter(const std::vector<HotkeyBinding>& bindings) {
    return any_ability(bindings, [](const CatalogEntry& e) {
        return contains(FIGHTER_ABILITIES, e.display_name);
    });
}

}  // namespace vessik::hotkey
