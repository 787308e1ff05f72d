#pragma once
// The game's spells, potions, class abilities, skills and pet commands: turns a bound key
// into an icon key, a caption and a category, and tells which class the bindings belong to.
#include <array>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "hotkey_overlay/hotkeys_dump.hpp"

namespace vessik::hotkey {

struct CatalogEntry {
    std::string item_id;       // icon key
    std::string display_name;  // as the game writes it
    std::string category;  // wizard_spell, cleric_spell, druid_spell, potion, class_ability, skill, pet_command
    bool operator==(const CatalogEntry&) const = default;
};

inline constexpr std::string_view GENERIC_ID = "generic";

inline constexpr std::array<std::string_view, 17> WIZARD_SPELLS = {
    "Magic Arrow", "Poison",       "Magic Trap",     "Magic Disarm", "Explosion",      "Simple Mind",
    "Clumsy",      "Weaken",       "Paralyze",       "Lightning Bolt", "Fire Field",   "Drain Mana",
    "Disorient",   "Paralyze Field", "Poison Field", "Fireball",     "Disorient Field"};
inline constexpr std::array<std::string_view, 19> CLERIC_SPELLS = {
    "Lesser Heal",      "Lesser Detoxify", "Holy Arrow",     "Radiance",      "Greater Heal",
    "Greater Detoxify", "Strength",        "Agility",        "Elevate Mind",  "Reflective Armor",
    "Magic Reflection", "Remove Curse",    "Smite",          "Full Detoxify", "Turn Undead",
    "Full Heal",        "Resurrect",       "Purifying Flames", "Mass Heal"};
inline constexpr std::array<std::string_view, 10> POTIONS = {
    "Greater Heal", "Greater Mana",     "Invisibility", "Full Heal",   "Lesser Heal",
    "Lesser Detoxify", "Greater Detoxify", "Lesser Mana", "Night Vision", "Elevate Mind"};
inline constexpr std::array<std::string_view, 16> DRUID_SPELLS = {
    "Reveal",      "Heal Pet",       "Pacify",         "Night Vision",     "Invisibility",
    "Create Food", "Calm",           "Summon Pet",     "Lesser Shapeshift", "Teleport",
    "Summon Creature", "Provocation", "Shapeshift",    "Evasion",          "Greater Summon Creature",
    "Greater Shapeshift"};
inline constexpr std::array<std::string_view, 8> FIGHTER_ABILITIES = {
    "Challenging Strike", "Double Strike", "Battle Ready",  "Lesser Defensive Stance",
    "Knockback",          "Rage",          "Booming Blow",  "Greater Defensive Stance"};
inline constexpr std::array<std::string_view, 6> RANGER_ABILITIES = {
    "Double Shot", "Ranger's Swiftness", "Escape Move", "Aimed Shot", "Grappling Shot",
    "Discombobulating Blow"};
inline constexpr std::array<std::string_view, 5> ROGUE_ABILITIES = {
    "Instant Strike", "Sting", "Explosive Dust", "Backstab", "Decimate"};
inline constexpr std::array<std::string_view, 30> SKILLS = {
    "mining",         "cooking",       "hiding",     "lumberjacking", "enchanting",
    "sextant",        "blacksmithing", "tailoring",  "tinkering",     "woodcrafting",
    "poisoning",      "alchemy/cleric", "alchemy/druid", "stealth",   "tracking",
    "detecting hidden", "anatomy",     "fishing",    "taming",        "provocation",
    "lockpicking",    "removing traps", "healing",   "meditation",    "melee",
    "parrying",       "archery",       "wrestling",  "resisting magic", "magery"};
inline constexpr std::array<std::string_view, 9> PET_COMMANDS = {
    "Guard", "Attack", "Heel", "Move", "Stay", "Release", "Speak", "Stable", "Claim"};
// Pet commands typed with a pet's name after them.
inline constexpr std::array<std::string_view, 1> PET_COMMANDS_WITH_NAME = {"claim"};

// "Ranger's Swiftness" -> "rangers_swiftness", "alchemy/cleric" -> "alchemy_cleric".
std::string slug(std::string_view name);

// Lower-cased name -> entry. The functions build the maps on first use, so they are safe
// during static initialisation; the two references are for ordinary code.
using Catalog = std::map<std::string, CatalogEntry, std::less<>>;
const Catalog& catalog();
const Catalog& pet_catalog();
inline const Catalog& CATALOG = catalog();
inline const Catalog& PET_CATALOG = pet_catalog();

struct Resolution {
    std::string item_id;                // GENERIC_ID when nothing matched
    std::optional<CatalogEntry> entry;  // none when nothing matched
};

Resolution resolve_ability(std::string_view action_name);
Resolution resolve_text(std::string_view payload);
// ABILITY through resolve_ability, TEXT through resolve_text.
Resolution resolve_binding(const HotkeyBinding& binding);

// The warning a tile logs for a binding that did not resolve, or none (resolved, or plain
// chat that is no pet command).
std::optional<std::string> unresolved_binding_warning(const HotkeyBinding& binding,
                                                      const Resolution& resolution);
// resolve_binding, logging that warning on "hotkey_overlay.tile".
Resolution resolve_binding_logged(const HotkeyBinding& binding);

// The caption a tile shows under its icon.
std::string category_caption(const std::optional<CatalogEntry>& entry,
                              std::string_view binding_type, std::string_view payload);

bool is_spell_category(std::string_view category);
bool is_caster(const std::vector<HotkeyBinding>& bindings);
bool is_rogue(const std::vector<HotkeyBinding>& bindings);
bool is_fighter(const std::vector<HotkeyBinding>& bindings);

}  // namespace vessik::hotkey
